// The fake HTTP client tests hand to workers through the headless shell.

#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"

namespace {

// Queued answers are consumed in order. A post with nothing queued fails as a transport error.
// Every request is recorded, whether or not it succeeded.
TEST(FakeHttp, AnswersInOrderRecordsRequestsAndFailsWhenNothingIsQueued) {
    platform::HeadlessShell shell;
    auto& fake = shell.fake_http();
    fake.queue(platform::HttpResponse{200, "{\"ok\":true}"});
    // A queued error is returned in place of a response.
    fake.queue(std::unexpected(platform::HttpError{platform::HttpErrorKind::Timeout, "tempo esgotado"}));

    platform::HttpClient& client = shell.http();
    platform::HttpRequest first{.url = "https://example.test/a", .headers = {{"Authorization", "Bearer k"}}, .body = "1"};
    auto a = client.post(first);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->body, "{\"ok\":true}");

    platform::HttpRequest second;
    second.url = "https://example.test/b";
    auto b = client.post(second);
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().kind, platform::HttpErrorKind::Timeout);

    platform::HttpRequest third;
    third.url = "https://example.test/c";
    // The queue is empty by now.
    auto c = client.post(third);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().kind, platform::HttpErrorKind::Transport);

    // Even the failed posts were recorded, three in all, with their URL, headers and body as sent.
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].url, "https://example.test/a");
    EXPECT_EQ(seen[0].headers, first.headers);
    EXPECT_EQ(seen[0].body, "1");
    EXPECT_EQ(seen[2].url, "https://example.test/c");
}

}  // namespace
