#pragma once
// HttpClient on WinHTTP: certificates verified against the Windows store (never turned
// off), no redirects, no cookies, only http and https. One session for the program;
// each post() opens its own connection and request, so workers may post concurrently.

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
    void* session_ = nullptr;  // HINTERNET; null when WinHTTP could not be opened
};

}  // namespace win32
