#pragma once
// The byte layouts of a saved screenshot that need no Windows call: the file name from the
// local time and the packed bottom-up DIB the clipboard takes. Kept apart so they are
// checked on any platform.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace win32 {

// The parts of the local time the file name uses.
struct LocalTime {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "Lousaviva_2026-03-05_09-07-03.png".
std::string screenshot_file_name(const LocalTime& t);

// A captured image: rows top to bottom, bytes blue, green, red and an undefined fourth.
struct CapturedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Whether the capture has a size the file and the clipboard can take: width at most
// 0x1FFFFFFF and exactly width × 4 × height bytes.
bool capture_is_valid(const CapturedImage& image);

inline constexpr size_t DIB_HEADER_SIZE = 40;

// Writes the CF_DIB form into `out` (DIB_HEADER_SIZE + width × 4 × height bytes): a
// BITMAPINFOHEADER {40, width, +height, 1 plane, 32 bits, BI_RGB, the rest 0} and the rows
// bottom-up with every fourth byte 255.
void write_packed_dib(const CapturedImage& image, std::span<uint8_t> out);

}  // namespace win32
