#pragma once
// PNG encoding: screenshots (captured blue-green-red-x pixels) and snapshots of
// premultiplied pixmaps, both written as 8-bit RGBA.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/raster/pixmap.h"

namespace render {

// PNG bytes of 8-bit RGBA rows (stride in bytes; 0 means width × 4). Empty when the size
// is not positive or too large to encode.
std::vector<uint8_t> encode_png_rgba(const uint8_t* rgba, int32_t width, int32_t height, size_t stride = 0);

// PNG bytes of a screen capture: rows top to bottom, each pixel blue, green, red and a
// fourth byte of no meaning. The file holds red, green, blue with alpha 255. Empty when
// the size is not positive or too large to encode.
std::vector<uint8_t> encode_png_bgrx(const uint8_t* pixels, int32_t width, int32_t height, size_t stride = 0);

// PNG bytes of a premultiplied pixmap, with straight alpha as PNG stores it.
std::vector<uint8_t> encode_png(ConstPixmapView pixmap);

// Writes a premultiplied pixmap as a PNG file (path in UTF-8), replacing any file there.
// False when it cannot be encoded or written.
bool write_png(const std::string& path, ConstPixmapView pixmap);

}  // namespace render
