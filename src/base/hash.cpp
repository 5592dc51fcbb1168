/*
 * Computes 64-bit non-cryptographic hashes through one xor-shift-multiply mixer. hash_bytes folds
 * in whole eight-byte words and then packs the leftover bytes into one tail word. hash_string
 * hashes a string's bytes, and hash_combine mixes one value into a seed.
 */
#include "base/hash.h"

#include <cstring>

namespace base {

namespace {
constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t K2 = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t K3 = 0x94D049BB133111EBull;

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * K2;
    z = (z ^ (z >> 27)) * K3;
    return z ^ (z >> 31);
}
}  // namespace

uint64_t hash_combine(uint64_t seed, uint64_t value) { return mix(seed + K1 + mix(value)); }

uint64_t hash_bytes(std::span<const std::byte> bytes, uint64_t seed) {
    // The length seeds the state because zero bytes add nothing to the tail word; without it,
    // "abc" and "abc\0" would hash alike.
    uint64_t h = mix(seed ^ (bytes.size() * K1));
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        // memcpy reads the word without an alignment requirement, in the machine's own byte order.
        std::memcpy(&w, bytes.data() + i, 8);
        h = mix(h ^ (w * K1)) + K3;
    }
    uint64_t tail = 0;
    for (size_t k = 0; i < bytes.size(); ++i, ++k) tail |= uint64_t(bytes[i]) << (8 * k);
    return mix(h ^ (tail * K2));
}

uint64_t hash_string(std::string_view s, uint64_t seed) {
    return hash_bytes(std::as_bytes(std::span(s.data(), s.size())), seed);
}

}  // namespace base
