/*
 * Runs the account service's three requests (start sign-in, complete sign-in, sign out) on the
 * calling thread. Each one builds a call with model::account_call, sends it through
 * send_service_call and hands the reply to the matching model reader. A call that cannot be built
 * returns its error text before any connection is made. send_service_call turns every HTTP outcome
 * into one ServiceReply, so the AI exchange reads transport failures the same way.
 */
#include "app/account/account_exchange.h"

namespace app {

model::ServiceReply send_service_call(platform::HttpClient& client, const model::ServiceCall& call) {
    platform::HttpRequest request;
    request.url = call.url;
    request.headers = call.headers;
    request.body = call.body;
    request.timeout_ms = call.timeout_ms;
    // The answer size is capped at model::MAX_ANSWER_BYTES, whatever the call itself asks for.
    request.max_response_bytes = model::MAX_ANSWER_BYTES;
    auto answer = client.post(request);
    // A received answer becomes Answered, carrying its status and body with an empty error text.
    if (answer) return {model::ReplyKind::Answered, answer->status, std::move(answer->body), {}};
    switch (answer.error().kind) {
        case platform::HttpErrorKind::Timeout: return {model::ReplyKind::TimedOut, 0, {}, answer.error().message};
        case platform::HttpErrorKind::Transport:
            return {model::ReplyKind::NoConnection, 0, {}, answer.error().message};
        // Of the failures, only a body failure keeps the server's status; a timeout or transport
        // failure reports status 0.
        case platform::HttpErrorKind::Body:
            return {model::ReplyKind::BodyUnreadable, answer.error().status, {}, answer.error().message};
    }
    // Every HttpErrorKind returns above, so reaching this line is undefined behaviour.
    std::unreachable();
}

std::expected<model::LoginStart, std::string> start_login(platform::HttpClient& client, const model::AccountBase& base,
                                                          std::string_view computer_id) {
    // The account base goes to the reader as well as to the call.
    auto call = model::account_call(base, "login/iniciar", model::login_start_body(computer_id));
    if (!call) return std::unexpected(call.error());
    return model::read_login_start(base, send_service_call(client, *call));
}

std::expected<model::LoginResult, std::string> complete_login(platform::HttpClient& client,
                                                              const model::AccountBase& base, std::string_view code,
                                                              std::string_view computer_id) {
    auto call = model::account_call(base, "login/concluir", model::login_complete_body(code, computer_id));
    if (!call) return std::unexpected(call.error());
    return model::read_login_result(send_service_call(client, *call));
}

std::expected<void, std::string> sign_out(platform::HttpClient& client, const model::AccountBase& base,
                                          std::string_view computer_id, const base::Secret& token) {
    // Signing out is the only account call here that carries the device token.
    auto call = model::account_call(base, "sair", model::sign_out_body(computer_id, token));
    if (!call) return std::unexpected(call.error());
    return model::read_sign_out_reply(send_service_call(client, *call));
}

}  // namespace app
