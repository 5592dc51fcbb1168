/*
 * Performs HTTP POST requests over WinHTTP under one overall deadline. The client opens a single
 * session when constructed. post starts a detached helper thread that runs perform on copies of
 * the session pointer and request, then waits until the helper stores an outcome or the deadline
 * passes. perform checks the headers and URL, opens the connection and request handles, gives each
 * WinHTTP phase the time left, sends the body and reads the response within the size cap. Every
 * failure becomes an HttpError of kind Transport, Timeout or Body.
 */
#include "platform/win32/http_winhttp.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/debug_log.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/http_failure_text.h"

namespace win32 {

namespace {

using platform::HttpError;
using platform::HttpErrorKind;
using Clock = std::chrono::steady_clock;

// Closes a WinHTTP handle when it leaves scope. In perform, `call` is declared after `connection`,
// so the request handle is closed before its connection.
struct Handle {
    HINTERNET h = nullptr;
    explicit Handle(HINTERNET handle) : h(handle) {}
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// These checks tie the header's native constants to winhttp.h and Winsock, so a mismatch fails the
// build rather than the lookup.
static_assert(CODE_TIMEOUT == ERROR_WINHTTP_TIMEOUT && CODE_NAME_NOT_RESOLVED == ERROR_WINHTTP_NAME_NOT_RESOLVED);
static_assert(CODE_CANNOT_CONNECT == ERROR_WINHTTP_CANNOT_CONNECT &&
              CODE_CONNECTION_ERROR == ERROR_WINHTTP_CONNECTION_ERROR);
static_assert(CODE_SECURE_CERT_DATE_INVALID == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID &&
              CODE_SECURE_CERT_CN_INVALID == ERROR_WINHTTP_SECURE_CERT_CN_INVALID &&
              CODE_SECURE_INVALID_CA == ERROR_WINHTTP_SECURE_INVALID_CA &&
              CODE_SECURE_CERT_REV_FAILED == ERROR_WINHTTP_SECURE_CERT_REV_FAILED &&
              CODE_SECURE_CHANNEL_ERROR == ERROR_WINHTTP_SECURE_CHANNEL_ERROR &&
              CODE_SECURE_INVALID_CERT == ERROR_WINHTTP_SECURE_INVALID_CERT &&
              CODE_SECURE_CERT_REVOKED == ERROR_WINHTTP_SECURE_CERT_REVOKED &&
              CODE_SECURE_FAILURE == ERROR_WINHTTP_SECURE_FAILURE &&
              CODE_SECURE_CERT_WRONG_USAGE == ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE);
static_assert(CODE_CONNECTION_RESET == WSAECONNRESET);

// The common failures read in the program's own words (the code goes to the debugger
// line); WinHTTP's other codes have their texts in winhttp.dll, not in the system table.
std::string winhttp_error_text(DWORD code) {
    base::debug_line(http_failure_debug_line(code));
    if (std::optional<std::string> own = http_failure_text(code)) return *own;
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    // WinHTTP's own codes are looked up in winhttp.dll's message table, and
    // FORMAT_MESSAGE_FROM_SYSTEM lets the system table be searched as well.
    const DWORD n = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), code, 0,
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    // With no text from either table, error_text gives the system text of the HRESULT or, failing
    // that, its hexadecimal code.
    if (text.empty()) return narrow(error_text(base::hresult_from_error(code)));
    return narrow(text);
}

bool header_safe(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// What is left of the time limit, in the milliseconds WinHTTP takes (at least 1: 0 would
// mean no limit at all).
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 1 ms. More than about 24.8 days is capped at INT_MAX
    // milliseconds so the value fits the int.
    return int(std::clamp<long long>(left, 1, 0x7FFFFFFF));
}

}  // namespace

WinHttpClient::WinHttpClient() {
    HINTERNET session = WinHttpOpen(L"Lousaviva", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    // Older WinHTTP builds (and Wine) know only the configured proxy.
    if (!session)
        session = WinHttpOpen(L"Lousaviva", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    // Without a session the client still exists, but post fails every request as a transport
    // error.
    if (!session) {
        debug_last_error();
        return;
    }
    // The session is shared with every helper thread, so it is closed only after the client and
    // all helpers still running have released it.
    session_ = std::shared_ptr<void>(session, [](void* h) { WinHttpCloseHandle(static_cast<HINTERNET>(h)); });
}

WinHttpClient::~WinHttpClient() = default;

namespace {

using Outcome = std::expected<platform::HttpResponse, HttpError>;

// The blocking exchange, on the helper thread.
Outcome perform(HINTERNET session, const platform::HttpRequest& request, Clock::time_point deadline);

}  // namespace

std::expected<platform::HttpResponse, HttpError> WinHttpClient::post(const platform::HttpRequest& request) {
    if (!session_) return std::unexpected(HttpError{HttpErrorKind::Transport, "WinHTTP indisponível", 0});
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.timeout_ms);
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Outcome> outcome;
    };
    auto shared = std::make_shared<Shared>();
    // The helper owns copies of everything it touches, so it may finish after post()
    // has given up on it.
    std::thread([shared, session = session_, request, deadline] {
        Outcome outcome = perform(static_cast<HINTERNET>(session.get()), request, deadline);
        std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate makes spurious wake-ups harmless, and the wait returns false only when the
    // deadline passes with no outcome. The helper then keeps running, and its late result is
    // discarded along with the last reference to `shared`.
    if (!shared->done.wait_until(lock, deadline, [&] { return shared->outcome.has_value(); }))
        return std::unexpected(HttpError{HttpErrorKind::Timeout, winhttp_error_text(ERROR_WINHTTP_TIMEOUT), 0});
    return std::move(*shared->outcome);
}

namespace {

Outcome perform(HINTERNET session, const platform::HttpRequest& request, Clock::time_point deadline) {
    bool status_known = false;
    DWORD status = 0;
    // Every failure ends here: the limit passed, nothing came, or the body failed.
    const auto fail = [&](DWORD code) -> std::unexpected<HttpError> {
        // A timeout code or a passed deadline always reads as Timeout. Other failures read as Body
        // errors carrying the status once the status line has arrived, and as Transport errors
        // with status 0 before that.
        if (code == ERROR_WINHTTP_TIMEOUT || Clock::now() >= deadline)
            return std::unexpected(HttpError{HttpErrorKind::Timeout, winhttp_error_text(ERROR_WINHTTP_TIMEOUT), 0});
        if (status_known) return std::unexpected(HttpError{HttpErrorKind::Body, winhttp_error_text(code), int32_t(status)});
        return std::unexpected(HttpError{HttpErrorKind::Transport, winhttp_error_text(code), 0});
    };
    const auto refuse = [](const char* why) {
        return std::unexpected(HttpError{HttpErrorKind::Transport, why, 0});
    };

    // A line break inside a header would let its value add headers of its own.
    std::wstring header_block;
    for (const auto& [name, value] : request.headers) {
        // A name must also be non-empty and free of ':'. One bad header rejects the whole request
        // before any connection is made.
        if (name.empty() || name.find(':') != std::string::npos || !header_safe(name) || !header_safe(value))
            return refuse("cabeçalho inválido");
        header_block += widen(name + ": " + value + "\r\n");
    }

    const std::wstring url = widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Non-zero lengths with null pointers make WinHttpCrackUrl return pointers into `url` itself.
    // Host and path are therefore copied out below while `url` is still alive.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) return refuse("endereço inválido");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return refuse("endereço inválido");
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // A fragment is never sent: a path plus extra info of /a?b#c becomes /a?b, and an empty result
    // becomes /.
    if (const size_t hash = path.find(L'#'); hash != std::wstring::npos) path.resize(hash);
    if (path.empty()) path = L"/";

    Handle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection.h) return fail(GetLastError());
    Handle call(WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!call.h) return fail(GetLastError());

    // With redirects off, a 3xx answer is returned as the response itself. No cookies are stored
    // or sent.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(call.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    // WinHTTP limits each phase, not the whole call: every phase gets what is left.
    int left = remaining_ms(deadline);
    // The resolve, connect, send and receive limits each get the whole time left. The receive
    // limit is set again before each later wait, so it shrinks as the deadline nears.
    if (!WinHttpSetTimeouts(call.h, left, left, left, left)) return fail(GetLastError());
    if (!header_block.empty() &&
        !WinHttpAddRequestHeaders(call.h, header_block.c_str(), DWORD(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        return fail(GetLastError());

    const DWORD body_size = DWORD(request.body.size());
    // The total length equals the bytes passed, so the whole body goes with this one call. An
    // empty body sends no data.
    if (!WinHttpSendRequest(call.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, body_size,
                            body_size, 0))
        return fail(GetLastError());
    left = remaining_ms(deadline);
    WinHttpSetOption(call.h, WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    if (!WinHttpReceiveResponse(call.h, nullptr)) return fail(GetLastError());

    DWORD size = sizeof status;
    // The status comes back as a number. Once it is known, later failures are classed as Body
    // errors.
    if (!WinHttpQueryHeaders(call.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(GetLastError());
    status_known = true;

    const auto too_large = [&] {
        return std::unexpected(HttpError{HttpErrorKind::Body, "resposta maior que o limite", int32_t(status)});
    };
    uint64_t announced = 0;
    wchar_t length_text[32] = {};
    DWORD length_size = sizeof length_text;
    // A missing or non-numeric Content-Length leaves announced at 0, so only the read loop's check
    // limits the body. An announced size over the cap fails before any body is read.
    if (WinHttpQueryHeaders(call.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                            &length_size, WINHTTP_NO_HEADER_INDEX)) {
        announced = _wcstoui64(length_text, nullptr, 10);
        if (announced > request.max_response_bytes) return too_large();
    }

    platform::HttpResponse response;
    response.status = int32_t(status);
    for (;;) {
        // The deadline is checked and the receive limit reset before each chunk, so a slow trickle
        // of data cannot outlast it.
        if (Clock::now() >= deadline) return fail(ERROR_WINHTTP_TIMEOUT);
        left = remaining_ms(deadline);
        WinHttpSetOption(call.h, WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(call.h, &available)) return fail(GetLastError());
        if (available == 0) break;
        // The cap is checked before the buffer grows. With a cap of 1000, 900 bytes held and 200
        // available, the call fails without reading them.
        if (response.body.size() + available > request.max_response_bytes) return too_large();
        const size_t at = response.body.size();
        response.body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(call.h, response.body.data() + at, available, &read)) return fail(GetLastError());
        // The body is cut back to the bytes actually read, in case fewer arrived than were
        // available.
        response.body.resize(at + read);
    }
    return response;
}

}  // namespace

}  // namespace win32
