/*
 * Fills the clipboard's packed bitmap from a captured image: a 40-byte header written byte by
 * byte, then the captured rows copied in reverse order with byte 3 of each pixel set to 255.
 */
#include "platform/win32/screenshot_format.h"

#include <cstring>

namespace win32 {

namespace {
void put_u16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Little-endian, low half first, whatever the host's byte order; the header layout needs this.
void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}
}  // namespace

void write_packed_dib(const platform::CapturedImage& image, std::span<uint8_t> out) {
    const size_t row_bytes = size_t(image.width) * 4;
    uint8_t* header = out.data();
    std::memset(header, 0, DIB_HEADER_SIZE);
    put_u32(header + 0, uint32_t(DIB_HEADER_SIZE));
    put_u32(header + 4, uint32_t(image.width));
    put_u32(header + 8, uint32_t(image.height));  // positive: rows bottom-up
    put_u16(header + 12, 1);                      // planes
    put_u16(header + 14, 32);                     // bits per pixel; compression 0 = BI_RGB
    uint8_t* rows = header + DIB_HEADER_SIZE;
    for (int32_t y = 0; y < image.height; ++y) {
        // Example: with height 3, output row 0 takes source row 2, so the image's top row is
        // written last.
        const uint8_t* src = image.pixels.data() + size_t(image.height - 1 - y) * row_bytes;
        uint8_t* dst = rows + size_t(y) * row_bytes;
        std::memcpy(dst, src, row_bytes);
        for (size_t i = 3; i < row_bytes; i += 4) dst[i] = 255;
    }
}

}  // namespace win32
