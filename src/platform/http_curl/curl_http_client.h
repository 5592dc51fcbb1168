#pragma once
// HttpClient on libcurl: one easy handle per request, TLS verified against the system's
// trust store, no redirects, only http and https.

#include <string>

#include "platform/http.h"

namespace platform {

class CurlHttpClient final : public HttpClient {
public:
    // Trusts the system's certificate authorities.
    CurlHttpClient();

    // Trusts only the authorities in `ca_file` instead: for tests that serve with a
    // throw-away authority. Verification stays on.
    struct TestTrustAnchor {
        std::string ca_file;
    };
    explicit CurlHttpClient(TestTrustAnchor anchor);

    std::expected<HttpResponse, HttpError> post(const HttpRequest& request) override;

private:
    std::string test_ca_file_;
};

}  // namespace platform
