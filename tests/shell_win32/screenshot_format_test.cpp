// The clipboard's packed DIB of a screenshot.

#include <gtest/gtest.h>

#include "platform/win32/screenshot_format.h"

namespace {

using platform::CapturedImage;

TEST(PackedDib, HeaderThenRowsBottomUpWithOpaqueFourthByte) {
    // 2 × 3 pixels; byte k of the capture holds k, so each row is recognisable.
    CapturedImage image{2, 3, {}};
    for (int k = 0; k < 2 * 4 * 3; ++k) image.pixels.push_back(uint8_t(k));
    std::vector<uint8_t> dib(win32::DIB_HEADER_SIZE + image.pixels.size(), 0xCD);
    win32::write_packed_dib(image, dib);

    const uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 32, 0};  // rest zero
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(dib[i], header[i]) << "header byte " << i;
    // The DIB's first row is the capture's last (bottom) row.
    const uint8_t rows[] = {16, 17, 18, 255, 20, 21, 22, 255,  // captured row 2
                            8,  9,  10, 255, 12, 13, 14, 255,  // captured row 1
                            0,  1,  2,  255, 4,  5,  6,  255}; // captured row 0
    for (size_t i = 0; i < sizeof rows; ++i) EXPECT_EQ(dib[40 + i], rows[i]) << "pixel byte " << i;
}

}  // namespace
