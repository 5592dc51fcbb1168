#pragma once
// Pixmaps: 4 bytes a pixel in the order blue, green, red, alpha, alpha premultiplied,
// rows top to bottom. One pixel is one uint32_t 0xAARRGGBB on little-endian machines.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/rgba.h"

namespace render {

// The premultiplied BGRA value of a straight colour (rounded to nearest).
constexpr uint32_t premultiply(base::Rgba c) {
    auto mul = [](uint32_t x, uint32_t a) {
        uint32_t t = x * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    return (uint32_t(c.a) << 24) | (mul(c.r, c.a) << 16) | (mul(c.g, c.a) << 8) | mul(c.b, c.a);
}

// Channels of a stored pixel.
constexpr uint8_t pixel_b(uint32_t p) { return uint8_t(p); }
constexpr uint8_t pixel_g(uint32_t p) { return uint8_t(p >> 8); }
constexpr uint8_t pixel_r(uint32_t p) { return uint8_t(p >> 16); }
constexpr uint8_t pixel_a(uint32_t p) { return uint8_t(p >> 24); }
constexpr uint32_t make_pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
}

// A mutable view over pixels owned elsewhere (a Pixmap, a DIB section). stride is in pixels.
//
// A view may carry a clip rectangle: everything that draws into it (fills, strokes, kept
// coverage, pixmaps, text, fill and copy_from) changes only the pixels inside the clip,
// gives them exactly the values an unclipped drawing would, and skips the work for the
// rows outside it. Coordinates stay those of the whole view.
struct PixmapView {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    // Corners of the clip (right and bottom exclusive); the whole view by default.
    int32_t clip_x0 = 0, clip_y0 = 0, clip_x1 = INT32_MAX, clip_y1 = INT32_MAX;

    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
    uint32_t* row(int32_t y) const { return pixels + ptrdiff_t(y) * stride; }
    uint32_t& at(int32_t x, int32_t y) const { return row(y)[x]; }
    // The same view with its clip narrowed to r as well.
    PixmapView clipped(base::RectI r) const;
    // The pixels drawing may change: the clip within the view (empty when none).
    base::RectI clip_rect() const;
    // The part of this view inside r (clipped); drawing into it clips to r, with
    // coordinates relative to r's top-left corner. The clip carries over.
    PixmapView sub_view(base::RectI r) const;
    // Every pixel inside the clip set to one stored value.
    void fill(uint32_t value) const;
    void clear() const { fill(0); }
    // Copies src's pixels into this view, pixel (x, y) from src's (x, y), inside the
    // clip and the common area.
    void copy_from(const struct ConstPixmapView& src) const;
};

// A read-only view.
struct ConstPixmapView {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    ConstPixmapView() = default;
    ConstPixmapView(const uint32_t* p, int32_t w, int32_t h, int32_t s) : pixels(p), width(w), height(h), stride(s) {}
    ConstPixmapView(const PixmapView& v) : pixels(v.pixels), width(v.width), height(v.height), stride(v.stride) {}
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
    const uint32_t* row(int32_t y) const { return pixels + ptrdiff_t(y) * stride; }
    uint32_t at(int32_t x, int32_t y) const { return row(y)[x]; }
};

// An owning pixmap; zero-filled (transparent) when made.
class Pixmap {
public:
    Pixmap() = default;
    Pixmap(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }
    uint32_t at(int32_t x, int32_t y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    uint32_t& at(int32_t x, int32_t y) { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Resizes to width × height and clears; keeps the memory when the size is unchanged.
    void resize(int32_t width, int32_t height);

    PixmapView view() { return {pixels_.data(), width_, height_, width_}; }
    ConstPixmapView view() const { return {pixels_.data(), width_, height_, width_}; }
    operator PixmapView() { return view(); }
    operator ConstPixmapView() const { return view(); }

    void fill(uint32_t value) { view().fill(value); }
    void clear() { fill(0); }

private:
    std::vector<uint32_t> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace render
