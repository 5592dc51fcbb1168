/*
 * Tests TextRenderer from the blend of each pixel up to whole lines and blocks of text. The
 * integer glyph blend is checked against plain_blend, and drawn pixels against an independent
 * stb_truetype rasterisation. Other tests cover the glyph cache, keyed by quarter pixels and
 * trimmed to a byte budget by dropping the least recently used glyph, and the shadow and line
 * splitting of draw_text. They also cover UTF-8 decoding, clipping to a sub-view, behaviour
 * without a font and which font file is chosen. Most tests share one renderer loaded once. Tests
 * that count cached glyphs build their own, because the shared cache depends on which tests ran
 * before.
 */
#include "render/text/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stb_truetype.h>

#include "support/test_support.h"

namespace {

using base::Rgba;
using render::Pixmap;
using render::TextRenderer;

// Reads the whole file as raw bytes.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path arial_path() { return std::filesystem::path(testing_support::font_dir()) / "arial.ttf"; }

// The static is loaded on the first call and then shared. Its cache contents depend on test order,
// so no test counts glyphs on it.
const TextRenderer& font() {
    static TextRenderer r = TextRenderer::load_from_folder(testing_support::font_dir());
    return r;
}

Pixmap filled(int w, int h, uint32_t value) {
    Pixmap p(w, h);
    p.fill(value);
    return p;
}

// Pixmaps of different sizes never count as equal.
bool same_pixels(const Pixmap& a, const Pixmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

// Any non-zero packed value counts as set. The no-font test relies on a new Pixmap being all zero.
bool any_pixel_set(const Pixmap& p) {
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
                if (p.at(x, y) != 0) return true;
    return false;
}

TEST(TextFont, LoadsTheTestFont) { ASSERT_TRUE(font().has_font()) << testing_support::font_dir(); }

// The blend written out channel by channel, as the oracle of the packed version.
uint32_t plain_blend(uint32_t dst, uint8_t c, Rgba colour) {
    // v is alpha times coverage, from 0 to 65025.
    uint32_t v = uint32_t(colour.a) * c;
    // v of 127 or less rounds k to 0, so the pixel is returned untouched.
    if (v <= 127) return dst;
    // k is v/255 rounded to nearest. For example, alpha 255 with coverage 1 gives (255 + 127) /
    // 255 = 1.
    uint32_t k = (v + 127) / 255;
    // New alpha = k plus the old alpha scaled by (255 - k), with rounding.
    uint32_t a = k + (render::pixel_a(dst) * (255 - k) + 127) / 255;
    // The source and destination terms are each rounded separately. The min keeps a channel no
    // higher than the new alpha even when dst is not premultiplied.
    auto ch = [&](uint32_t s, uint32_t d) { return uint8_t(std::min(a, (s * k + 127) / 255 + (d * (255 - k) + 127) / 255)); };
    // make_pixel takes blue, green, red, then alpha.
    return render::make_pixel(ch(colour.b, render::pixel_b(dst)), ch(colour.g, render::pixel_g(dst)),
                              ch(colour.r, render::pixel_r(dst)), uint8_t(a));
}

// Hand-computed pixels for the integer blend.
TEST(GlyphBlend, HandComputedPixels) {
    using render::blend_glyph_pixel;
    using render::make_pixel;
    struct Case {
        const char* what;
        uint32_t dst;
        uint8_t coverage;
        Rgba colour;
        uint32_t expected;
    };
    const Case cases[] = {
        {"coverage 1 at opaque colour blends with k = 1", 0, 1, base::rgb(255, 255, 255), make_pixel(1, 1, 1, 1)},
        {"coverage 0 never blends", make_pixel(9, 8, 7, 10), 0, base::rgb(255, 0, 0), make_pixel(9, 8, 7, 10)},
        {"a x c = 127 is left alone", make_pixel(9, 8, 7, 10), 1, base::rgb(255, 0, 0, 127), make_pixel(9, 8, 7, 10)},
        {"a x c = 128 blends with k = 1", 0, 1, base::rgb(255, 0, 0, 128), make_pixel(0, 0, 1, 1)},
        // k = (255 * 128 + 127) / 255 = 128; A' = 128 + (100 * 127 + 127) / 255 = 178;
        // B' = 25 + 20, G' = 50 + 30, R' = 100 + 40.
        {"translucent colour over a translucent pixel", make_pixel(40, 60, 80, 100), 255,
         base::rgb(200, 100, 50, 128), make_pixel(45, 80, 140, 178)},
        {"full coverage of an opaque colour replaces the pixel", make_pixel(40, 60, 80, 100), 255,
         base::rgb(1, 2, 3), make_pixel(3, 2, 1, 255)},
        // A pixel that is not validly premultiplied: blue would reach 128 + 127 but is held at A' = 128.
        {"colour channels are limited to the new alpha", make_pixel(255, 0, 0, 0), 128, base::rgb(255, 255, 255),
         make_pixel(128, 128, 128, 128)},
    };
    // Both versions are checked against the hand values, so the oracle is pinned down as well as
    // the packed blend.
    for (const Case& c : cases) {
        EXPECT_EQ(plain_blend(c.dst, c.coverage, c.colour), c.expected) << c.what;
        EXPECT_EQ(blend_glyph_pixel(c.dst, c.coverage, c.colour), c.expected) << c.what;
    }
}

// The packed blend against the plain one for every coverage and colour alpha over pixels
// that stress rounding, lane carries and the alpha limit (including invalid ones, C > A).
TEST(GlyphBlend, PackedMatchesPlainEverywhere) {
    // Some of these pixels have colour above alpha, such as blue 255 with alpha 0, to test the
    // alpha limit.
    const uint32_t dsts[] = {0, 0xFFFFFFFF, 0xFF000000, 0x00FFFFFF, render::make_pixel(255, 0, 255, 0),
                             render::make_pixel(1, 128, 254, 128), render::make_pixel(127, 127, 127, 127),
                             render::make_pixel(200, 10, 90, 201)};
    // These channel values sit on the rounding edges.
    const uint8_t channel[] = {0, 1, 127, 128, 254, 255};
    // 8 pixels × 6 × 6 channel pairs × 86 alphas × 256 coverages gives 6,340,608 comparisons.
    for (uint32_t dst : dsts)
        for (uint8_t r : channel)
            for (uint8_t b : channel)
                for (int a = 0; a < 256; a += 3)
                    for (int c = 0; c < 256; ++c) {
                        // Green is 255 - b, so green and blue always move in opposite directions.
                        Rgba colour = base::rgb(r, uint8_t(255 - b), b, uint8_t(a));
                        // ASSERT stops at the first mismatch rather than reporting millions of
                        // failures.
                        ASSERT_EQ(render::blend_glyph_pixel(dst, uint8_t(c), colour), plain_blend(dst, uint8_t(c), colour))
                            << std::hex << dst << std::dec << " c=" << c << " a=" << a << " r=" << int(r) << " b=" << int(b);
                    }
}

// Every pixel of a drawn glyph matches the placement and blend rule, with the glyph
// rasterised independently at the em size.
TEST(DrawLine, GlyphPixelsFollowPlacementAndBlend) {
    std::string bytes = read_file(arial_path());
    stbtt_fontinfo info;
    // stbtt_InitFont keeps a pointer into the data without copying it, so bytes must outlive info.
    ASSERT_TRUE(stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(bytes.data()), 0));
    const Rgba colour = base::rgb(30, 144, 255, 200);
    const uint32_t background = render::make_pixel(20, 40, 60, 90);
    struct Case {
        const char* text;
        int codepoint;
        float x, baseline, px;
    };
    // Each case has a fractional pen, baseline and size. The second case is U+00C1 written as two
    // UTF-8 bytes.
    const Case cases[] = {{"g", 'g', 5.4f, 30.6f, 22.3f}, {"\xC3\x81", 0xC1, 7.5f, 31.5f, 22.0f}, {"Q", 'Q', 3.49f, 25.2f, 17.0f}};
    for (const Case& c : cases) {
        Pixmap got = filled(48, 48, background);
        font().draw_line(got, c.text, c.x, c.baseline, c.px, colour);

        // The size is rounded to the nearest quarter pixel: 22.3 gives lround(89.2) = 89, which is
        // 22.25.
        float size = std::lround(4 * c.px) / 4.0f;
        float scale = stbtt_ScaleForMappingEmToPixels(&info, size);
        int glyph = stbtt_FindGlyphIndex(&info, c.codepoint);
        // Glyph index 0 is the missing glyph, so each test code point must be in the font.
        ASSERT_NE(glyph, 0);
        int x0, y0, x1, y1;
        // The box is measured from the pen origin, with y growing downward, so y0 is negative
        // above the baseline.
        stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        std::vector<uint8_t> cov(size_t(w * h));
        stbtt_MakeGlyphBitmap(&info, cov.data(), w, h, w, scale, scale, glyph);
        int left = int(std::round(c.x + x0));
        // -y1 + h equals -y0, so top is the baseline plus y0, rounded.
        int top = int(std::round(c.baseline - (-y1 + h)));

        int blended = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // Outside the bitmap the coverage is 0, which leaves the background as it is, so
                // all 48×48 pixels are checked.
                uint8_t cv = (x >= left && x < left + w && y >= top && y < top + h) ? cov[size_t((y - top) * w + x - left)] : 0;
                uint32_t want = plain_blend(background, cv, colour);
                blended += want != background;
                ASSERT_EQ(got.at(x, y), want) << c.text << " at " << x << "," << y;
            }
        // Guards against a glyph that drew nothing and so matched trivially.
        EXPECT_GT(blended, 20) << c.text;
    }
}

TEST(GlyphCache, KeyedByQuarterPixels) {
    struct Case {
        float px;
        int32_t quarters;
    };
    // The key is 4·px rounded to nearest: 12.1 gives 48.4, so 48, and 12.125 gives 48.5, so 49.
    // Tiny, negative, NaN and infinite sizes all map to 0.
    for (Case c : {Case{12.0f, 48}, {12.1f, 48}, {12.2f, 49}, {12.125f, 49}, {0.1f, 0}, {-3.0f, 0}, {NAN, 0}, {INFINITY, 0}})
        EXPECT_EQ(TextRenderer::quarter_pixels(c.px), c.quarters) << c.px;

    // A fresh renderer makes the cache count start at zero.
    TextRenderer r = TextRenderer::load_from_folder(testing_support::font_dir());
    Pixmap p(40, 40);
    r.draw_line(p, "A", 2, 20, 12.0f, base::rgb(0, 0, 0));
    EXPECT_EQ(r.cached_glyph_count(), 1u);
    // 12.1 has the same key as 12.0, so it reuses the glyph and gives the same width.
    r.draw_line(p, "A", 2, 20, 12.1f, base::rgb(0, 0, 0));
    EXPECT_EQ(r.measure_line("A", 12.1f), r.measure_line("A", 12.0f));
    EXPECT_EQ(r.cached_glyph_count(), 1u);
    // 12.2 has key 49, so a second bitmap is made.
    r.draw_line(p, "A", 2, 20, 12.2f, base::rgb(0, 0, 0));
    EXPECT_EQ(r.cached_glyph_count(), 2u);
    EXPECT_GT(r.measure_line("A", 12.2f), r.measure_line("A", 12.0f));

    // Sizes far beyond any monitor still measure in proportion; their glyphs, which would
    // not fit the rasteriser's arithmetic, are skipped instead of drawn.
    EXPECT_NEAR(r.measure_line("Ab", 20000.0f), 1000 * r.measure_line("Ab", 20.0f), 1.0f);
    // These draws only have to return. No pixels are checked.
    r.draw_line(p, "Ab", 0, 30, 20000.0f, base::rgb(0, 0, 0));
    r.draw_text(p, {0, 0}, "Ab", 1e7f, base::rgb(0, 0, 0));
}

// Regression: every quarter-pixel size kept its glyphs for good, so resizing a text by
// dragging (16 to 400 px in half-pixel steps) piled up thousands of bitmaps. The cache
// stays within its budget and what it drops is drawn the same when needed again.
TEST(GlyphCache, ResizingATextStaysWithinTheBudget) {
    TextRenderer r = TextRenderer::load_from_folder(testing_support::font_dir());
    ASSERT_TRUE(r.has_font());
    // The budget is 1 MiB.
    constexpr size_t BUDGET = 1 << 20;
    r.set_glyph_cache_budget(BUDGET);
    Pixmap p(400, 300);
    size_t peak = 0;
    // 369 sizes, each with its own quarter-pixel key, so every pass makes new glyphs.
    for (float px = 16; px <= 200; px += 0.5f) {
        r.draw_line(p, "Ag", 0, 250, px, base::rgb(0, 0, 0));
        // The size is sampled after every draw, so a short overshoot would also be caught.
        peak = std::max(peak, r.cached_glyph_bytes());
    }
    EXPECT_LE(peak, BUDGET);
    // glyphs_rasterised counts every bitmap made, so a total above what is held means some were
    // dropped.
    EXPECT_GT(r.glyphs_rasterised(), r.cached_glyph_count());  // something was dropped
}

TEST(GlyphCache, TheLeastRecentlyUsedGlyphGoesFirst) {
    TextRenderer r = TextRenderer::load_from_folder(testing_support::font_dir());
    ASSERT_TRUE(r.has_font());
    r.set_glyph_cache_budget(256 << 10);
    // Measuring also caches glyphs, which is what glyphs_rasterised counts below.
    r.measure_line("A", 12);
    r.measure_line("W", 100);
    // Large glyphs push the cache past its budget over and over; "A" at 12 px is used
    // after each of them and so is never the oldest.
    for (float px = 120; px < 200; px += 1) {
        // 80 sizes, from 120 to 199.
        r.draw_line(Pixmap(300, 300).view(), "W", 0, 250, px, base::rgb(0, 0, 0));
        const size_t made = r.glyphs_rasterised();
        r.measure_line("A", 12);
        // An unchanged count means "A" at 12 px was still cached.
        EXPECT_EQ(r.glyphs_rasterised(), made) << px;
    }
    // "W" at 100 px was used only at the start: it is gone and made again.
    const size_t made = r.glyphs_rasterised();
    r.measure_line("W", 100);
    // Exactly one new bitmap, so it had been dropped.
    EXPECT_EQ(r.glyphs_rasterised(), made + 1);
}

TEST(GlyphCache, DroppedGlyphsDrawTheSameWhenMadeAgain) {
    TextRenderer warm = TextRenderer::load_from_folder(testing_support::font_dir());
    TextRenderer starved = TextRenderer::load_from_folder(testing_support::font_dir());
    starved.set_glyph_cache_budget(0);  // keeps only the glyph just made
    Pixmap a(300, 60), b(300, 60);
    // Two passes: on the second, warm draws from its cache while starved makes each glyph again.
    for (int i = 0; i < 2; ++i) {
        warm.draw_line(a, "Preço → alvo", 3.25f, 40, 22, base::rgb(200, 30, 30));
        starved.draw_line(b, "Preço → alvo", 3.25f, 40, 22, base::rgb(200, 30, 30));
    }
    EXPECT_EQ(starved.cached_glyph_count(), 1u);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 300; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
}

TEST(DrawLine, FractionalStartRoundsPlacementButNotTheAdvance) {
    const Rgba ink = base::rgb(0, 0, 0);
    const float px = 22.0f;
    // Rounded placement: a start at 10.4 draws as at 10, at 10.6 as at 11.
    for (auto [frac, whole] : {std::pair{10.4f, 10.0f}, {10.6f, 11.0f}}) {
        Pixmap a(60, 40), b(60, 40);
        font().draw_line(a, "H", frac, 30, px, ink);
        font().draw_line(b, "H", whole, 30, px, ink);
        EXPECT_TRUE(same_pixels(a, b)) << frac;
    }
    // Exact advance: each H of a run lands where a lone H drawn at x + i × advance lands.
    // Rounding the advance instead drifts by a pixel within ten glyphs.
    const float adv = font().measure_line("H", px);
    // Without a fractional advance, rounded and exact advances could not be told apart.
    ASSERT_GT(std::fabs(adv - std::round(adv)), 0.05f) << "needs a fractional advance to mean anything";
    EXPECT_FLOAT_EQ(font().measure_line("HHHHHHHHHH", px), 10 * adv);
    Pixmap run(200, 40), singles(200, 40);
    font().draw_line(run, "HHHHHHHHHH", 0.3f, 30, px, ink);
    float pen = 0.3f;
    // The pen gathers the float advance exactly as the run does, glyph by glyph.
    for (int i = 0; i < 10; ++i, pen += adv) font().draw_line(singles, "H", pen, 30, px, ink);
    EXPECT_TRUE(same_pixels(run, singles));
}

TEST(DrawText, ShadowOfHalfTransparentTextHasAlpha75) {
    const Rgba colour = base::rgb(255, 255, 255, 128);
    // At 16 px the offset is 1 and at 20 px it is 1.25, matching px/16.
    const float px = 40.0f;  // shadow offset 2.5: shadow-only columns beside the stem
    Pixmap all(60, 60), text_only(60, 60);
    font().draw_text(all, {10, 0}, "I", px, colour);
    // draw_text takes the top of the text, so its baseline lies px below the origin.
    font().draw_line(text_only, "I", 10, px, px, colour);
    int shadow_max = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (text_only.at(x, y) == 0) shadow_max = std::max<int>(shadow_max, render::pixel_a(all.at(x, y)));
    EXPECT_EQ(shadow_max, 75);

    struct Case {
        uint8_t alpha;
        uint8_t shadow;
    };
    // The shadow alpha is round(150 × alpha / 255): 255 gives 150, 128 gives 75.29, so 75, and 1
    // gives 0.59, so 1.
    for (Case c : {Case{255, 150}, {128, 75}, {1, 1}}) {
        Pixmap got(80, 60), want(80, 60);
        font().draw_text(got, {4, 2}, "Ab", 16, base::rgb(255, 0, 0, c.alpha));
        // The black shadow is drawn first and the text over it. In the other order the shadow
        // would cover the text.
        font().draw_line(want, "Ab", 4 + 1, 2 + 16 + 1, 16, base::rgb(0, 0, 0, c.shadow));
        font().draw_line(want, "Ab", 4, 2 + 16, 16, base::rgb(255, 0, 0, c.alpha));
        EXPECT_TRUE(same_pixels(got, want)) << int(c.alpha);
    }
}

TEST(DrawText, LinesSplitAtLineFeedsIncludingEmptyOnes) {
    // d is px/16, the shadow offset.
    const float px = 20.0f, d = 1.25f;
    const Rgba colour = base::rgb(10, 200, 30);
    const base::Point o{3.5f, 2.25f};
    // The empty second line still takes its place; the trailing line feed adds an empty line.
    Pixmap got(140, 120), want(140, 120);
    // The trailing line feed adds an empty fourth line, which draws nothing.
    font().draw_text(got, o, "M\xC3\xA9" "dia\n\n\xC3\x8Dm\xC3\xA3\n", px, colour);
    const char* lines[] = {"M\xC3\xA9" "dia", "", "\xC3\x8Dm\xC3\xA3"};
    for (int i = 0; i < 3; ++i) {
        // Lines are 1.3·px apart, 26 px at 20 px, and the first baseline lies px below the origin.
        float baseline = o.y + px + float(i) * 1.3f * px;
        font().draw_line(want, lines[i], o.x + d, baseline + d, px, base::rgb(0, 0, 0, 150));
        font().draw_line(want, lines[i], o.x, baseline, px, colour);
    }
    EXPECT_TRUE(same_pixels(got, want));
    // The width is that of the widest line, here "Média", which is wider than "ab".
    EXPECT_FLOAT_EQ(font().measure_text_width("ab\nM\xC3\xA9" "dia\n", px), font().measure_line("M\xC3\xA9" "dia", px));
    // Text made only of empty lines measures zero.
    EXPECT_EQ(font().measure_text_width("\n\n", px), 0.0f);
}

TEST(DrawLine, MultiByteTextIsDecodedAsCodePoints) {
    const float px = 22.0f;
    // Each code point is one glyph: "é" advances like "e" in this font, and "Média" is the
    // sum of its five letters (a byte-wise reading would add missing glyphs).
    EXPECT_FLOAT_EQ(font().measure_line("\xC3\xA9", px), font().measure_line("e", px));
    EXPECT_FLOAT_EQ(font().measure_line("M\xC3\xA9" "dia", px), font().measure_line("Mdia", px) + font().measure_line("e", px));
    EXPECT_FLOAT_EQ(font().measure_line("\xC3\x8Dm\xC3\xA3", px),
                    font().measure_line("I", px) + font().measure_line("m", px) + font().measure_line("a", px));

    // "→" is in the font, so it draws something other than the missing-glyph shape, which
    // two unmapped private-use code points share.
    Pixmap arrow(40, 40), missing1(40, 40), missing2(40, 40);
    // U+2192, the arrow. The next two lines use U+E000 and U+E001.
    font().draw_line(arrow, "\xE2\x86\x92", 4, 30, px, base::rgb(0, 0, 0));
    font().draw_line(missing1, "\xEE\x80\x80", 4, 30, px, base::rgb(0, 0, 0));
    font().draw_line(missing2, "\xEE\x80\x81", 4, 30, px, base::rgb(0, 0, 0));
    EXPECT_TRUE(any_pixel_set(arrow));
    EXPECT_TRUE(any_pixel_set(missing1)) << "a missing code point draws the font's missing-glyph shape";
    EXPECT_TRUE(same_pixels(missing1, missing2));
    EXPECT_FALSE(same_pixels(arrow, missing1));
}

TEST(DrawLine, ClipsToTheTargetAndItsSubView) {
    const Rgba ink = base::rgb(0, 0, 0);
    const uint32_t outside = render::make_pixel(1, 2, 3, 4);
    Pixmap p = filled(50, 30, outside);
    // The rect is x, y, width, height, as the check below shows: x from 10 to 29 and y from 5 to
    // 19.
    render::PixmapView inner = p.view().sub_view({10, 5, 20, 15});
    // Clearing the sub-view to zero lets drawn pixels be counted inside it.
    inner.clear();
    // Glyphs straddling every edge of the sub-view, and pens far off the target.
    for (float x : {-8.0f, 15.0f}) font().draw_line(inner, "Wg", x, 12, 22, ink);
    // Baseline 2 puts the top of "W" above the sub-view.
    font().draw_line(inner, "W", 2, 2, 22, ink);
    // Huge and NaN positions must draw nothing outside the sub-view.
    font().draw_line(inner, "W", 1e30f, 10, 22, ink);
    font().draw_line(inner, "W", -1e30f, 10, 22, ink);
    font().draw_line(inner, "W", 2, NAN, 22, ink);
    int touched_inside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            bool in = x >= 10 && x < 30 && y >= 5 && y < 20;
            if (!in) ASSERT_EQ(p.at(x, y), outside) << x << "," << y;
            else touched_inside += p.at(x, y) != 0;
        }
    EXPECT_GT(touched_inside, 10);
}

TEST(TextWithoutFont, MeasuresZeroAndDrawsNothing) {
    std::string arial = read_file(arial_path());
    // Each of these fails to give a font: none at all, empty bytes, bytes that are not a font, a
    // truncated font, an empty folder path and a folder with no fonts.
    const TextRenderer none[] = {TextRenderer(), TextRenderer::from_font_bytes(""), TextRenderer::from_font_bytes("not a font at all"),
                                 TextRenderer::from_font_bytes(arial.substr(0, 2000)),
                                 TextRenderer::load_from_folder(""),
                                 TextRenderer::load_from_folder(testing_support::temp_dir("nofonts"))};
    for (const TextRenderer& r : none) {
        EXPECT_FALSE(r.has_font());
        EXPECT_EQ(r.measure_line("Lousaviva", 22), 0.0f);
        EXPECT_EQ(r.measure_text_width("a\nb", 22), 0.0f);
        Pixmap p(50, 50);
        r.draw_line(p, "Lousaviva", 0, 30, 22, base::rgb(0, 0, 0));
        r.draw_text(p, {0, 0}, "Lousaviva", 22, base::rgb(0, 0, 0));
        // Every entry point, centred drawing included, must leave the pixmap blank.
        r.draw_line_centred(p, "x", {25, 25}, 22, base::rgb(0, 0, 0));
        EXPECT_FALSE(any_pixel_set(p));
    }
}

TEST(FontLoading, TriesSegoeFirstThenArial) {
    namespace fs = std::filesystem;
    const std::string arial = read_file(arial_path());
    const fs::path mono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
    if (!fs::exists(mono)) GTEST_SKIP() << "needs a second font";
    const std::string other = read_file(mono);
    // The width of "iii" in Arial, from the shared renderer. A different width shows that another
    // font was chosen.
    const float arial_width = font().measure_line("iii", 20);

    fs::path both = testing_support::temp_dir("both");
    std::ofstream(both / "segoeui.ttf", std::ios::binary) << other;
    std::ofstream(both / "arial.ttf", std::ios::binary) << arial;
    TextRenderer r = TextRenderer::load_from_folder(both.string());
    ASSERT_TRUE(r.has_font());
    EXPECT_NE(r.measure_line("iii", 20), arial_width) << "segoeui.ttf wins when it parses";

    // A damaged segoeui.ttf is passed over for arial.ttf.
    fs::path broken = testing_support::temp_dir("broken");
    // Keeping only the first third of the file makes it fail to parse.
    std::ofstream(broken / "segoeui.ttf", std::ios::binary) << other.substr(0, other.size() / 3);
    std::ofstream(broken / "arial.ttf", std::ios::binary) << arial;
    // A folder path that ends with a slash is also accepted.
    TextRenderer fallback = TextRenderer::load_from_folder(broken.string() + "/");
    ASSERT_TRUE(fallback.has_font());
    EXPECT_EQ(fallback.measure_line("iii", 20), arial_width);
}

TEST(FontLoading, WindowsFontsFolder) {
    struct Case {
        const char* windir;
        const char* folder;
    };
    // A missing or empty windir falls back to C:\Windows\Fonts. A trailing backslash is not
    // doubled.
    for (Case c : {Case{nullptr, "C:\\Windows\\Fonts"}, {"", "C:\\Windows\\Fonts"}, {"D:\\WINNT", "D:\\WINNT\\Fonts"},
                   {"D:\\WINNT\\", "D:\\WINNT\\Fonts"}})
        EXPECT_EQ(render::windows_fonts_folder(c.windir), c.folder) << (c.windir ? c.windir : "(missing)");
}

TEST(DrawLine, CentredLineSitsOnItsMeasuredMiddle) {
    const float px = 13.0f;
    const Rgba ink = base::rgb(236, 233, 232);
    Pixmap got(100, 40), want(100, 40);
    font().draw_line_centred(got, "Modelo", {50.5f, 20}, px, ink);
    // Centred means the pen is half the measured width left of the point and the baseline is
    // 0.36·px below it: 20 + 4.68 at 13 px.
    font().draw_line(want, "Modelo", 50.5f - font().measure_line("Modelo", px) / 2, 20 + 0.36f * px, px, ink);
    EXPECT_TRUE(same_pixels(got, want));
    Pixmap boxed(100, 40);
    // The box is at y 10 with height 20, so its middle, 20, matches the centre point above.
    font().draw_line_centred_v(boxed, "Modelo", 50.5f - font().measure_line("Modelo", px) / 2, {0, 10, 100, 20}, px, ink);
    EXPECT_TRUE(same_pixels(boxed, want));
}

}  // namespace
