#pragma once
// What the service knows and does, over the storage interface: accounts, sign-in codes,
// devices and their tokens, browser sessions, the AI settings and the abuse counters.
// Every operation is one transaction (password hashing runs outside of it); refusals
// are values with the status and the Portuguese text to answer with.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/account_protocol.h"
#include "model/ai_protocol.h"
#include "server/database.h"
#include "server/secrets.h"

namespace server {

// Abuse limits: attempts allowed per counting window.
struct Limits {
    int64_t window_seconds = 900;
    int64_t password_per_account = 10;
    int64_t password_per_address = 30;
    int64_t start_per_machine = 10;
    int64_t start_per_address = 60;
    int64_t polls_per_code = 300;
};

struct Settings {
    std::string public_base;  // without trailing "/"
    Limits limits;
    int64_t code_life_seconds = 600;
    int64_t poll_interval_seconds = 3;
    int64_t session_life_seconds = 12 * 3600;
    int64_t device_use_step_seconds = 60;  // last use is written at most this often
    // The AI relay: certificate authorities for the provider's address (empty: the
    // system's), and how many calls may wait on the provider at once.
    std::string ai_authorities;
    int64_t ai_relay_calls = 16;
};

struct Service {
    Database& db;
    ServerKey key;
    Settings settings;
    std::function<int64_t()> now;  // seconds since the epoch
};

struct Refusal {
    int status = 400;
    std::string text;
};

// The e-mail as stored (trimmed, ASCII lower case), or why it is not one.
std::expected<std::string, std::string> normalise_email(std::string_view text);
// Why a new password is not acceptable, if it is not.
std::optional<std::string> password_problem(std::string_view password);

// --- the program's requests ---
std::expected<model::LoginStart, Refusal> start_login(Service& s, const model::LoginStartRequest& r,
                                                      std::string_view peer);
struct LoginPoll {
    std::string_view status;  // one of the LOGIN_ texts
    std::optional<std::string> token;
};
std::expected<LoginPoll, Refusal> complete_login(Service& s, const model::LoginCompleteRequest& r);
void sign_out_device(Service& s, const model::DeviceRequest& r);
// The "bot/ia" answer body for the device.
std::string ai_answer_for(Service& s, const model::DeviceRequest& r);

// --- the browser pages ---
struct CodeRequest {
    std::string maquina;
    std::string versao;
    std::string endereco;  // the address that asked for the code
    int64_t criado = 0;
};
// The sign-in a pending, unexpired code stands for.
std::optional<CodeRequest> pending_code(Service& s, std::string_view code);
// A new browser session's secret for the right e-mail and password.
std::expected<std::string, Refusal> sign_in(Service& s, std::string_view email, std::string_view password,
                                            std::string_view peer);
std::optional<std::string> session_email(Service& s, std::string_view session);
void end_session(Service& s, std::string_view session);
// Authorises or refuses a pending code for the account, from the browser at `peer`;
// false when the code is no longer pending.
bool decide_code(Service& s, std::string_view code, std::string_view email, bool authorize,
                 std::string_view peer = {});
std::expected<void, Refusal> change_password(Service& s, std::string_view email, std::string_view current,
                                             std::string_view fresh, std::string_view peer);

struct Device {
    std::string id;
    std::string maquina;
    std::string versao;
    int64_t criado = 0;
    int64_t ultimo_uso = 0;
    int64_t revogado = 0;  // when, 0 while in use
    std::string pedido_de;      // the address that started its sign-in
    std::string autorizado_de;  // the address of the browser that authorised it
};
std::vector<Device> devices_of(Service& s, std::string_view email);
bool revoke_device(Service& s, std::string_view email, std::string_view device_id);

// --- administration ---
bool account_exists(Service& s, std::string_view email);
std::expected<void, std::string> create_account(Service& s, std::string_view email, std::string_view password);
std::expected<void, std::string> set_account_password(Service& s, std::string_view email, std::string_view password);
std::expected<void, std::string> deactivate_account(Service& s, std::string_view email);
// The AI settings of an account, or of every account without its own ("*").
inline constexpr std::string_view DEFAULT_AI_ACCOUNT = "*";
// `daily_limit`: relayed calls per account and day.
void set_ai(Service& s, std::string_view account, const model::AiConfig& config, int64_t daily_limit = 200);
void switch_ai_off(Service& s, std::string_view account, std::string_view motivo);

}  // namespace server
