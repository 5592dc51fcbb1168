#pragma once
// Source-over compositing of premultiplied BGRA spans: an SSE2 path for x86-64 and a
// scalar path that defines the exact result (both round every division by 255).

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render::blend {

// x / 255 rounded to nearest, for x in 0 .. 255·255 + 127.
constexpr uint32_t div255(uint32_t x) {
    uint32_t t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// Every channel of a premultiplied pixel scaled by k / 255.
constexpr uint32_t scale_pixel(uint32_t p, uint32_t k) {
    return div255((p & 0xFF) * k) | (div255(((p >> 8) & 0xFF) * k) << 8) |
           (div255(((p >> 16) & 0xFF) * k) << 16) | (div255((p >> 24) * k) << 24);
}

// s over d, both premultiplied.
constexpr uint32_t over(uint32_t s, uint32_t d) {
    uint32_t ia = 255 - (s >> 24);
    return s + (div255((d & 0xFF) * ia) | (div255(((d >> 8) & 0xFF) * ia) << 8) |
                (div255(((d >> 16) & 0xFF) * ia) << 16) | (div255((d >> 24) * ia) << 24));
}

// s over d for one pixel, with the result of over() in fewer instructions where the
// processor has 16-bit lanes.
inline uint32_t over_pixel(uint32_t s, uint32_t d) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i dv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(d)), zero);
    const __m128i ia = _mm_set1_epi16(short(255 - (s >> 24)));
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(dv, ia), _mm_set1_epi16(128));
    const __m128i q = _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    return uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(s)), _mm_packus_epi16(q, zero))));
#else
    return over(s, d);
#endif
}

// dst[i] = s over dst[i] for n pixels (s already scaled by its coverage).
void solid_span(uint32_t* dst, int n, uint32_t s);
void solid_span_scalar(uint32_t* dst, int n, uint32_t s);

// dst[i] = (src[i] scaled by opacity / 255) over dst[i].
void pixmap_span(uint32_t* dst, const uint32_t* src, int n, uint32_t opacity);
void pixmap_span_scalar(uint32_t* dst, const uint32_t* src, int n, uint32_t opacity);

}  // namespace render::blend
