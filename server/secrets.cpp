/*
 * Wraps libsodium for the server's secrets: random base64url strings and device tokens, SHA-256
 * hex digests of secrets, length-aware constant-time comparison, Argon2id password hashing
 * rationed by a counting semaphore, and a 32-byte server key file. That key file is created or
 * validated on load and then used to seal data with secretbox and to sign messages with
 * per-purpose HMAC-SHA256. init_secrets must succeed before any other call, since libsodium's
 * primitives and random generator depend on sodium_init. Key loading and password hashing report
 * errors as text in std::expected rather than by throwing.
 */
#include "server/secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <semaphore>
#include <vector>

#include "base/sha256.h"

namespace server {

namespace {

// sodium_base64_encoded_len counts the terminating NUL, so the buffer is one byte longer than the
// text. The resize by strlen trims the string to the characters alone. For example, 32 bytes in
// the unpadded URL-safe variant get 44 bytes allotted and give a 43-character result.
std::string to_base64(const unsigned char* data, size_t size, int variant) {
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string system_text() { return std::strerror(errno); }

// Each password hash takes 64 MiB for a moment: a few at a time bound the memory a burst
// of sign-ins can take, whatever the number of request threads.
std::counting_semaphore<> password_slots(4);

// Holds one of the four password slots. The constructor blocks until a slot is free and the
// destructor gives it back, so a hash that returns early or throws still releases its slot.
struct PasswordSlot {
    PasswordSlot() { password_slots.acquire(); }
    ~PasswordSlot() { password_slots.release(); }
};

}  // namespace

bool init_secrets() { return sodium_init() >= 0; }

// Zero bytes give an empty string. The raw bytes are wiped once the encoded copy exists.
std::string random_urlsafe(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string out = to_base64(raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(raw.data(), raw.size());
    return out;
}

std::string new_device_token() { return random_urlsafe(32); }

std::string secret_hash(std::string_view secret) { return base::sha256_hex(secret); }

// Different lengths return false at once, so only the length can show through timing. The empty
// case is answered before sodium_memcmp, which is therefore only given two non-empty buffers of
// equal size.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The slot is held from before the hash until the function returns, failure included. A non-zero
// result from crypto_pwhash_str is reported as lack of memory. The terminated string it writes
// carries the algorithm, limits and salt that password_matches reads back.
std::expected<std::string, std::string> hash_password(std::string_view password) {
    char stored[crypto_pwhash_STRBYTES];
    const PasswordSlot slot;
    if (crypto_pwhash_str(stored, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::unexpected("sem memória para calcular o resumo da senha");
    return std::string(stored);
}

// Verification runs the same memory-hard work as hashing, so it takes a slot too. A stored string
// that is not a valid hash simply does not match.
bool password_matches(std::string_view stored, std::string_view password) {
    std::string text(stored);  // crypto_pwhash_str_verify reads a terminated string
    const PasswordSlot slot;
    return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

std::expected<ServerKey, std::string> load_server_key(const std::filesystem::path& folder) {
    const std::string path = (folder / SERVER_KEY_FILE).string();
    ServerKey key;
    // Reading comes first and no symlink is followed. Only a missing file leads to creation.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL with mode 0600 creates a new file only. If another process creates it between the
        // two opens, the call fails with EEXIST and falls through to reading that file.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            randombytes_buf(key.bytes.data(), key.bytes.size());
            const bool written = ::write(fd, key.bytes.data(), key.bytes.size()) == ssize_t(key.bytes.size()) &&
                                 ::fsync(fd) == 0;
            ::close(fd);
            // A failed write or fsync removes the file, so the next start creates a fresh key
            // instead of refusing a short one.
            if (!written) {
                ::unlink(path.c_str());
                return std::unexpected("não foi possível gravar a chave do servidor em " + path + ": " + system_text());
            }
            return key;
        }
        if (errno != EEXIST)
            return std::unexpected("não foi possível criar a chave do servidor em " + path + ": " + system_text());
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);  // another process made it first
    }
    if (fd < 0) return std::unexpected("não foi possível abrir a chave do servidor " + path + ": " + system_text());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected("a chave do servidor " + path + " não é um arquivo comum");
    }
    // Any bit in 077 refuses the key. For example, mode 0644 masks to 044 and is refused, while
    // 0600 masks to 0 and passes.
    if ((info.st_mode & 077) != 0) {
        ::close(fd);
        char mode[8];
        // Formats the permission bits as three octal digits, such as 644, for the message.
        std::snprintf(mode, sizeof mode, "%03o", unsigned(info.st_mode & 0777));
        return std::unexpected("a chave do servidor " + path + " pode ser lida por outros usuários (modo " + mode +
                               "); corrija com: chmod 600 " + path);
    }
    const ssize_t got = ::read(fd, key.bytes.data(), key.bytes.size());
    char extra = 0;
    // This one-byte read must return 0 (end of file). A file longer than the key is refused just
    // as a shorter one is.
    const ssize_t more = ::read(fd, &extra, 1);
    ::close(fd);
    if (got != ssize_t(key.bytes.size()) || more != 0)
        return std::unexpected("a chave do servidor " + path + " está corrompida (não tem 32 bytes)");
    return key;
}

// The output is the nonce followed by MAC and ciphertext, base64-encoded. Each call draws a fresh
// nonce, so sealing the same text twice gives different results. For 10 plain bytes the box is 24
// + 16 + 10 = 50 bytes.
std::string seal(const ServerKey& key, std::string_view plain) {
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), box.data(), key.bytes.data());
    return to_base64(box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
}

std::optional<std::string> unseal(const ServerKey& key, std::string_view sealed) {
    // Decoded data is never longer than its base64 text, so sealed.size() bytes are enough.
    std::vector<unsigned char> box(sealed.size());
    size_t size = 0;
    // Invalid base64, a box shorter than nonce plus MAC, or a box that fails authentication under
    // this key all give nullopt.
    if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    // The plain text is the decoded size minus nonce and MAC: a 50-byte box yields 10 bytes.
    std::string plain(size - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                   size - crypto_secretbox_NONCEBYTES, box.data(), key.bytes.data()) != 0)
        return std::nullopt;
    return plain;
}

// The sub-key is BLAKE2b of `purpose`, keyed by the server key, so the same message signed for two
// purposes gives two different MACs. The sub-key is wiped after use. The 32-byte HMAC-SHA256
// encodes to 43 base64url characters.
std::string sign(const ServerKey& key, std::string_view purpose, std::string_view message) {
    unsigned char subkey[crypto_auth_hmacsha256_KEYBYTES];
    crypto_generichash(subkey, sizeof subkey, reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(),
                       key.bytes.data(), key.bytes.size());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(), subkey);
    sodium_memzero(subkey, sizeof subkey);
    return to_base64(mac, sizeof mac, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace server
