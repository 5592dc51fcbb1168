#include "render/raster/pixmap.h"

#include <algorithm>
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

void PixmapView::copy_from(const ConstPixmapView& src) const {
    if (empty() || src.empty()) return;
    int32_t w = std::min(width, src.width), h = std::min(height, src.height);
    for (int32_t y = 0; y < h; ++y) std::memcpy(row(y), src.row(y), size_t(w) * 4);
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
