#pragma once
// Reading one HTTP/1.1 request head from the bytes a connection has delivered so far,
// within bounds, and deciding before a byte of the body is read whether the body may be
// read at all: only by its Content-Length, never compressed, never chunked, never larger
// than the service takes. What is refused gets its status and text at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http.h"

namespace server {

struct TransportLimits {
    size_t max_head_bytes = 16 * 1024;  // request line and headers
    size_t max_headers = 100;
    size_t max_body_bytes = MAX_BODY_BYTES;
};

// A request head read whole.
struct RequestHead {
    std::string method;
    std::string path;   // the target's path, percent-decoded
    std::string query;  // the raw text after '?', "" when none
    std::vector<std::pair<std::string, std::string>> headers;
    size_t head_bytes = 0;      // up to and including the blank line
    size_t content_length = 0;  // 0 when there is no body
    bool keep_alive = true;     // HTTP/1.1 without "Connection: close"
    bool expect_continue = false;
};

enum class HeadStep : unsigned char { NeedMore, Complete, Refused };

struct HeadResult {
    HeadStep step = HeadStep::NeedMore;
    RequestHead head;   // Complete
    int status = 0;     // Refused: 400, 411, 413, 415, 417, 431 or 505
    std::string text;   // Refused: the Portuguese error text
    // Refused: what of the request could be read, so the refusal's log line and
    // headers can name it ("" when the request line itself was unreadable).
    std::string method, path;
};

// Looks at the start of `buffer`: NeedMore while the head is incomplete and within its
// bound, Refused for anything the service will not read, else the head.
HeadResult read_request_head(std::string_view buffer, const TransportLimits& limits);

// "/conta/entrar%3F" → "/conta/entrar?"; malformed escapes are kept as they are.
std::string decode_path(std::string_view text);

// The status line's reason text for the statuses the service sends.
std::string_view reason_phrase(int status);

// The bytes of an answer: status line, Content-Type, Content-Length, the headers, and
// the body unless `head_only` (an answer to HEAD).
std::string serialize_response(const Response& answer, bool close, bool head_only);

}  // namespace server
