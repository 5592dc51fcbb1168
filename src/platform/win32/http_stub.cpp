// Until the WinHTTP client lands every request fails as a transport error, which the
// features that use the network already report to the user.

#include "platform/win32/http_client.h"

namespace win32 {

namespace {

class UnavailableHttpClient final : public platform::HttpClient {
public:
    std::expected<platform::HttpResponse, platform::HttpError> post(const platform::HttpRequest&) override {
        return std::unexpected(platform::HttpError{platform::HttpErrorKind::Transport, "HTTP indisponível"});
    }
};

}  // namespace

std::unique_ptr<platform::HttpClient> make_http_client() { return std::make_unique<UnavailableHttpClient>(); }

}  // namespace win32
