// The icon painter: grid mapping, strokes landing where the grid says, level tables,
// fixed colours and masks, mirrored icons, and every icon staying inside its rectangle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "render/raster/pixmap.h"
#include "ui/icons.h"

namespace {

using ui::IconSpec;

constexpr base::Rgba LIGHT = base::Rgba::from_packed(0xFFECE9E8);

// An icon by its stored number, so these tests also hold the numbering fixed.
struct IconById {
    uint8_t id = 0;
    uint8_t variant = 0;
    uint8_t variant2 = 0;
    uint64_t level = 0;
};

render::Pixmap draw(const IconById& icon, base::RectF rect, base::Rgba colour = LIGHT, int32_t w = 64,
                    int32_t h = 64) {
    render::Pixmap pm(w, h);
    ui::paint_icon(pm, IconSpec{ui::IconId(icon.id), icon.variant, icon.variant2, icon.level}, rect, colour);
    return pm;
}

uint8_t alpha(const render::Pixmap& pm, int32_t x, int32_t y) { return render::pixel_a(pm.at(x, y)); }

bool same(const render::Pixmap& a, const render::Pixmap& b) {
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

TEST(IconGrid, LargestCentredSquareOf24Units) {
    struct Case {
        base::RectF rect;
        float x, y, unit;
    };
    const Case cases[] = {
        {{0, 0, 30, 30}, 0, 0, 1.25f},
        {{7, 9, 18, 18}, 7, 9, 0.75f},     // the toolbar's icon area at 96 dpi
        {{0, 0, 40, 20}, 10, 0, 20.0f / 24},  // wide: centred horizontally
        {{5, 5, 20, 44}, 5, 17, 20.0f / 24},  // tall: centred vertically
    };
    for (const Case& c : cases) {
        ui::IconGrid g = ui::icon_grid(c.rect);
        EXPECT_FLOAT_EQ(g.x, c.x);
        EXPECT_FLOAT_EQ(g.y, c.y);
        EXPECT_FLOAT_EQ(g.unit, c.unit);
    }
}

TEST(IconPaint, StrokeLandsWhereTheGridSays) {
    // The minus sign: line (6,12)–(18,12), width 2 units, round caps. At 2 px a unit in a
    // 48 px square at (8, 8) it covers y 30..34 and x 18..42 (caps reaching 2 px further).
    render::Pixmap pm = draw({45, 0, 0, 0}, {8, 8, 48, 48});
    EXPECT_EQ(alpha(pm, 32, 31), 255);
    EXPECT_EQ(alpha(pm, 32, 32), 255);
    EXPECT_EQ(alpha(pm, 21, 32), 255);
    EXPECT_EQ(alpha(pm, 42, 31), 255);
    EXPECT_EQ(alpha(pm, 32, 29), 0);
    EXPECT_EQ(alpha(pm, 32, 35), 0);
    EXPECT_EQ(alpha(pm, 15, 31), 0);
    EXPECT_EQ(alpha(pm, 47, 31), 0);
    EXPECT_EQ(pm.at(32, 31), render::premultiply(LIGHT));

    // A 40 × 20 rectangle draws a 20 × 20 icon centred across: the line spans x 15..25
    // (plus caps) at y 9.17..10.83 — nothing near the rectangle's left and right ends.
    render::Pixmap wide = draw({45, 0, 0, 0}, {0, 0, 40, 20});
    EXPECT_GT(alpha(wide, 20, 9), 128);
    EXPECT_GT(alpha(wide, 15, 9), 100);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 28, 29, 30, 35, 39})
            EXPECT_EQ(alpha(wide, x, y), 0) << x << "," << y;
}

TEST(IconPaint, LevelAboveTheTableUsesItsLastEntry) {
    const base::RectF r{4, 4, 48, 48};
    for (uint8_t id : {23, 34, 46, 47}) {
        render::Pixmap top = draw({id, 0, 0, 3}, r);
        render::Pixmap below = draw({id, 0, 0, 2}, r);
        SCOPED_TRACE("icon " + std::to_string(id));
        EXPECT_TRUE(same(top, draw({id, 0, 0, 9}, r)));
        EXPECT_TRUE(same(top, draw({id, 0, 0, std::numeric_limits<uint64_t>::max()}, r)));
        EXPECT_FALSE(same(top, below));
    }
    // Width index 9 is the 3.9-unit stroke: 7.8 px at 2 px a unit. Through the curve's middle
    // (12, 12) its direction is (1.75, 7), so a horizontal cut is the width × 1.031.
    render::Pixmap thick = draw({23, 0, 0, 9}, r);
    render::Pixmap thin = draw({23, 0, 0, 0}, r);
    auto run = [](const render::Pixmap& pm) {
        int sum = 0;
        for (int32_t x = 0; x < pm.width(); ++x) sum += render::pixel_a(pm.at(x, 28));
        return sum / 255.0;
    };
    EXPECT_NEAR(run(thick), 3.9 * 2 * 1.031, 0.6);
    EXPECT_NEAR(run(thin), 1.4 * 2 * 1.031, 0.6);

    // The candle-width icon caps its half-width at 8 units.
    render::Pixmap widest = draw({27, 0, 0, std::numeric_limits<uint64_t>::max()}, r);
    EXPECT_TRUE(same(widest, draw({27, 0, 0, 8}, r)));
    EXPECT_EQ(alpha(widest, 13, 28), 255);  // x 4..20 units → 12..44 px
}

TEST(IconPaint, MagnetTipsContrastWithTheIconColour) {
    EXPECT_EQ(ui::magnet_tip_colour(LIGHT), base::Rgba::from_packed(0xFF111111));
    EXPECT_EQ(ui::magnet_tip_colour({20, 20, 20, 255}), base::Rgba::from_packed(0xFFFFFFFF));
    EXPECT_EQ(ui::magnet_tip_colour({160, 160, 160, 255}), base::Rgba::from_packed(0xFFFFFFFF));  // not above
    EXPECT_EQ(ui::magnet_tip_colour({161, 161, 161, 255}), base::Rgba::from_packed(0xFF111111));
    EXPECT_EQ(ui::magnet_tip_colour({0, 255, 0, 255}), base::Rgba::from_packed(0xFFFFFFFF));  // luma 149.7

    // Tip rr(3.8, 3, 5.4, 3.4): its middle at 2 px a unit is (13, 9.4) in a square at 0.
    render::Pixmap light = draw({12, 0, 0, 0}, {0, 0, 48, 48});
    render::Pixmap dark = draw({12, 0, 0, 0}, {0, 0, 48, 48}, {30, 30, 60, 255});
    EXPECT_EQ(light.at(12, 9), render::premultiply(base::Rgba::from_packed(0xFF111111)));
    EXPECT_EQ(dark.at(12, 9), render::premultiply(base::Rgba::from_packed(0xFFFFFFFF)));
    // The body below the tips is the icon colour.
    EXPECT_EQ(light.at(12, 20), render::premultiply(LIGHT));
}

// Regression: the magnet's body began at y 4 with round caps, so each end reached 1.8
// units above it (to 2.2) while the tips start at 3: a light sliver showed above each tip.
TEST(IconPaint, MagnetBodyEndsUnderItsTips) {
    render::Pixmap pm = draw({12, 0, 0, 0}, {0, 0, 48, 48}, LIGHT, 48, 48);
    // At 2 px a unit the tips start at row 6; nothing of the icon lies above them.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 48; ++x) EXPECT_EQ(alpha(pm, x, y), 0) << x << "," << y;
}

// Each icon's shapes where its design puts them: points on its strokes and fills are
// covered and points clear of them are not, so an icon drawn upside down, mirrored or
// shifted is caught. Points are in grid units; at 48 px a unit is 2 pixels.
TEST(IconPaint, ShapesLieWhereTheDesignPutsThem) {
    struct P {
        float x, y;
    };
    struct Case {
        const char* what;
        IconById icon;
        std::vector<P> on, off;
    };
    const Case cases[] = {
        {"pointer: tip at the top left", {0, 0, 0, 0}, {{6.5f, 10}, {16, 14.2f}}, {{3, 20}, {18, 5}, {9, 12}}},
        {"move arrows", {1, 0, 0, 0}, {{12, 5}, {12, 19}, {5, 12}, {19, 12}}, {{6, 6}, {18, 18}}},
        {"pencil: point at the bottom left", {2, 0, 0, 0}, {{10.25f, 9.75f}, {14.25f, 13.75f}}, {{5, 5}, {19, 19}}},
        {"laser: dot and two rings", {3, 0, 0, 0}, {{12, 12}, {18, 12}, {12, 2.5f}}, {{12, 15.6f}, {2, 2}}},
        {"eraser: line underneath", {4, 0, 0, 0}, {{8.2f, 10.2f}, {16, 20.4f}}, {{4, 4}, {20, 4}, {4, 20}}},
        {"undo: head on the left", {5, 0, 0, 0}, {{6.5f, 7}, {20, 14.5f}, {11, 20}}, {{19, 5}, {4, 19}}},
        {"redo: head on the right", {6, 0, 0, 0}, {{17.5f, 7}, {4, 14.5f}, {13, 20}}, {{5, 5}, {20, 19}}},
        {"trash: handle on top", {7, 0, 0, 0}, {{12, 4}, {12, 20.5f}, {10, 13.5f}}, {{3, 20}, {12, 1.5f}, {12, 13.5f}}},
        {"cross", {8, 0, 0, 0}, {{9, 9}, {15, 9}, {12, 12}}, {{12, 7}, {12, 17}}},
        {"text: bar on top", {9, 0, 0, 0}, {{6, 5}, {12, 12}, {14, 20}}, {{6, 19}, {17, 12}}},
        {"candles: filled middle", {10, 0, 0, 0}, {{12, 13}, {6, 15}, {18, 5}}, {{6, 9.5f}, {12, 4}}},
        {"stamp: handle up, base down", {11, 0, 0, 0}, {{12, 3.3f}, {12, 20.5f}, {4, 15}}, {{12, 6.5f}, {12, 15.25f}}},
        {"magnet: open at the top", {12, 0, 0, 0}, {{6.5f, 9}, {12, 17.75f}, {6.5f, 4.7f}}, {{12, 8}, {12, 21.5f}}},
        {"template", {13, 0, 0, 0}, {{3.5f, 6}, {20.5f, 18}, {12, 12}}, {{7, 7}}},
        {"region plus", {14, 0, 0, 0}, {{3.5f, 6}, {12, 9}, {9, 12}}, {{9, 9}}},
        {"board: shaded lower right", {15, 0, 0, 0}, {{12, 4.5f}, {17, 16}}, {{7, 8}}},
        {"information: dot above the stem", {17, 0, 0, 0}, {{12, 3}, {12, 7.6f}, {12, 14.5f}}, {{12, 18.6f}}},
        {"save: arrow points down into the tray", {18, 0, 0, 0}, {{12, 5}, {9.75f, 12.25f}, {12, 20}, {4, 17}},
         {{9.75f, 5.75f}, {12, 17.5f}}},
        {"collapse on a vertical bar: up", {19, 0, 0, 0}, {{9, 11.5f}}, {{12, 14.5f}}},
        {"collapse on a horizontal bar: left", {19, 1, 0, 0}, {{11.5f, 9}}, {{14.5f, 12}}},
        {"expand on a vertical bar: down", {20, 0, 0, 0}, {{9, 12.5f}}, {{12, 9.5f}}},
        {"expand on a horizontal bar: right", {20, 1, 0, 0}, {{12.5f, 9}}, {{9.5f, 12}}},
        {"replay: play triangle lower right", {28, 0, 0, 0}, {{5, 12}, {10.5f, 9}, {16, 15.5f}}, {{20, 5}, {19, 19}}},
        {"hand: fingers up", {40, 0, 0, 0}, {{11, 6}, {17, 9}, {12.5f, 20.5f}}, {{12.5f, 16.5f}, {4, 4}, {21, 21}}},
        {"robot: antenna up", {41, 0, 0, 0}, {{12, 3.2f}, {9, 12.3f}, {2.2f, 13.5f}, {12, 16.5f}, {12, 20}},
         {{12, 12.3f}, {12, 18.3f}}},
    };
    for (const Case& c : cases) {
        render::Pixmap pm = draw(c.icon, {0, 0, 48, 48}, LIGHT, 48, 48);
        auto at = [&](P p) { return alpha(pm, int32_t(std::floor(2 * p.x)), int32_t(std::floor(2 * p.y))); };
        for (P p : c.on) EXPECT_GE(at(p), 128) << c.what << " on (" << p.x << ", " << p.y << ")";
        for (P p : c.off) EXPECT_EQ(at(p), 0) << c.what << " off (" << p.x << ", " << p.y << ")";
    }
}

TEST(IconPaint, FixedColoursAndAlphaMasks) {
    const base::RectF r{0, 0, 48, 48};
    const base::Rgba opaque{200, 40, 40, 255};
    // Translucent shape fill: the colour's alpha byte ANDed with 0x80.
    EXPECT_EQ(alpha(draw({22, 3, 1, 0}, r, opaque), 24, 24), 0x80);
    EXPECT_EQ(alpha(draw({22, 4, 1, 0}, r, opaque.with_alpha(0xC0)), 24, 24), 0x80);
    EXPECT_EQ(alpha(draw({22, 4, 1, 0}, r, opaque.with_alpha(0x7F)), 24, 24), 0);
    EXPECT_EQ(alpha(draw({22, 5, 2, 0}, r, opaque), 24, 24), 255);
    EXPECT_EQ(alpha(draw({22, 3, 0, 0}, r, opaque), 24, 24), 0);  // outline only
    // Line kinds ignore the fill.
    for (uint8_t kind : {0, 1, 2}) EXPECT_TRUE(same(draw({22, kind, 0, 0}, r), draw({22, kind, 2, 0}, r))) << int(kind);

    // Board: the triangle at 55 % of the colour's alpha.
    EXPECT_EQ(alpha(draw({15, 0, 0, 0}, r, opaque), 34, 30), 140);
    // Replay: its fixed red triangle whatever the icon colour.
    EXPECT_EQ(draw({28, 0, 0, 0}, r, LIGHT).at(34, 31), render::premultiply(ui::ICON_RED));
    // Template: the green block in the middle.
    EXPECT_EQ(draw({13, 0, 0, 0}, r, LIGHT).at(22, 23), render::premultiply(ui::ICON_GREEN));
    // Risk/reward: translucent green over translucent red, no icon colour in the blocks.
    render::Pixmap rr = draw({24, 5, 0, 0}, r, LIGHT);
    EXPECT_EQ(alpha(rr, 24, 12), 0xBF);
    EXPECT_EQ(alpha(rr, 24, 33), 0xCC);
}

TEST(IconPaint, MirroredIconsAreReflectionsAboutTheMiddle) {
    struct Pair {
        IconById a, b;
    };
    const Pair pairs[] = {
        {{5, 0, 0, 0}, {6, 0, 0, 0}},    // undo / redo
        {{33, 0, 0, 0}, {33, 1, 0, 0}},  // step back / forward
        {{36, 0, 0, 0}, {36, 1, 0, 0}},  // day step
        {{37, 0, 0, 0}, {37, 1, 0, 0}},  // scroll
        {{30, 0, 0, 0}, {30, 1, 0, 0}},  // month arrows (given separately, also mirrors)
    };
    for (const Pair& p : pairs) {
        render::Pixmap a = draw(p.a, {0, 0, 48, 48}, LIGHT, 48, 48);
        render::Pixmap b = draw(p.b, {0, 0, 48, 48}, LIGHT, 48, 48);
        int worst = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x)
                worst = std::max(worst, std::abs(int(render::pixel_a(a.at(x, y))) - int(render::pixel_a(b.at(47 - x, y)))));
        EXPECT_LE(worst, 3) << int(p.a.id);
        EXPECT_FALSE(same(a, b)) << int(p.a.id);
    }
}

TEST(IconPaint, EveryIconAndVariantDrawsInsideItsRectangle) {
    for (uint8_t id = 0; id < ui::ICON_COUNT; ++id) {
        uint8_t variants = 1, fills = 1;
        switch (id) {
            case 19: case 20: case 25: case 30: case 33: case 36: case 37: case 38: case 44: variants = 2; break;
            case 21: variants = 4; break;
            case 22: variants = 6; fills = 3; break;
            case 24: variants = 7; break;
            default: break;
        }
        for (uint8_t v = 0; v < variants; ++v)
            for (uint8_t f = 0; f < fills; ++f)
                for (uint64_t level : {uint64_t(0), uint64_t(3)}) {
                    const base::RectF rect{8, 8, 48, 48};
                    render::Pixmap pm = draw({id, v, f, level}, rect);
                    int inside = 0, outside = 0;
                    for (int32_t y = 0; y < 64; ++y)
                        for (int32_t x = 0; x < 64; ++x) {
                            if (alpha(pm, x, y) == 0) continue;
                            bool in = x >= 8 && y >= 8 && x < 56 && y < 56;
                            (in ? inside : outside)++;
                        }
                    EXPECT_GT(inside, 20) << int(id) << "/" << int(v) << "/" << int(f);
                    EXPECT_EQ(outside, 0) << int(id) << "/" << int(v) << "/" << int(f);
                }
    }
}

TEST(IconPaint, NothingForUnknownIconsOrUnusableRectangles) {
    const base::RectF r{0, 0, 48, 48};
    render::Pixmap blank(64, 64);
    EXPECT_TRUE(same(draw({48, 0, 0, 0}, r), blank));
    EXPECT_TRUE(same(draw({255, 0, 0, 0}, r), blank));
    EXPECT_TRUE(same(draw({24, 7, 0, 0}, r), blank));  // no such trade tool
    EXPECT_TRUE(same(draw({0, 0, 0, 0}, {10, 10, 0, 30}), blank));
    EXPECT_TRUE(same(draw({0, 0, 0, 0}, {10, 10, -5, 30}), blank));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(same(draw({0, 0, 0, 0}, {nan, 10, 30, 30}), blank));
    ui::paint_icon({}, IconSpec{}, r, LIGHT);  // no pixmap: nothing to do
    // A rectangle hanging off the pixmap is clipped, not an overrun.
    render::Pixmap clipped = draw({3, 0, 0, 0}, {-20, 40, 48, 48});
    EXPECT_GT(alpha(clipped, 3, 63), 0);
}

}  // namespace
