// Reading a request head: what is refused before a byte of the body, and what is taken.

#include "server/request_reader.h"

#include <gtest/gtest.h>

namespace {

using server::HeadStep;
using server::read_request_head;

// Builds a head with a fixed target and a Host field, followed by the given fields and the blank
// line. For example, request("GET", "") gives "GET /api/app/bot/ia HTTP/1.1\r\nHost: x\r\n\r\n".
// Each field passed in must end in its own CRLF.
std::string request(std::string_view method, std::string_view fields, std::string_view version = "HTTP/1.1") {
    return std::string(method) + " /api/app/bot/ia " + std::string(version) + "\r\nHost: x\r\n" + std::string(fields) +
           "\r\n";
}

// Every case must come back Refused, with its status and a non-empty text. The closing check shows
// that the number of fields is bounded apart from the head's size in bytes.
TEST(RequestReader, RefusesWhatCouldGrowUnboundedOrSmuggleBeforeTheBody) {
    struct Case {
        const char* why;
        std::string head;
        int status;
    };
    // The last two cases differ only in the blank line. A head past 16 KiB gets 431 even before it
    // ends, rather than NeedMore.
    const Case cases[] = {
        {"brotli", request("POST", "Content-Encoding: br\r\nContent-Length: 421\r\n"), 415},
        {"gzip, chunked", request("POST", "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"), 415},
        {"even identity is an encoding", request("POST", "Content-Encoding: identity\r\nContent-Length: 2\r\n"), 415},
        {"chunked", request("POST", "Transfer-Encoding: chunked\r\n"), 411},
        {"chunked beside a length", request("POST", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"), 411},
        {"a POST without a length", request("POST", "Connection: close\r\n"), 411},
        {"one byte over the bound", request("POST", "Content-Length: 65537\r\n"), 413},
        {"a length past 64 bits", request("POST", "Content-Length: 99999999999999999999999\r\n"), 400},
        {"a signed length", request("POST", "Content-Length: +5\r\n"), 400},
        {"two lengths that differ", request("POST", "Content-Length: 5\r\nContent-Length: 6\r\n"), 400},
        {"a space before the colon", request("GET", "Content-Length : 5\r\n"), 400},
        {"a folded line", request("GET", "X-A: b\r\n c\r\n"), 400},
        {"a bare LF inside a field", request("GET", "X-A: b\nContent-Length: 5\r\n"), 400},
        {"an absolute target", "GET http://x/conta/ HTTP/1.1\r\n\r\n", 400},
        {"HTTP/2 as text", request("GET", "", "HTTP/2.0"), 505},
        {"not HTTP", "GET /conta/ SIP/2.0\r\n\r\n", 400},
        {"an Expect the service does not know", request("POST", "Content-Length: 2\r\nExpect: 200-ok\r\n"), 417},
        {"a head over 16 KiB", request("GET", "X-Long: " + std::string(17000, 'a') + "\r\n"), 431},
        {"an unfinished head over 16 KiB", "GET / HTTP/1.1\r\nX-Long: " + std::string(17000, 'a'), 431},
    };
    for (const Case& c : cases) {
        const auto r = read_request_head(c.head, {});
        EXPECT_EQ(r.step, HeadStep::Refused) << c.why;
        EXPECT_EQ(r.status, c.status) << c.why;
        // Each refusal must carry some explanatory text, not only a status.
        EXPECT_FALSE(r.text.empty()) << c.why;
    }
    // The 101 fields "X-0: a" … "X-100: a" come to under 1 KiB, far below the 16 KiB bound. The
    // 431 can therefore only come from the count of fields.
    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": a\r\n";
    EXPECT_EQ(read_request_head(many + "\r\n", {}).status, 431);
}

TEST(RequestReader, TakesARequestWithinItsBoundsAndWaitsForAnUnfinishedHead) {
    const std::string full = "POST /conta/entrar%3F?codigo=a%20b HTTP/1.1\r\nHost: x\r\ncontent-length: 65536\r\n"
                             "Connection: keep-alive, Close\r\nExpect: 100-continue\r\n\r\nbody…";
    // The cuts are 0 bytes, 10 bytes, and everything up to the last field's CRLF without the blank
    // line. A head with no terminating blank line must wait, not fail.
    for (size_t cut : {size_t(0), size_t(10), full.find("\r\n\r\n") + 2})
        EXPECT_EQ(read_request_head(full.substr(0, cut), {}).step, HeadStep::NeedMore) << cut;
    const auto r = read_request_head(full, {});
    ASSERT_EQ(r.step, HeadStep::Complete) << r.text;
    EXPECT_EQ(r.head.method, "POST");
    // The target is split at the raw '?' before decoding. %3F thus becomes a literal '?' in the
    // path, while the query is left encoded.
    EXPECT_EQ(r.head.path, "/conta/entrar?");
    EXPECT_EQ(r.head.query, "codigo=a%20b");
    // 65536 is taken while 65537 was refused above, so the body bound is inclusive.
    EXPECT_EQ(r.head.content_length, 65536u);
    // head_bytes runs through the blank line, so the trailing "body…" is left for the body reader.
    EXPECT_EQ(r.head.head_bytes, full.find("\r\n\r\n") + 4);
    // "keep-alive, Close" still closes: the Close token wins, matched without regard to case.
    EXPECT_FALSE(r.head.keep_alive);
    EXPECT_TRUE(r.head.expect_continue);
    // The four fields are Host, content-length, Connection and Expect.
    ASSERT_EQ(r.head.headers.size(), 4u);

    // A leading empty line before the request line is skipped. "GET /next" lies past head_bytes
    // and is not read. A GET with no length gets 0, and HTTP/1.1 keeps the connection alive unless
    // told otherwise.
    const auto get = read_request_head("\r\nGET /conta/ HTTP/1.1\r\nHost: x\r\n\r\nGET /next", {});
    ASSERT_EQ(get.step, HeadStep::Complete);
    EXPECT_EQ(get.head.content_length, 0u);
    EXPECT_TRUE(get.head.keep_alive);
    EXPECT_EQ(read_request_head("GET / HTTP/1.0\r\n\r\n", {}).head.keep_alive, false);
    // %2F decodes to '/'. "%zz" (not hex) and the trailing "%4" (one digit) are kept as written.
    EXPECT_EQ(server::decode_path("/a%2Fb%zz%4"), "/a/b%zz%4");
}

TEST(RequestReader, AnswersNeverCarryAHeaderThatSplitsThem) {
    server::Response answer;
    answer.status = 413;
    answer.content_type = "application/json";
    answer.body = "{}";
    // The X-Bad value holds a CRLF, and the expected bytes show that whole field dropped while
    // X-Ok is kept.
    answer.headers = {{"X-Ok", "1"}, {"X-Bad", "a\r\nSet-Cookie: x=1"}};
    const std::string bytes = server::serialize_response(answer, true, false);
    EXPECT_EQ(bytes, "HTTP/1.1 413 Content Too Large\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                     "X-Ok: 1\r\nConnection: close\r\n\r\n{}");
    // With (false, true) as the flags, the body "{}" is left out of the bytes.
    EXPECT_EQ(server::serialize_response(answer, false, true).find("{}"), std::string::npos);
}

}  // namespace
