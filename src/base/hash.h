#pragma once
// A fast 64-bit hash for cache keys (not for security).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

// Hash of a byte range, chained through seed.
uint64_t hash_bytes(std::span<const std::byte> bytes, uint64_t seed = 0);
uint64_t hash_string(std::string_view s, uint64_t seed = 0);
// Mixes one 64-bit value into a running hash.
uint64_t hash_combine(uint64_t seed, uint64_t value);

}  // namespace base
