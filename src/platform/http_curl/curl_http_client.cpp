/*
 * Sends one POST per call on a new libcurl easy handle and maps the outcome onto an HttpResponse
 * or an HttpError kind. post() first rejects an address or header that could break the request
 * apart, then builds the header list, sets the options and runs the transfer, with collect()
 * gathering the body into a Sink capped at max_response_bytes. The library-wide init runs once per
 * process, from whichever constructor comes first. Each call owns its handle, header list and
 * sink, so workers can post at the same time.
 */
#include "platform/http_curl/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// curl_global_init is not thread-safe, so call_once keeps constructors on different threads from
// running it twice.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Sink {
    std::string body;
    size_t cap = 0;
    bool over_cap = false;
};

// Write callback. Returning fewer bytes than given makes curl stop with a write error. With the
// default cap of 1,048,576, 1,048,000 bytes held and a 1,000-byte chunk, the total would be
// 1,049,000, so the chunk is refused and over_cap marks the failure as a Body error.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->cap) {
        sink->over_cap = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

bool header_safe(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

HttpError transport(std::string message) { return {HttpErrorKind::Transport, std::move(message)}; }

}  // namespace

CurlHttpClient::CurlHttpClient() { init_curl_once(); }

CurlHttpClient::CurlHttpClient(TestTrustAnchor anchor) : test_ca_file_(std::move(anchor.ca_file)) { init_curl_once(); }

std::expected<HttpResponse, HttpError> CurlHttpClient::post(const HttpRequest& request) {
    // The four-character view keeps the NUL, which a plain C string would end at, so CR, LF, NUL
    // and space are all rejected.
    if (request.url.find_first_of(std::string_view("\r\n\0 ", 4)) != std::string::npos)
        return std::unexpected(transport("endereço inválido"));
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // A line break inside a header would let its value add headers of its own.
    for (const auto& [name, value] : request.headers) {
        if (!header_safe(name) || !header_safe(value) || name.empty() || name.find(':') != std::string::npos)
            return std::unexpected(transport("cabeçalho inválido"));
        const std::string line = name + ": " + value;
        // curl_slist_append returns the list head, or null with the list left as it was. The old
        // pointer is released before reset so that reset does not free the list the new head still
        // holds.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return std::unexpected(transport("sem memória"));
        (void)headers.release();
        headers.reset(grown);
    }
    // No "Expect: 100-continue" round trip before larger bodies.
    for (const char* extra : {"Expect:"}) {
        curl_slist* grown = curl_slist_append(headers.get(), extra);
        if (!grown) return std::unexpected(transport("sem memória"));
        (void)headers.release();
        headers.reset(grown);
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(transport("curl_easy_init falhou"));
    CURL* h = easy.get();
    char error_text[CURL_ERROR_SIZE] = {};
    Sink sink{.body = {}, .cap = request.max_response_bytes, .over_cap = false};

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!test_ca_file_.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, test_ca_file_.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // A service on this computer is reached directly, never through a proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    // A zero limit means no limit to curl, so at least 1 ms keeps every call bounded.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<uint32_t>(request.timeout_ms, 1)));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // curl reads the body from request.body in place, and the explicit size lets it hold NUL
    // bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // This refuses the answer early when the server announces a larger length. Bodies that
    // announce none are caught by the sink's cap.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.max_response_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK) return HttpResponse{int32_t(status), std::move(sink.body)};

    // Order matters. A timeout wins over everything. A refused body (sink cap or announced size)
    // comes next. Any other failure after a status counts as a cut-off body. Only with no status
    // at all is it Transport.
    std::string message = curl_easy_strerror(code);
    if (error_text[0] != '\0') message = error_text;
    if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected(HttpError{HttpErrorKind::Timeout, message});
    if (sink.over_cap || code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(HttpError{HttpErrorKind::Body, "resposta maior que o limite", int32_t(status)});
    if (status > 0) return std::unexpected(HttpError{HttpErrorKind::Body, message, int32_t(status)});
    return std::unexpected(transport(message));
}

}  // namespace platform
