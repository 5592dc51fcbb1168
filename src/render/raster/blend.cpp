/*
 * Composites premultiplied 32-bit pixels, with alpha in the top byte, onto a destination row.
 * There are two kinds of span: one colour over n pixels, and a source row at a given opacity. The
 * scalar versions handle each pixel with over(). SSE2 builds blend four pixels per step by
 * unpacking bytes into 16-bit lanes, multiplying, dividing by 255 and packing again. Any remainder
 * shorter than a step goes to the scalar path. Builds without SSE2 forward directly to the scalar
 * functions.
 */
#include "render/raster/blend.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render::blend {

void solid_span_scalar(uint32_t* dst, int n, uint32_t s) {
    // An opaque colour replaces the destination outright. An all-zero premultiplied colour is
    // fully transparent and leaves it unchanged.
    if ((s >> 24) == 255) {
        std::fill_n(dst, n, s);
        return;
    }
    if (s == 0) return;
    for (int i = 0; i < n; ++i) dst[i] = over(s, dst[i]);
}

void pixmap_span_scalar(uint32_t* dst, const uint32_t* src, int n, uint32_t opacity) {
    if (opacity == 0) return;
    for (int i = 0; i < n; ++i) {
        // Below full opacity, the source pixel is scaled by the opacity before it is composited.
        uint32_t s = opacity == 255 ? src[i] : scale_pixel(src[i], opacity);
        dst[i] = over(s, dst[i]);
    }
}

#if defined(__SSE2__)

namespace {

// (x + 128)·257 >> 16 is x / 255 rounded, for every 16-bit lane.
inline __m128i div255_epu16(__m128i x) {
    // The sum stays within 16 bits, since 255·255 + 128 = 65153. Example: x = 65025 gives
    // 65153·257 >> 16 = 255.
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Alpha of each of the two pixels in a register of eight 16-bit channels, in all four lanes.
inline __m128i alpha_epu16(__m128i x) {
    // After unpacking, the alpha byte lands in 16-bit lane 3 of each four-lane pixel. Shuffle
    // index 3 copies it into all four lanes of both pixels.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Four pixels of d scaled by 255 − alpha of the matching pixels of s (16-bit lanes).
inline __m128i over4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    dlo = div255_epu16(_mm_mullo_epi16(dlo, _mm_sub_epi16(full, alpha_epu16(slo))));
    dhi = div255_epu16(_mm_mullo_epi16(dhi, _mm_sub_epi16(full, alpha_epu16(shi))));
    // Saturating add of s + d·(255 − αs)/255 gives premultiplied source-over for all four pixels.
    return _mm_adds_epu8(s, _mm_packus_epi16(dlo, dhi));
}

// Multiplies every channel, alpha included, by k16/255 with rounding.
inline __m128i scale4(__m128i s, __m128i k16) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = div255_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), k16));
    __m128i hi = div255_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), k16));
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

// A plain store of one value: opaque colours at full coverage need nothing else.
inline void fill_span(uint32_t* dst, int n, uint32_t s) {
    int i = 0;
    if (n >= 8) {
        const __m128i v = _mm_set1_epi32(int(s));
        // Up to the first 16-byte boundary, then aligned stores.
        for (; (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = s;
        for (; i + 8 <= n; i += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 4), v);
        }
        // Writes one more aligned group of four if it fits. Fewer than four pixels are left for
        // the scalar loop.
        if (i + 4 <= n) {
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
            i += 4;
        }
    }
    for (; i < n; ++i) dst[i] = s;
}

void solid_span(uint32_t* dst, int n, uint32_t s) {
    if ((s >> 24) == 255) {
        fill_span(dst, n, s);
        return;
    }
    if (s == 0) return;
    int i = 0;
    if (n >= 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i s4 = _mm_set1_epi32(int(s));
        // The destination factor 255 − source alpha is the same for every pixel, so it is computed
        // once.
        const __m128i ia = _mm_set1_epi16(short(255 - (s >> 24)));
        for (; i + 4 <= n; i += 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            __m128i lo = div255_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia));
            __m128i hi = div255_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia));
            // The constant colour is added with saturation to the scaled destination.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s4, _mm_packus_epi16(lo, hi)));
        }
    }
    for (; i < n; ++i) dst[i] = over(s, dst[i]);
}

void pixmap_span(uint32_t* dst, const uint32_t* src, int n, uint32_t opacity) {
    if (opacity == 0) return;
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_mask = _mm_set1_epi32(int(0xFF000000u));
    const __m128i k16 = _mm_set1_epi16(short(opacity));
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Fully transparent sources leave the destination as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
        if (opacity == 255) {
            // At full opacity, a group whose four alphas are all 255 is copied without blending.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha_mask), alpha_mask)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
                continue;
            }
        } else {
            // Below full opacity, all four pixels are scaled before they are composited.
            s = scale4(s, k16);
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(s, d));
    }
    // The final one to three pixels use the scalar path with the same opacity.
    if (i < n) pixmap_span_scalar(dst + i, src + i, n - i, opacity);
}

#else

// Without SSE2, both entry points are the scalar versions.
void solid_span(uint32_t* dst, int n, uint32_t s) { solid_span_scalar(dst, n, s); }
void pixmap_span(uint32_t* dst, const uint32_t* src, int n, uint32_t opacity) {
    pixmap_span_scalar(dst, src, n, opacity);
}

#endif

}  // namespace render::blend
