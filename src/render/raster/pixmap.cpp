#include "render/raster/pixmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Copies with stores that bypass the cache: a whole frame is larger than the caches,
// and skipping the read of each destination line before it is written saves a third
// of the memory traffic.
void stream_copy(uint32_t* dst, const uint32_t* src, size_t n) {
    size_t i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
    for (; i + 16 <= n; i += 16) {
        const __m128i* s = reinterpret_cast<const __m128i*>(src + i);
        __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2), d = _mm_loadu_si128(s + 3);
        __m128i* o = reinterpret_cast<__m128i*>(dst + i);
        _mm_stream_si128(o, a);
        _mm_stream_si128(o + 1, b);
        _mm_stream_si128(o + 2, c);
        _mm_stream_si128(o + 3, d);
    }
    for (; i < n; ++i) dst[i] = src[i];
    _mm_sfence();
}
#endif

// Below this many bytes a copy stays in the cache, where the next drawing wants it.
constexpr size_t STREAM_COPY_BYTES = size_t(1) << 20;

void copy_pixels(uint32_t* dst, const uint32_t* src, size_t n) {
#if defined(__SSE2__)
    if (n * 4 >= STREAM_COPY_BYTES) {
        stream_copy(dst, src, n);
        return;
    }
#endif
    std::memcpy(dst, src, n * 4);
}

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
