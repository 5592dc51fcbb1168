#pragma once
// The AI relay. The program is given the service's own address and a key of its device
// alone; its chat-completions calls arrive here and go on to the provider with the
// account's real key, which never leaves the service. Each account has a daily limit of
// calls, counted here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts.h"
#include "server/http.h"

namespace server {

inline constexpr int64_t DEFAULT_AI_DAILY_LIMIT = 200;
// Under the public base; the program appends "/chat/completions".
inline constexpr std::string_view AI_RELAY_PATH = "/api/ia/v1";
inline constexpr std::string_view AI_RELAY_CHAT_PATH = "/api/ia/v1/chat/completions";
inline constexpr std::string_view DAILY_LIMIT_TEXT = "Limite diário da IA atingido";
// The largest provider answer handed back.
inline constexpr size_t MAX_PROVIDER_ANSWER_BYTES = 1024 * 1024;

// The address the program is given for its AI calls.
std::string relay_address(const Service& s);
// A fresh relay key for the device, replacing the one it had: 32 random bytes, of which
// only the hash is kept, on the device's own row.
std::string new_relay_key(Service& s, std::string_view device_id);

// One chat-completions call of the program, relayed: the device key checked, the
// account's limit counted, the configured model required, the provider asked with the
// account's key and time limit. Provider failures come back as the service's own
// Portuguese errors; nothing of the provider's error text goes through.
Response relay_chat(Service& s, const Request& r);

// The UTC day of a time, as stored in the use table.
int64_t day_of(int64_t seconds);

// Today's use of the account's AI and its limit (limit 0: no AI for the account).
struct AiUseToday {
    int64_t used = 0;
    int64_t limit = 0;
};
AiUseToday ai_use_today(Service& s, std::string_view email);

// Calls per account and day, newest day first; only the account's when one is given.
struct AiUseRow {
    std::string conta;
    int64_t dia = 0;  // day_of
    int64_t contagem = 0;
};
std::vector<AiUseRow> ai_use(Service& s, std::string_view email = {});

}  // namespace server
