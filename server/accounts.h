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
#include "server/security_log.h"

namespace server {

// Abuse limits, each a leaky bucket: it holds this many attempts and empties at that rate
// over `window_seconds`, so attempts are counted over a sliding window. Passwords are
// counted per account and address (with a delay that grows as failures pile up) and per
// address: an account is never locked for everyone.
struct Limits {
    int64_t window_seconds = 900;
    int64_t password_per_account = 10;  // per account and address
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
    int64_t session_idle_seconds = 30 * 60;   // a browser session unused this long ends
    int64_t device_idle_seconds = 180 * 86400;  // a device unused this long ends
    int64_t device_use_step_seconds = 60;     // last use is written at most this often
    std::string time_zone = "America/Sao_Paulo";  // of the times the pages show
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
    SecurityLog* events = nullptr;  // none: security events are not written
};

struct Refusal {
    int status = 400;
    std::string text;
};

// The e-mail as stored (trimmed, ASCII lower case), or why it is not one.
std::expected<std::string, std::string> normalise_email(std::string_view text);
// Why a new password is not acceptable, if it is not: shorter than 10 characters, or weak
// as libpwquality judges it (a dictionary word, too simple, too like the e-mail…).
std::optional<std::string> password_problem(std::string_view password, std::string_view email = {});

// The id under which the security events name an account: a keyed hash of its e-mail,
// so the event file shows no e-mail yet `eventos --conta` can find an account's lines.
std::string account_id(const ServerKey& key, std::string_view email);
// Writes one security event, when the service has an event log.
void record(Service& s, const EventSource& source, std::string_view event, std::string_view email,
            const EventFields& extra = {});

// --- the program's requests ---
std::expected<model::LoginStart, Refusal> start_login(Service& s, const model::LoginStartRequest& r,
                                                      std::string_view peer);
struct LoginPoll {
    std::string_view status;  // one of the LOGIN_ texts
    std::optional<std::string> token;
    std::string email;                  // of the account, when authorised
    std::vector<std::string> replaced;  // devices of the same computer this sign-in ended
};
std::expected<LoginPoll, Refusal> complete_login(Service& s, const model::LoginCompleteRequest& r);
// The device's own sign-out; the account and the device it ended, if any.
struct SignedOut {
    std::string email;
    std::vector<std::string> ended;
};
SignedOut sign_out_device(Service& s, const model::DeviceRequest& r);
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
// The password change on the site; `end_devices` also disconnects every computer.
std::expected<void, Refusal> change_password(Service& s, std::string_view email, std::string_view current,
                                             std::string_view fresh, std::string_view peer, bool end_devices);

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
// Ends the devices given by id: their tokens stop working at once. Every way a device
// ends (its sign-out, a new sign-in from its computer, disuse, a revocation, a password
// change, the account's deactivation) comes through here, so that whatever else belongs
// to a device ends with it. The ids actually ended.
std::vector<std::string> end_devices(Transaction& t, int64_t now, const std::vector<std::string>& ids);

// Removes what has run out: codes a day past their end, emptied counters, sessions past
// their life or idle limit; ends devices unused past their limit. Run on a timer, so that
// it happens without traffic.
void purge_expired(Service& s);

// --- administration ---
bool account_exists(Service& s, std::string_view email);
std::expected<void, std::string> create_account(Service& s, std::string_view email, std::string_view password);
// A new password ends every browser session of the account and, with `end_devices`,
// disconnects every computer; the number of computers disconnected.
std::expected<size_t, std::string> set_account_password(Service& s, std::string_view email, std::string_view password,
                                                        bool end_devices);
// Deactivating ends the account's sessions and devices; the number of devices ended.
std::expected<size_t, std::string> deactivate_account(Service& s, std::string_view email);
// The AI settings of an account, or of every account without its own ("*").
inline constexpr std::string_view DEFAULT_AI_ACCOUNT = "*";
// `daily_limit`: relayed calls per account and day.
void set_ai(Service& s, std::string_view account, const model::AiConfig& config, int64_t daily_limit = 200);
void switch_ai_off(Service& s, std::string_view account, std::string_view motivo);

}  // namespace server
