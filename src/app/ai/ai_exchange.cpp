/*
 * Builds and sends the AI's two requests on the calling thread through send_service_call: a
 * question to the address in the AI configuration, and the account's AI configuration from the
 * bot/ia endpoint.
 */
#include "app/ai/ai_exchange.h"

#include "app/account/account_exchange.h"

namespace app {

std::expected<model::AiVerdict, std::string> ask_ai(platform::HttpClient& client, const model::AiConfig& config,
                                                    std::string_view question, int32_t* status) {
    // Zeroed first, so a call that cannot be built reports no status.
    if (status) *status = 0;
    auto call = model::ai_call(config, question);
    if (!call) return std::unexpected(call.error());
    const model::ServiceReply reply = send_service_call(client, *call);
    // Set before the reply is read, so the caller gets the status (a 401, for example) even when
    // the reader returns an error.
    if (status) *status = reply.status;
    return model::read_ai_reply(config, reply);
}

std::expected<model::AiConfigAnswer, std::string> fetch_ai_config(platform::HttpClient& client,
                                                                  const model::AccountBase& base,
                                                                  std::string_view computer_id,
                                                                  const base::Secret& token) {
    auto call = model::account_call(base, "bot/ia", model::ai_config_request_body(computer_id, token));
    if (!call) return std::unexpected(call.error());
    return model::read_ai_config_reply(send_service_call(client, *call));
}

}  // namespace app
