#pragma once
// HttpClient on WinHTTP: certificates verified against the Windows store (never turned
// off), no redirects, no cookies, only http and https. One session for the program;
// each post() opens its own connection and request, so workers may post concurrently.
// WinHTTP limits each phase of a call rather than the whole (and some builds ignore
// the limit while waiting for the answer), so the exchange runs on a helper thread
// and post() stops waiting for it when the time limit passes.

#include <memory>

#include "platform/http.h"

namespace win32 {

class WinHttpClient final : public platform::HttpClient {
public:
    WinHttpClient();
    ~WinHttpClient() override;
    WinHttpClient(const WinHttpClient&) = delete;
    WinHttpClient& operator=(const WinHttpClient&) = delete;

    std::expected<platform::HttpResponse, platform::HttpError> post(const platform::HttpRequest& request) override;

private:
    // The HINTERNET session, shared with helpers that may outlive a timed-out post();
    // null when WinHTTP could not be opened.
    std::shared_ptr<void> session_;
};

}  // namespace win32
