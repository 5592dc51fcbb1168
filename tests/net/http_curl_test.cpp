// The libcurl client itself: bytes and headers go out as given, TLS is verified, the size
// cap and the time limit end a call cleanly with the right kind of error.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/test_server.h"
#include "platform/http_curl/curl_http_client.h"

namespace {

using platform::CurlHttpClient;
using platform::HttpErrorKind;
using platform::HttpRequest;
using testing_support::recorded_header;
using testing_support::ServiceKind;
using testing_support::TestServer;
using testing_support::Wire;

// Trusts only the test CA file, not the system store.
CurlHttpClient trusting_test_ca() { return CurlHttpClient(CurlHttpClient::TestTrustAnchor{TestServer::ca_file()}); }

// A fixed POST to the chat path with a 10 s limit; the second header has spaces to check values go
// out unchanged.
HttpRequest request_to(const TestServer& server, std::string body = "{}") {
    HttpRequest r;
    r.url = server.base() + "/v1/chat/completions";
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"X-Teste", "valor com espacos"}};
    r.body = std::move(body);
    r.timeout_ms = 10'000;
    return r;
}

TEST(CurlHttpClient, SendsBodyAndHeadersAsGivenOverVerifiedTls) {
    TestServer server(ServiceKind::Chat, Wire::Https);
    server.behave({{"status", 201}, {"body", "resposta é esta"}});
    CurlHttpClient client = trusting_test_ca();
    // Larger than a kilobyte, where a client might first ask "Expect: 100-continue".
    const std::string body = "{\"texto\":\"" + std::string(5000, 'a') + "ç\"}";
    const auto answer = client.post(request_to(server, body));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, "resposta é esta");

    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["method"], "POST");
    EXPECT_EQ(got[0]["path"], "/v1/chat/completions");
    EXPECT_EQ(got[0]["body"], body);
    EXPECT_EQ(recorded_header(got[0], "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(recorded_header(got[0], "X-Teste"), "valor com espacos");
    EXPECT_EQ(recorded_header(got[0], "Expect"), "");
}

// Both clients fail the handshake, so the server records nothing.
TEST(CurlHttpClient, UntrustedCertificateIsRefusedBeforeAnyRequest) {
    TestServer server(ServiceKind::Chat, Wire::Https);
    CurlHttpClient system_store;
    CurlHttpClient other_ca(CurlHttpClient::TestTrustAnchor{TestServer::other_ca_file()});
    for (CurlHttpClient* client : {&system_store, &other_ca}) {
        const auto answer = client->post(request_to(server));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpErrorKind::Transport);
    }
    EXPECT_TRUE(server.received().empty());
}

// An error status over plain HTTP is still a successful answer carrying status and body; only
// transport failures are errors.
TEST(CurlHttpClient, PlainHttpAndErrorStatusesAreAnswers) {
    TestServer server(ServiceKind::Chat, Wire::Http);
    server.behave({{"status", 500}, {"body", "falhou"}});
    CurlHttpClient client;
    const auto answer = client.post(request_to(server));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, "falhou");
}

// A cap equal to the body size passes; one byte less fails with kind Body while keeping status
// 200, both with Content-Length and without it.
TEST(CurlHttpClient, SizeCapWithAndWithoutContentLength) {
    TestServer server(ServiceKind::Chat, Wire::Https);
    CurlHttpClient client = trusting_test_ca();
    const std::string body(4000, 'z');
    for (bool no_length : {false, true}) {
        server.behave({{"body", body}, {"no_length", no_length}});
        HttpRequest r = request_to(server);
        r.max_response_bytes = body.size();
        const auto whole = client.post(r);
        ASSERT_TRUE(whole) << whole.error().message;
        EXPECT_EQ(whole->body, body);
        r.max_response_bytes = body.size() - 1;
        const auto over = client.post(r);
        ASSERT_FALSE(over) << "no_length=" << no_length;
        EXPECT_EQ(over.error().kind, HttpErrorKind::Body);
        EXPECT_EQ(over.error().status, 200);
    }
}

// The 3000 ms delay outlasts the 300 ms limit, so the call ends as Timeout rather than Transport.
TEST(CurlHttpClient, TimeLimitCoversTheWholeCall) {
    TestServer server(ServiceKind::Chat, Wire::Https);
    server.behave({{"delay_ms", 3000}});
    CurlHttpClient client = trusting_test_ca();
    HttpRequest r = request_to(server);
    r.timeout_ms = 300;
    const auto answer = client.post(r);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpErrorKind::Timeout);
}

TEST(CurlHttpClient, NoListenerIsATransportError) {
    // A port that was free a moment ago.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 lets the system choose a free loopback port, read back with getsockname;
    // after close nothing listens there, so the connection is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x";
    CurlHttpClient client;
    const auto answer = client.post(r);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpErrorKind::Transport);
}

// CR, LF or both in a header value make post fail as Transport, and the server records no request
// at all.
TEST(CurlHttpClient, HeaderWithLineBreakIsRefusedUnsent) {
    TestServer server(ServiceKind::Chat, Wire::Http);
    CurlHttpClient client;
    for (const char* value : {"Bearer x\r\nX-Injetado: 1", "Bearer x\nY: 2", "a\rb"}) {
        HttpRequest r = request_to(server);
        r.headers.push_back({"Authorization", value});
        const auto answer = client.post(r);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpErrorKind::Transport);
    }
    EXPECT_TRUE(server.received().empty());
}

}  // namespace
