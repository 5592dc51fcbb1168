/*
 * Appends security events to a file as single-line JSON objects and reads them back filtered by
 * account and time. SecurityLog::open creates the file with mode 0600 and wraps its descriptor in
 * a stdio stream that the log owns and closes. write builds one ordered object, fixed fields first
 * and extra fields after, and writes it under a mutex so lines from concurrent requests never
 * interleave. Times are stored as UTC ISO-8601 text, which read_events parses back into seconds to
 * compare with `since`.
 */
#include "server/security_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

namespace server {

namespace {

// Formats seconds as UTC; for example, 0 gives 1970-01-01T00:00:00Z. The 32-byte buffer holds the
// 20 characters and the terminator.
std::string iso_utc(int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Only text matching the whole format is accepted; anything after the Z rejects it. timegm reads
// the fields as UTC, mirroring iso_utc.
std::optional<int64_t> parse_iso_utc(const std::string& text) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (!end || *end) return std::nullopt;
    return int64_t(timegm(&parts));
}

}  // namespace

std::expected<std::unique_ptr<SecurityLog>, std::string> SecurityLog::open(const std::filesystem::path& file) {
    // O_APPEND puts every write at the current end of the file, even when other processes append
    // to it too.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("não foi possível abrir o registro de eventos " + file.string());
    FILE* out = ::fdopen(fd, "a");
    if (!out) {
        ::close(fd);
        return std::unexpected("não foi possível abrir o registro de eventos " + file.string());
    }
    return std::make_unique<SecurityLog>(out, true);
}

SecurityLog::~SecurityLog() {
    if (owned_ && out_) std::fclose(out_);
}

void SecurityLog::write(std::string_view event, const EventSource& source, std::string_view account,
                        const EventFields& extra, int64_t when) {
    nlohmann::ordered_json line;
    // A `when` of 0 means the current time.
    line["hora"] = iso_utc(when ? when : int64_t(std::time(nullptr)));
    line["evento"] = std::string(event);
    line["endereco"] = source.address.empty() ? std::string("-") : source.address;
    line["conta"] = account.empty() ? std::string("-") : std::string(account);
    line["pedido"] = source.request_id.empty() ? std::string("-") : source.request_id;
    // Extra fields are set after the fixed ones. An extra field named like a fixed one replaces
    // that value in its original position.
    for (const auto& [name, value] : extra) line[name] = value;
    // Text from outside (an address a proxy passed on) may hold anything: replaced where
    // it is not UTF-8 rather than lost.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    const bool ok = std::fwrite(text.data(), 1, text.size(), out_) == text.size() && std::fflush(out_) == 0;
    // The message is printed only on the first failure after a success. failed_ then records this
    // write's outcome, so a later success re-arms it.
    if (!ok && !failed_) std::fprintf(stderr, "lousaviva-conta: não foi possível escrever no registro de eventos\n");
    failed_ = !ok;
}

std::expected<std::vector<std::string>, std::string> read_events(const std::filesystem::path& file,
                                                                 const std::optional<std::string>& account,
                                                                 std::optional<int64_t> since) {
    std::ifstream in(file);
    if (!in) return std::unexpected("não foi possível ler o registro de eventos " + file.string());
    std::vector<std::string> out;
    std::string text;
    while (std::getline(in, text)) {
        // Parsing without exceptions turns a malformed line into a discarded value, which fails
        // is_object and is skipped.
        const auto line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_object() || !line.contains("hora") || !line["hora"].is_string()) continue;
        // A line without "conta" compares as empty text, so it never matches a non-empty account.
        if (account && line.value("conta", "") != *account) continue;
        if (since) {
            const auto when = parse_iso_utc(line["hora"].get<std::string>());
            if (!when || *when < *since) continue;
        }
        // The line is kept as read from the file, not re-serialised.
        out.push_back(text);
    }
    return out;
}

}  // namespace server
