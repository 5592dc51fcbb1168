#include "render/raster/pixmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace render {

PixmapView PixmapView::sub_view(base::RectI r) const {
    int32_t x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int32_t x1 = std::min(width, r.x + std::max(0, r.width));
    int32_t y1 = std::min(height, r.y + std::max(0, r.height));
    if (empty() || x1 <= x0 || y1 <= y0) return {};
    return {pixels + ptrdiff_t(y0) * stride + x0, x1 - x0, y1 - y0, stride};
}

void PixmapView::fill(uint32_t value) const {
    if (empty()) return;
    for (int32_t y = 0; y < height; ++y) std::fill_n(row(y), width, value);
}

namespace {

// One block when the rows have no gaps: the C library's copy picks the fastest way for
// the size and the machine's caches (streaming stores for blocks larger than them).
void copy_pixels(uint32_t* dst, const uint32_t* src, size_t n) { std::memcpy(dst, src, n * 4); }

}  // namespace

void PixmapView::copy_from(const ConstPixmapView& src) const {
    if (empty() || src.empty()) return;
    int32_t w = std::min(width, src.width), h = std::min(height, src.height);
    // Rows without gaps between them are one block.
    if (w == width && w == src.width && stride == width && src.stride == src.width) {
        copy_pixels(row(0), src.row(0), size_t(w) * size_t(h));
        return;
    }
    for (int32_t y = 0; y < h; ++y) copy_pixels(row(y), src.row(y), size_t(w));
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
