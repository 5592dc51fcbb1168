// The address rule keeps keys and tokens from leaving in clear text: an address that only
// looks local, or that some parser would read differently, must be refused.

#include <gtest/gtest.h>

#include "model/web_address.h"

namespace {

// The scheme comes back lowercased while the host keeps its case, and path holds everything after
// the authority, so the query and fragment stay in one string, "/a/b?c#d".
TEST(WebAddress, PartsOfAFullAddress) {
    const auto a = model::parse_web_address("HTTPS://u:p@Host.Example:8443/a/b?c#d");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, "https");
    EXPECT_EQ(a->userinfo, "u:p");
    EXPECT_EQ(a->host, "Host.Example");
    EXPECT_EQ(a->port, 8443);
    EXPECT_EQ(a->path, "/a/b?c#d");

    // Without a user part or port, userinfo and port are empty optionals rather than empty values,
    // and the path is the empty string, not "/".
    const auto bare = model::parse_web_address("http://127.0.0.1");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->userinfo);
    EXPECT_FALSE(bare->port);
    EXPECT_EQ(bare->path, "");
}

TEST(WebAddress, ServiceAddressRule) {
    struct Case {
        const char* url;
        bool parses;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.com/v1", true, true},
        {"HTTPS://API.EXAMPLE.COM", true, true},
        {"https://[::1]:8443/v1", true, true},
        {"https://user@api.example.com/", true, true},
        {"http://127.0.0.1:8080/v1", true, true},
        {"http://127.0.0.1", true, true},
        {"HTTP://127.0.0.1/", true, true},
        // What follows "#" or "?" is not the host, for us as for the HTTP client.
        {"http://127.0.0.1#@evil.example/", true, true},
        {"http://127.0.0.1?@evil.example/", true, true},
        // Looks local, is not.
        {"http://127.0.0.1.example.net/", true, false},
        {"http://127.0.0.1@example.net/", true, false},
        {"http://127.0.0.1:80@example.net/", true, false},
        {"http://user@127.0.0.1/", true, false},
        {"http://localhost:8080/", true, false},
        {"http://[::1]:8080/", true, false},
        {"http://127.0.0.2/", true, false},
        {"http://127.0.0.1./", true, false},
        {"ftp://example.com/", true, false},
        {"file://host/etc/passwd", true, false},
        // Not parsable at all.
        {"", false, false},
        {"example.com", false, false},
        {"://example.com", false, false},
        {"1http://example.com", false, false},
        {"https://", false, false},
        {"https://:443/", false, false},
        {"https://a@b@c/", false, false},
        {"https://exa mple.com/", false, false},
        {" https://example.com/", false, false},
        {"https://example.com/\r\nX: y", false, false},
        {"http://evil.example\\@127.0.0.1/", false, false},
        {"http://127.0.0.1\\@evil.example/", false, false},
        {"https://ex%61mple.com/", false, false},
        {"https://ex\xC3\xA4mple.com/", false, false},
        {"https://example.com:0/", false, false},
        {"https://example.com:65536/", false, false},
        {"https://example.com:/", false, false},
        {"https://example.com:8a/", false, false},
        {"https://[::1/", false, false},
        {"https://[::1]x/", false, false},
    };
    // Streaming c.url into each expectation names the failing address, since a table loop would
    // otherwise report only a bare mismatch.
    for (const Case& c : cases) {
        EXPECT_EQ(model::parse_web_address(c.url).has_value(), c.parses) << c.url;
        EXPECT_EQ(model::is_allowed_service_address(c.url), c.allowed) << c.url;
    }
}

// Only trailing slashes go: a path such as "/v1" stays, and an input made only of slashes becomes
// the empty string.
TEST(WebAddress, TrailingSlashesRemoved) {
    EXPECT_EQ(model::without_trailing_slashes("https://x.example///"), "https://x.example");
    EXPECT_EQ(model::without_trailing_slashes("https://x.example/v1"), "https://x.example/v1");
    EXPECT_EQ(model::without_trailing_slashes("///"), "");
}

}  // namespace
