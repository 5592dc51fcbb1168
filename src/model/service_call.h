#pragma once
// One call to an outside service as the protocols see it: what to send, and what came
// back, in plain records with no network code. The worker hands the call to the HTTP
// client and the reply back to the protocol's reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model {

// The program version the services see.
inline constexpr std::string_view PROGRAM_VERSION = "1.4.0";
inline constexpr std::string_view USER_AGENT = "Lousaviva/1.4.0";
inline constexpr std::string_view JSON_CONTENT_TYPE = "application/json; charset=utf-8";
// No answer of either service comes near this; a larger one is refused unread.
inline constexpr size_t MAX_ANSWER_BYTES = size_t(1) << 20;

// A POST to make: full address, headers in order, body and the limit for the whole call.
struct ServiceCall {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    uint32_t timeout_ms = 0;
};

// How a call ended.
enum class ReplyKind : uint8_t {
    Answered = 0,        // a status and the whole body arrived
    TimedOut = 1,        // the time limit passed
    NoConnection = 2,    // nothing came back (no connection, failed send)
    BodyUnreadable = 3,  // a status came, but the body was cut off or too large
};

struct ServiceReply {
    ReplyKind kind = ReplyKind::NoConnection;
    int32_t status = 0;   // when answered, or when the body was unreadable
    std::string body;     // when answered
    std::string error;    // the system's text otherwise
};

}  // namespace model
