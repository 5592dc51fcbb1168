#pragma once
// What the service decides at the network's edge, apart from any HTTP library: whose
// address a request is counted under when proxies are trusted, and the TLS policy of the
// direct HTTPS mode.

#include <openssl/ssl.h>

#include <string>
#include <string_view>
#include <vector>

namespace server {

// The client's address: the connection's own, or, when the connection comes from one of
// `trusted_proxies`, the last entry of X-Forwarded-For (the one that proxy appended; any
// entries before it were written by the client and are not believed).
std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted_proxies);

// "127.0.0.1,10.0.0.2" → its addresses, each a literal IPv4 or IPv6 address; "" when one is not.
std::vector<std::string> parse_proxy_list(std::string_view text, std::string* error);

// TLS 1.2 with ECDHE key exchange and AEAD ciphers only, in the server's order of
// preference; TLS 1.3 as OpenSSL offers it; nothing older than TLS 1.2. False when
// OpenSSL refused the settings.
bool apply_tls_policy(SSL_CTX* context);

}  // namespace server
