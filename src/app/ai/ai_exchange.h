#pragma once
// The AI's two exchanges as a worker runs them: one question to the chat-completions
// service, and the account's AI configuration. Each takes its own copies and returns
// the result or the error text.

#include <expected>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "model/account_protocol.h"
#include "model/ai_protocol.h"
#include "platform/http.h"

namespace app {

// The verdict on one question; an address the rule refuses never gets a connection.
// `status`, when given, receives the HTTP status of the answer (0 without one).
std::expected<model::AiVerdict, std::string> ask_ai(platform::HttpClient& client, const model::AiConfig& config,
                                                    std::string_view question, int32_t* status = nullptr);

std::expected<model::AiConfigAnswer, std::string> fetch_ai_config(platform::HttpClient& client,
                                                                  const model::AccountBase& base,
                                                                  std::string_view computer_id,
                                                                  const base::Secret& token);

}  // namespace app
