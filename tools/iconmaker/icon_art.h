#pragma once
// The program icon: a dark rounded board with two candles and a pink pen stroke, drawn
// with the program's own rasteriser at every size the executable carries, and packed
// into a Windows .ico file.

#include <cstdint>
#include <span>
#include <vector>

#include "render/raster/pixmap.h"

namespace iconmaker {

// The sizes the .ico holds, smallest first.
inline constexpr int32_t ICON_SIZES[] = {16, 20, 24, 32, 40, 48, 256};

// The icon drawn at size × size pixels (premultiplied).
render::Pixmap draw_icon(int32_t size);

// One image of an .ico: a 32-bit DIB with straight alpha and an AND mask that marks the
// fully transparent pixels; the 256-pixel image is stored as PNG, as Windows expects.
std::vector<uint8_t> icon_image_bytes(const render::Pixmap& icon);

// The whole .ico file for these images (each square, at most 256 pixels).
std::vector<uint8_t> build_ico(std::span<const render::Pixmap> images);

// The .ico of the program, every size of ICON_SIZES.
std::vector<uint8_t> program_icon_file();

}  // namespace iconmaker
