#pragma once
// One HTTPS POST, as the AI client and the account service need it. The shell owns the
// client and hands it to workers; the Windows build speaks WinHTTP, Linux builds libcurl,
// tests a fake. Implementations always verify TLS against the system's trust store.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One request: the full address, its headers in order, the body, one time limit for the
// whole call (connect, send, wait and read) and a cap on the answer's size.
struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    uint32_t timeout_ms = 30'000;
    size_t max_response_bytes = 1u << 20;
};

// What the server answered: any status, with the whole body.
struct HttpResponse {
    int32_t status = 0;
    std::string body;
};

// Why no answer came: the time limit passed; no status came (no connection, refused
// address or header, failed send; the system's text); or a status came but its body
// could not be read whole (cut off, or larger than the cap).
enum class HttpErrorKind : uint8_t { Timeout = 0, Transport = 1, Body = 2 };
struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Transport;
    std::string message;
    int32_t status = 0;  // the status that came before the body failed (Body only)
};

// Thread-safe: workers call post() concurrently, each with its own request.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::expected<HttpResponse, HttpError> post(const HttpRequest& request) = 0;
};

}  // namespace platform
