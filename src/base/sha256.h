#pragma once
// SHA-256, for identifiers derived from machine data that must not be traced back to it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

std::array<uint8_t, 32> sha256(std::string_view bytes);

// Lower-case hexadecimal of the digest.
std::string sha256_hex(std::string_view bytes);

}  // namespace base
