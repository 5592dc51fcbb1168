#pragma once
// The security events of the service, one JSON object per line in a file of their own:
// sign-ins that failed, were held back or succeeded, sign-in codes authorised or refused,
// devices ended, passwords changed, accounts deactivated, AI settings changed. Each line
// has the time, the client's address, the account (by its id, never its e-mail) and the
// request's id; no line ever carries a password, token, code or key.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

inline constexpr std::string_view EVENTS_FILE = "eventos.log";

// Where an event came from: the client's address and the request's id ("linha de comando"
// and "-" for the administration commands, "servico" for the service's own timer).
struct EventSource {
    std::string address;
    std::string request_id;
};

// Extra fields of an event, as text (the device's id, the reason of a refusal…).
using EventFields = std::vector<std::pair<std::string, std::string>>;

class SecurityLog {
public:
    // Appends to `file`, created with mode 0600 when missing.
    static std::expected<std::unique_ptr<SecurityLog>, std::string> open(const std::filesystem::path& file);
    // Writes to a stream the caller keeps open (tests).
    explicit SecurityLog(FILE* out, bool owned = false) : out_(out), owned_(owned) {}
    ~SecurityLog();
    SecurityLog(const SecurityLog&) = delete;
    SecurityLog& operator=(const SecurityLog&) = delete;

    // One line: {"hora", "evento", "endereco", "conta", "pedido", extra fields…}.
    // `account` is an account id (or "" when none is known).
    void write(std::string_view event, const EventSource& source, std::string_view account, const EventFields& extra = {},
               int64_t when = 0);

private:
    FILE* out_;
    bool owned_;
    std::mutex mutex_;
    bool failed_ = false;
};

// The lines of the event file that match: of the account id when given, at or after
// `since` (seconds since the epoch) when given. Lines that are not events are skipped.
std::expected<std::vector<std::string>, std::string> read_events(const std::filesystem::path& file,
                                                                 const std::optional<std::string>& account,
                                                                 std::optional<int64_t> since);

}  // namespace server
