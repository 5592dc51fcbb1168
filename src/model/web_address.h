#pragma once
// Web addresses of the services the program talks to: a strict parse, and the rule that
// keeps keys and tokens off the wire in clear text. Plain http is allowed only to a
// service on this very computer, named by its loopback address and carrying no user
// part; every other address must be https. Anything that does not parse cleanly is
// refused before a connection is tried.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

// The parts of an absolute http(s)-style address. The scheme is lower-cased; the host
// is kept as written (a bracketed IPv6 literal keeps its brackets).
struct WebAddress {
    std::string scheme;
    std::optional<std::string> userinfo;  // whatever stood before an "@" in the authority
    std::string host;
    std::optional<uint16_t> port;
    std::string path;  // from the first "/", "?" or "#" after the authority; may be empty
};

// Parses "scheme://[userinfo@]host[:port][path]". Refuses control characters, blanks,
// backslashes and bytes outside ASCII anywhere, more than one "@", an empty host,
// percent-escapes or unusual characters in the host, and a port that is not 1..65535.
std::optional<WebAddress> parse_web_address(std::string_view text);

// The address may carry a key or a token: https anywhere, or http to exactly
// 127.0.0.1 without a user part.
bool is_allowed_service_address(std::string_view text);

// The address with every trailing "/" removed (service base addresses are written
// either way).
std::string_view without_trailing_slashes(std::string_view text);

// Both addresses parse and name the same scheme, host (case aside) and port: the same
// service, whatever the paths.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace model
