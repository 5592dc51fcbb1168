// The committed program icon is exactly what the icon tool draws, the .ico is laid out as
// Windows reads it, and the hand cursors come out with straight alpha where expected.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/cursor_art.h"
#include "support/test_support.h"
#include "tools/iconmaker/icon_art.h"

namespace {

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramIcon, CommittedFileIsTheToolsOutput) {
    std::vector<uint8_t> committed = read_all(testing_support::source_dir() + "/resources/Lousaviva.ico");
    std::vector<uint8_t> drawn = iconmaker::program_icon_file();
    ASSERT_FALSE(committed.empty()) << "resources/Lousaviva.ico is missing";
    // When this fails after a rasteriser change: run lv_iconmaker resources/Lousaviva.ico.
    EXPECT_EQ(committed.size(), drawn.size());
    EXPECT_TRUE(committed == drawn) << "the committed icon differs from what lv_iconmaker draws";
}

TEST(ProgramIcon, DirectoryListsSevenSizesWithImagesInsideTheFile) {
    std::vector<uint8_t> ico = iconmaker::program_icon_file();
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(u16(ico, 0), 0u);
    EXPECT_EQ(u16(ico, 2), 1u);
    ASSERT_EQ(u16(ico, 4), 7u);
    const int sizes[] = {16, 20, 24, 32, 40, 48, 256};
    size_t expected_offset = 6 + 16 * 7;
    for (int i = 0; i < 7; ++i) {
        size_t e = 6 + 16 * size_t(i);
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(ico[e], sizes[i] == 256 ? 0 : sizes[i]);
        EXPECT_EQ(ico[e + 1], sizes[i] == 256 ? 0 : sizes[i]);
        EXPECT_EQ(u16(ico, e + 6), 32u);
        uint32_t bytes = u32(ico, e + 8), offset = u32(ico, e + 12);
        EXPECT_EQ(offset, expected_offset) << "images must follow each other without gaps";
        ASSERT_LE(size_t(offset) + bytes, ico.size());
        expected_offset = offset + bytes;
        if (sizes[i] == 256) {
            EXPECT_EQ(std::memcmp(ico.data() + offset, "\x89PNG\r\n\x1a\n", 8), 0);
        } else {
            // BITMAPINFOHEADER with the height doubled for the mask, then colour and mask rows.
            EXPECT_EQ(u32(ico, offset), 40u);
            EXPECT_EQ(u32(ico, offset + 4), uint32_t(sizes[i]));
            EXPECT_EQ(u32(ico, offset + 8), uint32_t(2 * sizes[i]));
            uint32_t mask_row = uint32_t((sizes[i] + 31) / 32 * 4);
            EXPECT_EQ(bytes, 40 + uint32_t(sizes[i] * sizes[i] * 4) + mask_row * uint32_t(sizes[i]));
        }
    }
    EXPECT_EQ(expected_offset, ico.size());
}

TEST(ProgramIcon, TransparentCornersAreMaskedAndTheBoardIsOpaque) {
    render::Pixmap icon = iconmaker::draw_icon(32);
    std::vector<uint8_t> dib = iconmaker::icon_image_bytes(icon);
    const size_t colour = 40, mask = 40 + 32 * 32 * 4;
    // Row 0 of the DIB is the bottom row of the icon.
    auto alpha_at = [&](int x, int y_from_top) { return dib[colour + (size_t(31 - y_from_top) * 32 + size_t(x)) * 4 + 3]; };
    auto masked = [&](int x, int y_from_top) {
        return (dib[mask + size_t(31 - y_from_top) * 4 + size_t(x / 8)] >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(alpha_at(0, 0), 0);
    EXPECT_EQ(masked(0, 0), 1);
    EXPECT_EQ(alpha_at(31, 31), 0);
    EXPECT_EQ(masked(31, 31), 1);
    EXPECT_EQ(alpha_at(6, 16), 255);
    EXPECT_EQ(masked(6, 16), 0);
}

TEST(HandCursor, UnpremultiplyRestoresStraightColour) {
    struct Case {
        uint32_t premultiplied, straight;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000},  // transparent stays
        {0xFF102030, 0xFF102030},  // opaque stays
        {0x80808080, 0x80FFFFFF},  // half-covered white
        {0x80404040, 0x80808080},  // 64 ÷ (128 ÷ 255) = 127.5 → 128
        {0x10FF0000, 0x10FF0000},  // colour above alpha is capped at 255
        {0x01010101, 0x01FFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::unpremultiply_pixel(c.premultiplied), c.straight) << std::hex << c.premultiplied;
}

TEST(HandCursor, WhiteHandInADarkOutlineOverTransparency) {
    for (win32::HandPose pose : {win32::HandPose::Open, win32::HandPose::Closed}) {
        std::vector<uint32_t> px = win32::hand_cursor_pixels(pose);
        ASSERT_EQ(px.size(), 32u * 32u);
        auto at = [&](int x, int y) { return px[size_t(y) * 32 + size_t(x)]; };
        EXPECT_EQ(at(0, 0), 0u);
        EXPECT_EQ(at(31, 31), 0u);
        EXPECT_EQ(at(16, 20), 0xFFFFFFFFu) << "the palm under the hotspot is opaque white";
        // Just outside the palm's right edge lies the dark outline.
        uint32_t edge = at(27, 20);
        EXPECT_GT(edge >> 24, 128u);
        EXPECT_LT(edge & 0xFF, 40u);
    }
    // Only the open hand raises its second finger up to y = 4.
    auto open = win32::hand_cursor_pixels(win32::HandPose::Open);
    auto closed = win32::hand_cursor_pixels(win32::HandPose::Closed);
    EXPECT_EQ(open[6 * 32 + 15], 0xFFFFFFFFu);
    EXPECT_EQ(closed[6 * 32 + 15], 0u);
}

}  // namespace
