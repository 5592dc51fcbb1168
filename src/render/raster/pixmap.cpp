#include "render/raster/pixmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace render {

PixmapView PixmapView::clipped(base::RectI r) const {
    PixmapView v = *this;
    // In 64 bits: r may lie anywhere.
    const int64_t r1 = int64_t(r.x) + std::max(0, r.width), b1 = int64_t(r.y) + std::max(0, r.height);
    v.clip_x0 = std::max(clip_x0, r.x);
    v.clip_y0 = std::max(clip_y0, r.y);
    v.clip_x1 = int32_t(std::min<int64_t>(clip_x1, r1));
    v.clip_y1 = int32_t(std::min<int64_t>(clip_y1, b1));
    return v;
}

base::RectI PixmapView::clip_rect() const {
    const int32_t x0 = std::max(0, clip_x0), y0 = std::max(0, clip_y0);
    const int32_t x1 = std::min(width, clip_x1), y1 = std::min(height, clip_y1);
    if (empty() || x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixmapView PixmapView::sub_view(base::RectI r) const {
    int32_t x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int32_t x1 = std::min(width, r.x + std::max(0, r.width));
    int32_t y1 = std::min(height, r.y + std::max(0, r.height));
    if (empty() || x1 <= x0 || y1 <= y0) return {};
    PixmapView v{pixels + ptrdiff_t(y0) * stride + x0, x1 - x0, y1 - y0, stride};
    // The clip moves with the origin; an open side stays open.
    auto shift = [](int32_t c, int32_t by) { return c == INT32_MAX ? c : int32_t(std::max<int64_t>(0, int64_t(c) - by)); };
    v.clip_x0 = shift(std::max(0, clip_x0), x0);
    v.clip_y0 = shift(std::max(0, clip_y0), y0);
    v.clip_x1 = shift(clip_x1, x0);
    v.clip_y1 = shift(clip_y1, y0);
    return v;
}

void PixmapView::fill(uint32_t value) const {
    const base::RectI c = clip_rect();
    for (int32_t y = c.y; y < c.bottom(); ++y) std::fill_n(row(y) + c.x, c.width, value);
}

namespace {

// One block when the rows have no gaps: the C library's copy picks the fastest way for
// the size and the machine's caches (streaming stores for blocks larger than them).
void copy_pixels(uint32_t* dst, const uint32_t* src, size_t n) { std::memcpy(dst, src, n * 4); }

}  // namespace

void PixmapView::copy_from(const ConstPixmapView& src) const {
    if (src.empty()) return;
    const base::RectI c = clip_rect();
    const int32_t x0 = c.x, y0 = c.y;
    const int32_t x1 = std::min(c.right(), src.width), y1 = std::min(c.bottom(), src.height);
    if (x1 <= x0 || y1 <= y0) return;
    const int32_t w = x1 - x0;
    // Whole rows without gaps between them are one block.
    if (x0 == 0 && w == width && w == src.width && stride == width && src.stride == src.width) {
        copy_pixels(row(y0), src.row(y0), size_t(w) * size_t(y1 - y0));
        return;
    }
    for (int32_t y = y0; y < y1; ++y) copy_pixels(row(y) + x0, src.row(y) + x0, size_t(w));
}

Pixmap::Pixmap(int32_t width, int32_t height) { resize(width, height); }

void Pixmap::resize(int32_t width, int32_t height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        pixels_.assign(size_t(width) * size_t(height), 0);
    } else {
        clear();
    }
}

}  // namespace render
