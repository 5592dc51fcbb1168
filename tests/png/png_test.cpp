#include "render/png/png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/foreign_code.h"

LV_FOREIGN_CODE_BEGIN
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
LV_FOREIGN_CODE_END

#include "support/test_support.h"

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Reads PNG bytes back as 8-bit RGBA; the file must say it holds four channels.
Decoded decode(const std::vector<uint8_t>& png) {
    Decoded d;
    int channels = 0;
    std::unique_ptr<uint8_t, decltype(&stbi_image_free)> px(
        stbi_load_from_memory(png.data(), int(png.size()), &d.width, &d.height, &channels, 4), &stbi_image_free);
    if (!px) return {};
    EXPECT_EQ(channels, 4);
    d.rgba.assign(px.get(), px.get() + size_t(d.width) * size_t(d.height) * 4);
    return d;
}

// A capture-like image with a padded stride: flat areas, a gradient, hard edges and a
// fourth byte full of junk that must never reach the file.
std::vector<uint8_t> capture(int w, int h, size_t stride) {
    std::vector<uint8_t> px(stride * size_t(h), 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + size_t(y) * stride + size_t(x) * 4;
            p[0] = uint8_t(x < w / 2 ? 30 : x * 7);   // blue
            p[1] = uint8_t(y * 13);                   // green
            p[2] = uint8_t((x ^ y) * 5);              // red
            p[3] = uint8_t((x * 31 + y * 17) & 0xFF);  // undefined
        }
    return px;
}

TEST(PngScreenshot, RoundTripsAsRgbWithOpaqueAlpha) {
    struct Case {
        int w, h;
        size_t stride;
    };
    for (Case c : {Case{1, 1, 4}, {37, 23, 37 * 4}, {16, 9, 16 * 4 + 12}}) {
        std::vector<uint8_t> src = capture(c.w, c.h, c.stride);
        Decoded d = decode(render::encode_png_bgrx(src.data(), c.w, c.h, c.stride));
        ASSERT_EQ(d.width, c.w);
        ASSERT_EQ(d.height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint8_t* s = src.data() + size_t(y) * c.stride + size_t(x) * 4;
                const uint8_t* o = d.rgba.data() + (size_t(y) * size_t(c.w) + size_t(x)) * 4;
                ASSERT_EQ(o[0], s[2]) << x << "," << y;  // red from the third byte
                ASSERT_EQ(o[1], s[1]);
                ASSERT_EQ(o[2], s[0]);
                ASSERT_EQ(o[3], 255);
            }
    }
}

TEST(PngScreenshot, RefusesSizesItCannotEncode) {
    uint8_t px[16] = {};
    struct Case {
        int w, h;
        size_t stride;
    };
    for (Case c : {Case{0, 1, 0}, {1, 0, 0}, {-4, 2, 0}, {2, 2, 4}, {0x1FFFFFFF, 2, 0}, {70000, 70000, 0}})
        EXPECT_TRUE(render::encode_png_bgrx(px, c.w, c.h, c.stride).empty()) << c.w << "x" << c.h;
    EXPECT_TRUE(render::encode_png_bgrx(nullptr, 2, 2).empty());
}

TEST(PngSnapshot, WritesPremultipliedPixmapsWithStraightAlpha) {
    render::Pixmap p(3, 2);
    p.at(0, 0) = render::premultiply(base::rgb(255, 0, 0));
    p.at(1, 0) = render::premultiply(base::rgb(0, 200, 100, 128));
    p.at(2, 0) = render::make_pixel(10, 20, 30, 0);  // no alpha: stored colour is meaningless
    p.at(0, 1) = render::premultiply(base::rgb(12, 34, 56, 255));
    p.at(1, 1) = render::make_pixel(64, 64, 64, 64);
    p.at(2, 1) = render::make_pixel(1, 1, 1, 3);
    const uint8_t want[] = {255, 0,   0,   255, 0,  200, 100, 128, 0,   0,   0,   0,
                            12,  34,  56,  255, 255, 255, 255, 64,  85, 85, 85, 3};

    std::string path = (std::filesystem::path(testing_support::temp_dir("png")) / "snapshot \xC3\xADm\xC3\xA3.png").string();
    ASSERT_TRUE(render::write_png(path, p));
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Decoded d = decode(bytes);
    ASSERT_EQ(d.width, 3);
    ASSERT_EQ(d.height, 2);
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_NEAR(d.rgba[i], want[i], i % 4 == 3 ? 0 : 1) << "byte " << i;

    EXPECT_FALSE(render::write_png(path + "/no/such/folder.png", p));
    EXPECT_FALSE(render::write_png(path, render::ConstPixmapView{}));
}

// Straight colour = stored colour × 255 / alpha rounded to the nearest value: each case is
// one where truncation, or rounding the other way, gives a different byte.
TEST(PngSnapshot, UnpremultiplyRoundsToTheNearestValue) {
    struct Case {
        uint8_t stored, alpha, straight;
    };
    const Case cases[] = {
        {1, 2, 128},      // 127.5 rounds up; truncation gives 127
        {2, 3, 170},      // exactly 170
        {1, 3, 85},       // exactly 85
        {3, 4, 191},      // 191.25 rounds down
        {5, 7, 182},      // 182.14
        {4, 7, 146},      // 145.71 rounds up
        {200, 201, 254},  // 253.73 rounds up
        {100, 128, 199},  // 199.22
        {127, 254, 128},  // 127.5 rounds up
        {9, 255, 9},      // opaque: unchanged
        {200, 100, 255},  // a colour above its alpha is capped
    };
    render::Pixmap p(int32_t(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        p.at(int32_t(i), 0) = render::make_pixel(c.stored, uint8_t(c.stored / 2), 0, c.alpha);
    }
    Decoded d = decode(render::encode_png(p));
    ASSERT_EQ(d.width, int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.stored) + "/" + std::to_string(c.alpha));
        const uint8_t* o = d.rgba.data() + i * 4;
        EXPECT_EQ(o[2], c.straight);  // blue, the first byte of the stored pixel
        EXPECT_EQ(o[0], 0);
        EXPECT_EQ(o[3], c.alpha);
    }
}

}  // namespace
