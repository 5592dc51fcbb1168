/*
 * Parses absolute addresses strictly into WebAddress and builds the service-address checks on that
 * parse. parse_web_address first rejects the whole text on any forbidden byte. It then cuts the
 * scheme at the first "://", the authority up to the first "/", "?" or "#", an optional single
 * user part before "@", and a host with an optional port, checking each part as it is cut and
 * returning nullopt on the first failure. is_allowed_service_address and same_origin both go
 * through the parser, so they refuse whatever it refuses, while without_trailing_slashes works on
 * the raw text.
 */
#include "model/web_address.h"

#include <charconv>

namespace model {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes that never belong anywhere in an address we accept: they are where parsers
// disagree (a backslash is a slash to some, a blank ends the address for others).
bool is_forbidden_byte(char c) {
    // Compared as unsigned, so bytes of 0x80 and up, including every byte of a multi-byte UTF-8
    // character, fall under the >= 0x7F test instead of reading as negative.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7F || c == '\\';
}

// Has no '%', so percent-escapes fail; an empty host passes here, which is why the caller checks
// emptiness itself.
bool valid_registered_name(std::string_view host) {
    for (char c : host)
        if (!(is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~')) return false;
    return true;
}

bool valid_ipv6_literal(std::string_view host) {
    // "[...]" with hex digits, colons and dots (an embedded IPv4 tail) inside.
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
        if (!(is_hex(c) || c == ':' || c == '.')) return false;
    return true;
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
    for (char c : text)
        if (is_forbidden_byte(c)) return std::nullopt;

    const size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    WebAddress out;
    for (size_t i = 0; i < scheme_end; ++i) {
        const char c = text[i];
        const bool ok = is_alpha(c) || (i > 0 && (is_digit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
        out.scheme.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }

    const std::string_view rest = text.substr(scheme_end + 3);
    const size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    out.path = authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));

    const size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        // With two '@' it would be unclear which one ends the user part, so the address is
        // refused.
        if (authority.find('@', at + 1) != std::string_view::npos) return std::nullopt;
        out.userinfo = std::string(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }

    std::string_view host = authority;
    std::string_view port_text;
    bool has_port = false;
    // The host is cut at the first ']', so colons inside the IPv6 literal are never taken for the
    // port separator.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            has_port = true;
            port_text = after.substr(1);
        }
        if (!valid_ipv6_literal(host)) return std::nullopt;
    } else {
        // Outside brackets the first ':' starts the port, so "h:80:90" gives the port text
        // "80:90", which the digit check refuses.
        const size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            has_port = true;
            port_text = authority.substr(colon + 1);
        }
        if (host.empty() || !valid_registered_name(host)) return std::nullopt;
    }
    out.host = std::string(host);

    if (has_port) {
        // At most five digits keeps from_chars within range; "65536" passes this step and is
        // caught below, while "00080" reads as 80.
        if (port_text.empty() || port_text.size() > 5) return std::nullopt;
        for (char c : port_text)
            if (!is_digit(c)) return std::nullopt;
        unsigned value = 0;
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        if (value == 0 || value > 65535) return std::nullopt;
        out.port = static_cast<uint16_t>(value);
    }
    return out;
}

bool is_allowed_service_address(std::string_view text) {
    const std::optional<WebAddress> address = parse_web_address(text);
    if (!address) return false;
    if (address->scheme == "https") return true;
    return address->scheme == "http" && !address->userinfo && address->host == "127.0.0.1";
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

bool same_origin(std::string_view a, std::string_view b) {
    auto x = parse_web_address(a);
    auto y = parse_web_address(b);
    if (!x || !y) return false;
    const auto port = [](const WebAddress& w) -> uint16_t {
        if (w.port) return *w.port;
        return w.scheme == "https" ? 443 : w.scheme == "http" ? 80 : 0;
    };
    // The parser has already lower-cased the scheme but keeps the host as written, so the host is
    // folded byte by byte below. User parts and paths are not compared.
    if (x->scheme != y->scheme || port(*x) != port(*y) || x->host.size() != y->host.size()) return false;
    for (size_t i = 0; i < x->host.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(x->host[i]) != lower(y->host[i])) return false;
    }
    return true;
}

}  // namespace model
