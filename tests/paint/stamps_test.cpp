// Stamps: their colours, boxes and glyphs, the numerator's count and the preview.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/tools/stamps.h"
#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "support/test_support.h"
#include "ui/stamp_cell.h"
#include "ui/stamp_paint.h"

namespace app {
namespace {

using base::Point;
using model::StampKind;

const base::Rgba INK{255, 45, 166, 255};

const render::TextRenderer& font() {
    static const render::TextRenderer r = render::TextRenderer::load_from_folder(testing_support::font_dir());
    return r;
}

uint8_t alpha(uint32_t px) { return uint8_t(px >> 24); }
base::Rgba colour_of(uint32_t px) { return {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px), uint8_t(px >> 24)}; }

TEST(StampPaint, FixedColoursAndTheDrawingsOwn) {
    ASSERT_TRUE(font().has_font());
    // Size 44 centred at (50, 50); the probe is a point the stamp covers solidly away from
    // its white arrow or label.
    struct Case {
        StampKind kind;
        Point probe;
        base::Rgba seen;
    };
    const base::Rgba green{0x16, 0xA3, 0x4A, 255}, red{0xDC, 0x26, 0x26, 255}, blue{0x25, 0x63, 0xEB, 255};
    const Case cases[] = {
        {StampKind::Buy, {50, 68}, green},        // below the arrow's foot, on the disc
        {StampKind::Sell, {50, 32}, red},         // above the upside-down arrow
        {StampKind::Check, {45, 59}, INK},        // the bend of the tick
        {StampKind::Cross, {50, 50}, INK},
        {StampKind::Star, {50, 50}, INK},
        {StampKind::Question, {50, 31}, INK},     // the disc's top, above the glyph
        {StampKind::Exclamation, {50, 31}, INK},
        {StampKind::Crosshair, {50, 50}, INK},    // the centre dot
        {StampKind::Entry, {50, 34}, blue},       // the pill's top band above the label
        {StampKind::Stop, {50, 34}, red},
        {StampKind::Target, {50, 34}, green},
        {StampKind::Number, {50, 31}, INK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        render::Pixmap pm(100, 100);
        ui::draw_stamp(pm.view(), c.kind, {50.5f, 50.5f}, 44, 3, INK, &font());
        EXPECT_EQ(colour_of(pm.at(int(c.probe.x), int(c.probe.y))), c.seen);
        EXPECT_EQ(alpha(pm.at(2, 2)), 0);
    }
}

TEST(StampPaint, GlyphSizeAndColourRules) {
    EXPECT_FLOAT_EQ(ui::stamp_glyph_px("7", 40), 24.8f);
    EXPECT_FLOAT_EQ(ui::stamp_glyph_px("?", 40), 24.8f);
    EXPECT_FLOAT_EQ(ui::stamp_glyph_px("12", 40), 20);
    EXPECT_FLOAT_EQ(ui::stamp_glyph_px("100", 40), 20);
    const base::Rgba dark{0x11, 0x11, 0x11, 255}, white{255, 255, 255, 255};
    EXPECT_EQ(ui::stamp_glyph_colour({255, 214, 10, 255}), dark);  // yellow
    EXPECT_EQ(ui::stamp_glyph_colour({37, 99, 235, 255}), white);  // blue
    EXPECT_EQ(ui::stamp_glyph_colour({160, 160, 160, 255}), white);  // 160 is not above 160
    EXPECT_EQ(ui::stamp_glyph_colour({161, 161, 161, 255}), dark);

    // Drawn: a yellow numerator's digit is dark, a blue one's white.
    auto darkest = [](base::Rgba disc) {
        render::Pixmap pm(80, 80);
        ui::draw_stamp(pm.view(), StampKind::Number, {40, 40}, 58, 8, disc, &font());
        int lowest = 255 * 3;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 60; ++x) {
                base::Rgba c = colour_of(pm.at(x, y));
                lowest = std::min(lowest, int(c.r) + c.g + c.b);
            }
        return lowest;
    };
    EXPECT_LT(darkest({255, 214, 10, 255}), 3 * 0x20);
    auto brightest_blue = [](base::Rgba disc) {
        render::Pixmap pm(80, 80);
        ui::draw_stamp(pm.view(), StampKind::Number, {40, 40}, 58, 8, disc, &font());
        int whites = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 60; ++x) whites += pm.at(x, y) == 0xFFFFFFFF;
        return whites;
    };
    EXPECT_GT(brightest_blue({37, 99, 235, 255}), 20);
}

TEST(StampPaint, PillsAreAsWideAsTheirLabels) {
    const float size = 32;
    for (StampKind k : {StampKind::Entry, StampKind::Stop, StampKind::Target}) {
        const std::string_view label = ui::stamp_label(k);
        const Point half = ui::stamp_half(k, size, &font());
        EXPECT_FLOAT_EQ(half.x, (0.7f * size + font().measure_line(label, 0.42f * size)) / 2);
        EXPECT_FLOAT_EQ(half.y, 0.8f * size / 2);
    }
    EXPECT_GT(ui::stamp_half(StampKind::Entry, size, &font()).x, size);  // wider than the nominal size
    EXPECT_EQ(ui::stamp_half(StampKind::Star, size, &font()), (Point{16, 16}));
    EXPECT_EQ(ui::stamp_half(StampKind::Number, size, nullptr), (Point{16, 16}));
}

TEST(Numerator, CountsOnFromTheLargestNumberDrawn) {
    model::AnnotationDocument doc;
    EXPECT_EQ(next_stamp_number(doc), 1u);
    model::add(doc, model::Stroke{model::PenKind::Pen, {{1, 1}}}, INK, 2);
    model::add(doc, model::Stamp{StampKind::Buy, {}, 32, 0, {16, 16}}, INK, 0);
    EXPECT_EQ(next_stamp_number(doc), 1u);
    model::add(doc, model::Stamp{StampKind::Number, {}, 32, 7, {16, 16}}, INK, 0);
    model::add(doc, model::Stamp{StampKind::Number, {}, 32, 2, {16, 16}}, INK, 0);
    EXPECT_EQ(next_stamp_number(doc), 8u);
    model::add(doc, model::Stamp{StampKind::Number, {}, 32, UINT32_MAX, {16, 16}}, INK, 0);
    EXPECT_EQ(next_stamp_number(doc), UINT32_MAX);  // stays instead of wrapping to 0
}

TEST(StampGesture, TheHeldStampCanBeDraggedBeforeItIsPlaced) {
    Gesture g;
    model::AnnotationDocument doc;
    const StampStyle entry{StampKind::Entry, 32, INK};
    stamp_press(g, {10, 10});
    EXPECT_TRUE(stamp_move(g, {40, 50}));
    EXPECT_TRUE(stamp_release(g, doc, entry, &font()));
    ASSERT_EQ(doc.annotations.size(), 1u);
    const auto& st = std::get<model::Stamp>(doc.annotations[0].kind);
    EXPECT_EQ(st.center, (Point{40, 50}));
    EXPECT_EQ(st.number, 0u);
    EXPECT_EQ(st.half, ui::stamp_half(StampKind::Entry, 32, &font()));
    EXPECT_EQ(doc.annotations[0].color, INK);
    EXPECT_EQ(doc.annotations[0].width, 0);
    // The hit box is the pill's: a click 20 px right of the centre, beyond the nominal
    // half size, still lands on it.
    EXPECT_TRUE(model::hit(doc.annotations[0], {40 + st.half.x - 1, 50}, 0));
    EXPECT_GT(st.half.x - 1, 16);
    EXPECT_FALSE(stamp_move(g, {1, 1}));
    EXPECT_FALSE(stamp_release(g, doc, entry, &font()));
}

TEST(StampPreview, HalfOpaqueAtAWholePixelPosition) {
    const StampStyle star{StampKind::Star, 44, INK};
    render::Pixmap held(100, 100), preview(100, 100), shifted(100, 100);
    ui::draw_stamp(held.view(), star.kind, {50, 50}, star.size, 0, star.colour, &font());
    draw_stamp_preview(preview.view(), star, 1, {50, 50}, &font());
    EXPECT_EQ(alpha(held.at(50, 50)), 255);
    EXPECT_NEAR(alpha(preview.at(50, 50)), 128, 1);
    // A pointer a fraction of a pixel away gives the same pixels.
    draw_stamp_preview(shifted.view(), star, 1, {50.3f, 49.8f}, &font());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(preview.at(x, y), shifted.at(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The Stamps flyout's cells show the real stamps: each as large as the cell allows (a pill
// by its label's width), centred, in the drawing colour, the Numerador with the next number.
TEST(StampCell, DrawsTheStampSizedToTheCell) {
    ASSERT_TRUE(font().has_font());
    const base::RectF cell{10, 20, 60, 44};
    const float s = 1;
    for (uint8_t k = 0; k < 12; ++k) {
        const auto kind = StampKind(k);
        const float size = ui::stamp_cell_size(kind, cell, s, &font());
        const bool pill = !ui::stamp_label(kind).empty();
        const float label = font().measure_line(ui::stamp_label(kind), 42);
        const float want = pill ? std::min(0.8f * 38 / 0.8f, 0.9f * 54 / ((label + 70) / 100)) : std::min(0.8f * 38, 0.9f * 54);
        EXPECT_FLOAT_EQ(size, want) << int(k);
        render::Pixmap got(90, 80), drawn(90, 80);
        ui::paint_stamp_cell(got.view(), kind, cell, INK, 7, s, &font());
        ui::draw_stamp(drawn.view(), kind, cell.centre(), size, 7, INK, &font());
        EXPECT_TRUE(std::equal(got.data(), got.data() + 90 * 80, drawn.data())) << int(k);
        // Nothing of it spills out of the cell.
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 0; x < 90; ++x) {
                if (alpha(got.at(x, y)) == 0) continue;
                ASSERT_TRUE(base::inflate(cell, 0.5f).contains({float(x), float(y)})) << int(k) << " at " << x << "," << y;
            }
        }
    }
    // A pill fills the width, not the height: its label makes it wide.
    const base::Point half = ui::stamp_half(StampKind::Entry, ui::stamp_cell_size(StampKind::Entry, cell, s, &font()), &font());
    EXPECT_NEAR(2 * half.x, 0.9f * 54, 0.5f);
}

}  // namespace
}  // namespace app
