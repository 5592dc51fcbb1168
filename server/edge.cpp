#include "server/edge.h"

#include <arpa/inet.h>

#include "model/account_protocol.h"

namespace server {

namespace {

// The address in its canonical text, or "" when `text` is not a literal address.
std::string canonical_address(std::string_view text) {
    std::string t(text);
    // "::ffff:127.0.0.1" (an IPv4 client on an IPv6 socket) counts as the IPv4 address.
    if (t.starts_with("::ffff:") && t.find('.') != std::string::npos) t = t.substr(7);
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, t.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    in6_addr v6{};
    if (inet_pton(AF_INET6, t.c_str(), &v6) == 1) return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
    return {};
}

}  // namespace

std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted_proxies) {
    const std::string from = canonical_address(peer);
    bool trusted = false;
    for (const std::string& proxy : trusted_proxies) trusted = trusted || (!from.empty() && from == proxy);
    if (!trusted) return std::string(peer);
    const size_t comma = forwarded_for.rfind(',');
    const std::string_view last =
        model::trim_blanks(forwarded_for.substr(comma == std::string_view::npos ? 0 : comma + 1));
    const std::string address = canonical_address(last);
    // A proxy that sent no usable address: the request is counted under the proxy's own.
    return address.empty() ? std::string(peer) : address;
}

std::vector<std::string> parse_proxy_list(std::string_view text, std::string* error) {
    std::vector<std::string> out;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view part = model::trim_blanks(text.substr(0, comma));
        const std::string address = canonical_address(part);
        if (address.empty()) {
            if (error) *error = "--proxy-confiavel: \"" + std::string(part) + "\" não é um endereço IP";
            return {};
        }
        out.push_back(address);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

bool apply_tls_policy(SSL_CTX* context) {
    if (!context) return false;
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return false;
    // TLS 1.2: forward secrecy (ECDHE) and authenticated encryption (GCM, ChaCha20) only.
    if (SSL_CTX_set_cipher_list(context,
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1)
        return false;
    SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    return true;
}

}  // namespace server
