// Compositing arithmetic: correct rounding and the SSE2 spans against the scalar ones.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/raster/blend.h"

using namespace render::blend;

TEST(Blend, DivisionBy255RoundsToNearest) {
    for (uint32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(div255(x), (x * 2 + 255) / 510) << x;
}

TEST(Blend, OverKeepsOpaqueAndTransparentExact) {
    EXPECT_EQ(over(0xFF102030u, 0xFFFFFFFFu), 0xFF102030u);
    EXPECT_EQ(over(0u, 0x80402010u), 0x80402010u);
    // Half-transparent white over opaque black: 128 + 0.
    EXPECT_EQ(over(0x80808080u, 0xFF000000u), 0xFF808080u);
    // Never overflows: the most a channel can reach is 255.
    EXPECT_EQ(over(0x01010101u, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

// The SSE2 paths must match the scalar ones on every length, alignment and value.
TEST(Blend, VectorSpansMatchScalar) {
    std::mt19937 rng(7);
    auto premultiplied = [&] {
        uint32_t a = rng() % 256;
        if (rng() % 4 == 0) a = rng() % 2 ? 255 : 0;
        auto ch = [&] { return a ? uint32_t(rng() % (a + 1)) : 0u; };
        return ch() | (ch() << 8) | (ch() << 16) | (a << 24);
    };
    for (int n : {0, 1, 3, 4, 5, 7, 8, 17, 64, 67}) {
        for (int offset : {0, 1, 3}) {
            std::vector<uint32_t> base(size_t(n + offset)), src(size_t(n + offset));
            for (auto& p : base) p = premultiplied();
            for (auto& p : src) p = premultiplied();
            for (uint32_t k : {0u, 1u, 77u, 128u, 254u, 255u}) {
                auto a = base, b = base;
                pixmap_span(a.data() + offset, src.data() + offset, n, k);
                pixmap_span_scalar(b.data() + offset, src.data() + offset, n, k);
                ASSERT_EQ(a, b) << n << " " << offset << " " << k;
                uint32_t s = premultiplied();
                a = base;
                b = base;
                solid_span(a.data() + offset, n, s);
                solid_span_scalar(b.data() + offset, n, s);
                ASSERT_EQ(a, b) << n << " " << offset;
                // Against the definition, pixel by pixel.
                for (int i = 0; i < n; ++i) ASSERT_EQ(a[size_t(offset + i)], over(s, base[size_t(offset + i)]));
            }
        }
    }
}
