#pragma once
// One HTTP exchange as the handlers see it, apart from any socket: the listener turns
// what arrives into a Request and writes the Response back, and the tests call
// `handle` directly.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts.h"

namespace server {

struct Request {
    std::string method;
    std::string path;                          // without the query
    std::map<std::string, std::string> query;  // decoded; the first of repeated names
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peer;  // the client's address
    std::string id;    // of the request, in the logs ("" when none)
    bool https = false;
    std::string header(std::string_view name) const;  // "" when absent; names compared ignoring case
};

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

inline constexpr size_t MAX_BODY_BYTES = 64 * 1024;

// Answers one request: the program's four requests, the pages and their forms, the
// stylesheet, and errors for everything else, with the security headers on every answer.
Response handle(Service& s, const Request& request);

// The headers every answer carries, the service's own and the transport's refusals alike:
// content policy, framing, referrer, sniffing, caching and, over HTTPS, HSTS.
void add_safety_headers(const Service& s, const Request& r, Response& out);

// "a=1&b=%C3%A9+x" → {a: "1", b: "é x"}; the first of repeated names wins.
std::map<std::string, std::string> parse_form(std::string_view text);

// The JSON error answer.
Response json_error(int status, std::string_view text);

}  // namespace server
