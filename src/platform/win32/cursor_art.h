#pragma once
// The pixels of the two hand cursors (open: the Hand tool; closed: while the Replay chart
// is dragged), drawn with the program's own rasteriser. No Windows headers: the art is
// checked on any platform.

#include <cstdint>
#include <vector>

namespace win32 {

enum class HandPose : uint8_t { Open, Closed };

inline constexpr int32_t HAND_CURSOR_SIZE = 32;
inline constexpr int32_t HAND_CURSOR_HOTSPOT = 16;

// 32 × 32 pixels, top-down, one uint32_t each as blue, green, red, alpha in memory order,
// with straight (not premultiplied) alpha as cursor bitmaps take them.
std::vector<uint32_t> hand_cursor_pixels(HandPose pose);

// A premultiplied pixel turned into straight alpha: each colour ÷ (alpha ÷ 255), rounded and
// capped at 255; opaque and fully transparent pixels stay as they are.
uint32_t unpremultiply_pixel(uint32_t premultiplied);

}  // namespace win32
