#pragma once
// The account service's requests as a worker runs them: one blocking call through the
// HTTP client, then the answer read into a result or the text the user sees. Every
// function takes its own copies and touches no App state.

#include <expected>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "model/account_protocol.h"
#include "model/service_call.h"
#include "platform/http.h"

namespace app {

// Sends one call and says how it ended, in the protocols' terms.
model::ServiceReply send_service_call(platform::HttpClient& client, const model::ServiceCall& call);

std::expected<model::LoginStart, std::string> start_login(platform::HttpClient& client, const model::AccountBase& base,
                                                          std::string_view computer_id);
std::expected<model::LoginResult, std::string> complete_login(platform::HttpClient& client,
                                                              const model::AccountBase& base, std::string_view code,
                                                              std::string_view computer_id);
std::expected<void, std::string> sign_out(platform::HttpClient& client, const model::AccountBase& base,
                                          std::string_view computer_id, const base::Secret& token);

}  // namespace app
