#pragma once
// Colours as the user sees them: straight (not premultiplied) red, green, blue, alpha.

#include <cstdint>

namespace base {

// A straight colour; as one 32-bit value r is the least significant byte, a the most.
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    friend constexpr bool operator==(Rgba, Rgba) = default;

    // The packed 0xAABBGGRR form used by colour constants.
    constexpr uint32_t packed() const {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
    static constexpr Rgba from_packed(uint32_t v) {
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    constexpr Rgba with_alpha(uint8_t alpha) const { return {r, g, b, alpha}; }
};

constexpr Rgba rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {r, g, b, a}; }

// Whether two colours look the same when opaque (alpha is not compared).
constexpr bool same_rgb(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace base
