#pragma once
// The packed bottom-up DIB the clipboard takes, built from a captured image. Kept apart
// from the Windows calls so it is checked on any platform.

#include <cstdint>
#include <span>

#include "platform/shell.h"

namespace win32 {

inline constexpr size_t DIB_HEADER_SIZE = 40;

// Writes the CF_DIB form into `out` (DIB_HEADER_SIZE + width × 4 × height bytes): a
// BITMAPINFOHEADER {40, width, +height, 1 plane, 32 bits, BI_RGB, the rest 0} and the rows
// bottom-up with every fourth byte 255.
void write_packed_dib(const platform::CapturedImage& image, std::span<uint8_t> out);

}  // namespace win32
