// Toolbar pixels: the button backgrounds of each state, the ink swatch, dim icons, and the
// transparent corners of the rounded window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "render/raster/pixmap.h"
#include "ui/toolbar.h"

namespace {

using ui::ToolbarButton;
using ui::ToolbarPaintState;

// The straight colour of a stored pixel (exact enough for opaque pixels).
base::Rgba straight(uint32_t p) {
    const uint8_t a = render::pixel_a(p);
    // A fully transparent pixel carries no colour, so it compares as all zeros instead of dividing
    // by zero.
    if (a == 0) return {0, 0, 0, 0};
    // Rounds to nearest and clamps at 255. For a = 128 and a stored channel of 64, (64·255 + 64) /
    // 128 = 128.
    auto un = [a](uint8_t c) { return uint8_t(std::min(255, (c * 255 + a / 2) / a)); };
    return {un(render::pixel_r(p)), un(render::pixel_g(p)), un(render::pixel_b(p)), a};
}

::testing::AssertionResult near_colour(uint32_t pixel, base::Rgba want, int tolerance = 2) {
    base::Rgba got = straight(pixel);
    // Every channel, alpha included, must be within the tolerance. The failure message prints both
    // colours, so a failing case shows how far off it was.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got rgba(" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                         << int(got.a) << ") want (" << int(want.r) << "," << int(want.g) << ","
                                         << int(want.b) << "," << int(want.a) << ")";
}

// Holds one painted toolbar: the layout it was painted from and its pixels. Keeping them together
// lets a test look a button up by id and read its pixels.
struct Painted {
    ui::ToolbarLayout layout;
    render::Pixmap pixmap;

    // A pixel inside a button's top margin: background only, never the icon.
    uint32_t margin_pixel(ToolbarButton id) const {
        // The rect is dereferenced without a check, so callers pass only buttons the layout holds;
        // the collapsed test asks only for Expand.
        base::RectF r = *ui::toolbar_button_rect(layout, id);
        // Reads the horizontal centre, 2·scale below the top edge. At scale 1, a button whose top
        // is y = 10 is read at row 12.
        return pixmap.at(int32_t(r.x + r.width / 2), int32_t(r.y + 2 * layout.scale));
    }
};

// Lays the bar out at the given scale, orientation and collapse, and makes a pixmap of exactly the
// layout's size. The defaults give the expanded vertical bar at scale 1.
Painted paint(const ToolbarPaintState& state, float scale = 1,
              ui::ToolbarOrientation o = ui::ToolbarOrientation::Vertical, bool collapsed = false) {
    Painted p{ui::layout_toolbar(scale, collapsed, o), {}};
    p.pixmap = render::Pixmap(p.layout.width, p.layout.height);
    // The sentinel shows up in any pixel the painter skips. The corner checks expect exactly 0,
    // which holds only if those pixels were overwritten.
    p.pixmap.fill(0x12345678);  // painting clears first
    ui::paint_toolbar(p.pixmap, p.layout, state);
    return p;
}

// near_colour compares these with unpremultiplied pixels, so the alpha in each value is checked as
// well as its colour.
constexpr base::Rgba BACKGROUND = base::Rgba::from_packed(0xF7292523);
constexpr base::Rgba ACCENT = base::Rgba::from_packed(0xFFEB710E);
constexpr base::Rgba HOVER = base::Rgba::from_packed(0xFF443D3A);
constexpr base::Rgba PRESSED = base::Rgba::from_packed(0xFF554D4A);
constexpr base::Rgba RED = base::Rgba::from_packed(0xFF2B2BE0);
constexpr base::Rgba RED_HOVER = base::Rgba::from_packed(0xFF4A4AF2);

TEST(ToolbarPaint, ButtonBackgroundForEachState) {
    using B = ToolbarButton;
    // Builds a default state and applies one change to it, so each case lists only what differs
    // from the defaults.
    auto with = [](auto change) {
        ToolbarPaintState s;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        ToolbarPaintState state;
        B button;
        base::Rgba want;
    };
    // The cases pin the order of backgrounds. The active tool's accent beats hover and press, and
    // press beats hover. A disabled button keeps the plain background whatever the pointer does,
    // and Close has its own pair of reds. Undo stays disabled until can_undo, and Hand while no
    // Replay is loaded.
    const Case cases[] = {
        {"active tool", with([](auto& s) { s.tool = model::ToolMode::Draw; }), B::Draw, ACCENT},
        {"active and hovered keeps the accent", with([](auto& s) { s.tool = model::ToolMode::Draw; s.hovered = ToolbarButton::Draw; }), B::Draw, ACCENT},
        {"active and pressed keeps the accent", with([](auto& s) { s.tool = model::ToolMode::Draw; s.pressed = ToolbarButton::Draw; }), B::Draw, ACCENT},
        {"hovered", with([](auto& s) { s.hovered = ToolbarButton::Eraser; }), B::Eraser, HOVER},
        {"pressed wins over hovered", with([](auto& s) { s.hovered = ToolbarButton::Eraser; s.pressed = ToolbarButton::Eraser; }), B::Eraser, PRESSED},
        {"plain", with([](auto&) {}), B::Eraser, BACKGROUND},
        {"disabled ignores hover", with([](auto& s) { s.hovered = ToolbarButton::Undo; }), B::Undo, BACKGROUND},
        {"disabled ignores press", with([](auto& s) { s.pressed = ToolbarButton::Hand; }), B::Hand, BACKGROUND},
        {"enabled undo hovered", with([](auto& s) { s.can_undo = true; s.hovered = ToolbarButton::Undo; }), B::Undo, HOVER},
        {"close is red", with([](auto&) {}), B::Close, RED},
        {"close hovered", with([](auto& s) { s.hovered = ToolbarButton::Close; }), B::Close, RED_HOVER},
        {"board shown", with([](auto& s) { s.board_on = true; }), B::Board, ACCENT},
    };
    // Each case runs in both orientations, 24 paints in all, because the margin pixel moves with
    // the layout.
    for (auto o : {ui::ToolbarOrientation::Vertical, ui::ToolbarOrientation::Horizontal}) {
        for (const Case& c : cases) {
            Painted p = paint(c.state, 1, o);
            EXPECT_TRUE(near_colour(p.margin_pixel(c.button), c.want)) << c.what;
        }
    }
    // The default state's Mouse tool is active; nothing else around it is.
    Painted p = paint({});
    EXPECT_TRUE(near_colour(p.margin_pixel(B::Mouse), ACCENT));
    EXPECT_TRUE(near_colour(p.margin_pixel(B::Select), BACKGROUND));
}

TEST(ToolbarPaint, ColorButtonShowsTheInkAtAnyScale) {
    // Checks that the swatch grows with scale. At 1.5, the inside probe is 7.5 px right of centre
    // and the outside probe 16.5 px, both truncated to whole pixels.
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        ToolbarPaintState s;
        s.ink = {12, 200, 90, 255};
        Painted p = paint(s, scale);
        base::RectF r = *ui::toolbar_button_rect(p.layout, ToolbarButton::Color);
        base::Point c = r.centre();
        EXPECT_TRUE(near_colour(p.pixmap.at(int32_t(c.x), int32_t(c.y)), s.ink)) << scale;
        EXPECT_TRUE(near_colour(p.pixmap.at(int32_t(c.x + 5 * scale), int32_t(c.y)), s.ink)) << scale;
        // Outside the 8·s swatch and its ring: the bar's background.
        EXPECT_TRUE(near_colour(p.pixmap.at(int32_t(c.x + 11 * scale), int32_t(c.y)), BACKGROUND)) << scale;
    }
}

// The brightest channel of any pixel inside a button's icon area.
int brightest_in_icon(const Painted& p, ToolbarButton id) {
    base::RectF r = *ui::toolbar_button_rect(p.layout, id);
    // Scans the button rect less a fixed 6 px on each side, whatever the scale. best starts at 0,
    // so a rect 12 px or narrower returns 0.
    int best = 0;
    for (int32_t y = int32_t(r.y + 6); y < int32_t(r.bottom() - 6); ++y)
        for (int32_t x = int32_t(r.x + 6); x < int32_t(r.right() - 6); ++x) {
            base::Rgba c = straight(p.pixmap.at(x, y));
            // Only the brightest of red, green and blue counts. straight() has undone
            // premultiplication, so a faint edge pixel reports its full colour.
            best = std::max({best, int(c.r), int(c.g), int(c.b)});
        }
    return best;
}

// Scale 2 gives the icons enough pixels. off and on differ only in replay_loaded and can_undo, so
// the same two buttons are seen disabled and enabled.
TEST(ToolbarPaint, DisabledIconsAreDrawnDim) {
    ToolbarPaintState off;  // no Replay, nothing to undo
    ToolbarPaintState on;
    on.replay_loaded = true;
    on.can_undo = true;
    Painted dim = paint(off, 2);
    Painted bright = paint(on, 2);
    for (ToolbarButton id : {ToolbarButton::Hand, ToolbarButton::Undo}) {
        EXPECT_LE(brightest_in_icon(dim, id), 108) << int(id);    // the disabled grey, 98..108
        EXPECT_GE(brightest_in_icon(bright, id), 220) << int(id); // the icon white
    }
}

TEST(ToolbarPaint, RoundedWindowWithGripAndSeparators) {
    // Every probe below is fixed for the horizontal bar at scale 1 in the default state, so any
    // change to that layout's sizes moves them.
    Painted p = paint({}, 1, ui::ToolbarOrientation::Horizontal);
    // The check is exactly 0, not merely dark: the sentinel must have been replaced by full
    // transparency.
    EXPECT_EQ(p.pixmap.at(0, 0), 0u);  // outside the 10 px corner
    EXPECT_EQ(p.pixmap.at(p.layout.width - 1, p.layout.height - 1), 0u);
    // Reads the top row at mid-width with tolerance 40, so partial coverage at the edge still
    // passes.
    EXPECT_TRUE(near_colour(p.pixmap.at(p.layout.width / 2, 0), base::Rgba::from_packed(0xFF443D3A), 40));
    EXPECT_TRUE(near_colour(p.pixmap.at(9, 22), base::Rgba::from_packed(0xFF6C6562), 30));  // middle grip dot
    EXPECT_TRUE(near_colour(p.pixmap.at(9, 19), BACKGROUND));                             // between dots
    // Column 472 is inside a separator at rows 22 and 11 and outside it at row 8, so the separator
    // starts between rows 8 and 11.
    EXPECT_TRUE(near_colour(p.pixmap.at(472, 22), base::Rgba::from_packed(0xFF4E4744)));
    EXPECT_TRUE(near_colour(p.pixmap.at(472, 11), base::Rgba::from_packed(0xFF4E4744)));
    EXPECT_TRUE(near_colour(p.pixmap.at(472, 8), BACKGROUND));  // above the 10 px inset
}

TEST(ToolbarPaint, CollapsedBarShowsOnlyTheExpandButton) {
    ToolbarPaintState s;
    s.hovered = ToolbarButton::Expand;
    // At scale 1, the collapsed vertical bar must be exactly 44 × 58 and still show Expand with
    // its hover background and a full-brightness icon.
    Painted p = paint(s, 1, ui::ToolbarOrientation::Vertical, true);
    EXPECT_EQ(p.layout.width, 44);
    EXPECT_EQ(p.layout.height, 58);
    EXPECT_TRUE(near_colour(p.margin_pixel(ToolbarButton::Expand), HOVER));
    EXPECT_GE(brightest_in_icon(p, ToolbarButton::Expand), 220);
}

TEST(ToolbarPaint, CollapseAndExpandArrowsPointAlongTheBar) {
    using O = ui::ToolbarOrientation;
    // Grid points that lie on one arrow and far from the other: the end of one arm.
    struct Case {
        ToolbarButton button;
        bool collapsed;
        O orientation;
        base::Point on, off;
    };
    // Each case's off point is its on point with x and y swapped, which is where the arm lies in
    // the other orientation. Drawing the same arrow for both orientations would therefore fail.
    const Case cases[] = {
        {ToolbarButton::Collapse, false, O::Vertical, {18, 14.5f}, {14.5f, 18}},    // ^
        {ToolbarButton::Collapse, false, O::Horizontal, {14.5f, 18}, {18, 14.5f}},  // <
        {ToolbarButton::Expand, true, O::Vertical, {18, 9.5f}, {9.5f, 18}},         // v
        {ToolbarButton::Expand, true, O::Horizontal, {9.5f, 18}, {18, 9.5f}},       // >
    };
    for (const Case& c : cases) {
        Painted p = paint({}, 2, c.orientation, c.collapsed);
        base::RectF r = *ui::toolbar_button_rect(p.layout, c.button);
        auto brightness = [&](base::Point g) {
            // The icon area is the button inset by 6·s: 36 px, 1.5 px a unit.
            base::Rgba px = straight(p.pixmap.at(int32_t(r.x + 12 + g.x * 1.5f), int32_t(r.y + 12 + g.y * 1.5f)));
            // The largest straight channel is the brightness. Above 150 counts as on the arrow,
            // below 60 as clear of it.
            return std::max({int(px.r), int(px.g), int(px.b)});
        };
        EXPECT_GT(brightness(c.on), 150) << int(c.button) << " " << int(c.orientation);
        EXPECT_LT(brightness(c.off), 60) << int(c.button) << " " << int(c.orientation);
    }
}

// A buffer of no size (a window not made yet) is painted without a pixel written: here a
// view of no width over real memory, which must keep every pixel of it.
TEST(ToolbarPaint, AnEmptyPixmapIsLeftAlone) {
    render::Pixmap memory(60, 60);
    memory.fill(0x12345678);
    render::PixmapView empty = memory.view();
    // Only the view's width is set to 0. The 60 × 60 buffer behind it keeps the sentinel in every
    // pixel.
    empty.width = 0;
    // The painter is handed a full, non-empty layout and must still write nothing.
    ui::paint_toolbar(empty, ui::layout_toolbar(1, false, ui::ToolbarOrientation::Vertical), {});
    for (int32_t y = 0; y < memory.height(); ++y)
        for (int32_t x = 0; x < memory.width(); ++x) ASSERT_EQ(memory.at(x, y), 0x12345678u) << x << "," << y;
}

}  // namespace
