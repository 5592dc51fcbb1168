#pragma once
// The service's secrets: random codes and device tokens, their stored hashes, password
// hashes (Argon2id), constant-time comparison, the server key file and what it seals
// (the AI keys) and signs (the forms' CSRF tokens). All of it on libsodium.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Must succeed once before anything below is used.
bool init_secrets();

// `bytes` random bytes as base64url without padding.
std::string random_urlsafe(size_t bytes);
// A device token: 32 random bytes, 43 base64url characters.
std::string new_device_token();
// What is stored of a code, token or session: its SHA-256, hex.
std::string secret_hash(std::string_view secret);
// Equal, compared in time that depends only on the lengths.
bool same_secret(std::string_view a, std::string_view b);

// Argon2id with libsodium's interactive limits; the stored string carries its parameters.
std::expected<std::string, std::string> hash_password(std::string_view password);
bool password_matches(std::string_view stored, std::string_view password);

inline constexpr std::string_view SERVER_KEY_FILE = "chave-servidor";

struct ServerKey {
    std::array<uint8_t, 32> bytes{};
};
// The key file in `folder`: created (mode 0600) when missing; refused when its mode
// lets anyone but the owner read or write it, or when it is not exactly one key.
std::expected<ServerKey, std::string> load_server_key(const std::filesystem::path& folder);

// Sealed with secretbox under the key: base64 of nonce and ciphertext.
std::string seal(const ServerKey& key, std::string_view plain);
std::optional<std::string> unseal(const ServerKey& key, std::string_view sealed);
// A keyed MAC of `message` under a sub-key for `purpose`, as base64url.
std::string sign(const ServerKey& key, std::string_view purpose, std::string_view message);

}  // namespace server
