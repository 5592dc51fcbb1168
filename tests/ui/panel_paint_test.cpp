// Pixels of the flyouts, the About panel and the shortcuts sheet: the accent behind the
// chosen item, the hover fill, the cover over an unavailable swatch, the checker of
// "Transparente", the plus on the custom board colour, and the measured key caps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "support/test_support.h"
#include "ui/about_panel.h"
#include "ui/flyout.h"

namespace {

using ui::FlyoutItem;
using ui::FlyoutItemKind;
using ui::FlyoutKind;
using ui::FlyoutState;

// Treats the pixel as premultiplied and divides each colour channel back by its alpha, so tests
// can state ordinary straight RGBA colours. A pixel with zero alpha becomes transparent black,
// because its colour cannot be recovered. Adding a/2 before dividing rounds to nearest: a channel
// of 64 at alpha 128 gives (64 × 255 + 64) / 128 = 128.
base::Rgba straight(uint32_t p) {
    const uint8_t a = render::pixel_a(p);
    if (a == 0) return {0, 0, 0, 0};
    // The clamp keeps the result at 255 or below when a channel is larger than its alpha.
    auto un = [a](uint8_t c) { return uint8_t(std::min(255, (c * 255 + a / 2) / a)); };
    return {un(render::pixel_r(p)), un(render::pixel_g(p)), un(render::pixel_b(p)), a};
}

::testing::AssertionResult near_colour(uint32_t pixel, base::Rgba want, int tolerance = 3) {
    // Every channel, alpha included, must lie within the tolerance after unpremultiplying. On
    // failure the message shows both colours, so a failing sample can be read without a debugger.
    base::Rgba got = straight(pixel);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got rgba(" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                         << int(got.a) << ") want (" << int(want.r) << "," << int(want.g) << ","
                                         << int(want.b) << "," << int(want.a) << ")";
}

// The function-local static loads the fonts once and shares them across every test in the process.
// The painters only receive a pointer to it.
const render::TextRenderer& font() {
    static render::TextRenderer r = render::TextRenderer::load_from_folder(testing_support::font_dir());
    return r;
}

// These are the fills that the painting code is expected to use for the chosen item, the hovered
// item and the panel body. The tests compare sampled pixels against them.
constexpr base::Rgba ACCENT = base::Rgba::from_packed(0xFFEB710E);
constexpr base::Rgba HOVER = base::Rgba::from_packed(0xFF443D3A);
constexpr base::Rgba BACKGROUND = base::Rgba::from_packed(0xF7292523);

// Keeps the built layout together with the pixmap it was painted into, so items can be found by
// identity and then sampled.
struct PaintedFlyout {
    ui::Flyout flyout;
    render::Pixmap pixmap;

    // A linear search by equality. A missing item records a non-fatal failure and returns an empty
    // rect, so the test goes on sampling near the origin instead of stopping.
    base::RectF rect_of(const FlyoutItem& item) const {
        for (const auto& p : flyout.items)
            if (p.item == item) return p.rect;
        ADD_FAILURE() << "no such item";
        return {};
    }
    // A pixel in a cell's left margin, beside the icon and inside the rounded fill.
    uint32_t margin(const FlyoutItem& item) const {
        // The 2-pixel offset is scaled so the sample sits at the same relative place at any scale.
        // For example, r.x = 10 at scale 1.5 samples x = 13.
        base::RectF r = rect_of(item);
        return pixmap.at(int32_t(r.x + 2 * flyout.scale), int32_t(r.centre().y));
    }
    // Truncates the float point to whole pixel coordinates.
    uint32_t at(base::Point p) const { return pixmap.at(int32_t(p.x), int32_t(p.y)); }
};

PaintedFlyout paint(FlyoutKind kind, const FlyoutState& state, std::optional<FlyoutItem> hovered = std::nullopt,
                    float scale = 1) {
    // The pixmap is sized from the built layout, so it always matches what paint_flyout expects to
    // cover.
    PaintedFlyout p{ui::build_flyout(kind, scale, state), {}};
    p.pixmap = render::Pixmap(int32_t(p.flyout.width), int32_t(p.flyout.height));
    // The corner check in AccentBehindTheChosenItemsAndHoverFill reads 0 only if paint_flyout
    // overwrites this non-zero fill.
    p.pixmap.fill(0x12345678);  // painting clears first
    ui::paint_flyout(p.pixmap, p.flyout, {.state = state, .hovered = hovered, .text = &font()});
    return p;
}

TEST(FlyoutPaint, AccentBehindTheChosenItemsAndHoverFill) {
    FlyoutState state;  // the pen, width 1
    const auto width2 = FlyoutItem::index(FlyoutItemKind::LineWidth, 2);
    // Repeating at 1.5 checks that the scaled margin sample still lands inside each cell's fill.
    for (float scale : {1.0f, 1.5f}) {
        // width2 is hovered but not chosen, so it must show the hover fill rather than the accent.
        PaintedFlyout p = paint(FlyoutKind::Draw, state, width2, scale);
        EXPECT_TRUE(near_colour(p.margin(FlyoutItem::pen(model::PenKind::Pen)), ACCENT)) << scale;
        EXPECT_TRUE(near_colour(p.margin(FlyoutItem::index(FlyoutItemKind::LineWidth, 1)), ACCENT)) << scale;
        EXPECT_TRUE(near_colour(p.margin(FlyoutItem::pen(model::PenKind::Dashed)), BACKGROUND)) << scale;
        EXPECT_TRUE(near_colour(p.margin(width2), HOVER)) << scale;
        // The window's corners stay transparent.
        EXPECT_EQ(p.pixmap.at(0, 0), 0u);
    }
}

TEST(FlyoutPaint, CoverOverTheInkSwatchOfTheBoardColour) {
    FlyoutState state;
    // A white board makes the white ink swatch the one that gets covered. The default state below
    // has no board and shows it plainly.
    state.board = base::rgb(255, 255, 255);
    PaintedFlyout p = paint(FlyoutKind::Color, state);
    // The white disc seen through 0xBE292523: 255 × 65/255 + 35..41 × 190/255.
    const base::RectF white = p.rect_of(FlyoutItem::swatch(base::rgb(255, 255, 255)));
    EXPECT_TRUE(near_colour(p.at(white.centre()), base::rgb(91, 92, 95)));
    // An available swatch shows its own colour.
    const base::RectF black = p.rect_of(FlyoutItem::swatch(base::rgb(0, 0, 0)));
    EXPECT_TRUE(near_colour(p.at(black.centre()), base::rgb(0, 0, 0)));
    // With no board the white disc is white.
    PaintedFlyout off = paint(FlyoutKind::Color, FlyoutState{});
    EXPECT_TRUE(near_colour(off.at(white.centre()), base::rgb(255, 255, 255)));
}

TEST(FlyoutPaint, SelectedInkSwatchIsLargerOnTheHoverFill) {
    FlyoutState state;
    // Choosing palette entry 5 should both fill its cell with the hover colour and draw its disc
    // larger than the others.
    state.ink = ui::INK_PALETTE[5];
    PaintedFlyout p = paint(FlyoutKind::Color, state);
    const base::RectF chosen = p.rect_of(FlyoutItem::swatch(ui::INK_PALETTE[5]));
    const base::RectF other = p.rect_of(FlyoutItem::swatch(ui::INK_PALETTE[6]));
    EXPECT_TRUE(near_colour(p.margin(FlyoutItem::swatch(ui::INK_PALETTE[5])), HOVER));
    // 9.5 px from the centre: inside a 10 px disc, outside an 8.5 px one.
    EXPECT_TRUE(near_colour(p.at({chosen.centre().x + 9.0f, chosen.centre().y}), ui::INK_PALETTE[5], 50));
    EXPECT_TRUE(near_colour(p.at({other.centre().x + 9.5f, other.centre().y}), BACKGROUND, 12));
}

TEST(FlyoutPaint, CheckerOfTransparente) {
    PaintedFlyout p = paint(FlyoutKind::Board, FlyoutState{});
    const base::Point c = p.rect_of(FlyoutItem::board(std::nullopt)).centre();
    // Offsets of 5 pixels land in four different checker squares. The diagonal pairs share a
    // shade, and the other diagonal has the other shade.
    EXPECT_TRUE(near_colour(p.at({c.x - 5, c.y - 5}), base::rgb(154, 154, 154)));
    EXPECT_TRUE(near_colour(p.at({c.x + 5, c.y + 5}), base::rgb(154, 154, 154)));
    EXPECT_TRUE(near_colour(p.at({c.x + 5, c.y - 5}), base::rgb(228, 228, 228)));
    EXPECT_TRUE(near_colour(p.at({c.x - 5, c.y + 5}), base::rgb(228, 228, 228)));
    // "Transparente" is chosen (no board): hover fill and an accent ring inside the cell.
    const base::RectF r = p.rect_of(FlyoutItem::board(std::nullopt));
    // Three pixels in lies inside the hover fill. At 1.5 pixels in, the thin accent ring is
    // sampled with a wide tolerance for its blended edge.
    EXPECT_TRUE(near_colour(p.at({r.x + 3, c.y}), HOVER));
    EXPECT_TRUE(near_colour(p.at({r.x + 1.5f, c.y}), ACCENT, 40));
}

TEST(FlyoutPaint, CustomBoardPlusFollowsTheLuminance) {
    const auto custom = FlyoutItem::plain(FlyoutItemKind::BoardCustom);
    struct Case {
        base::Rgba colour;
        base::Rgba plus;
    };
    // A dark custom colour expects a white plus and a light one expects a dark plus, which checks
    // both sides of the luminance choice.
    const Case cases[] = {{base::rgb(0x10, 0x20, 0x30), base::rgb(255, 255, 255)},
                          {base::rgb(240, 240, 200), base::rgb(0x11, 0x11, 0x11)}};
    for (const Case& c : cases) {
        FlyoutState state;
        state.board_custom = c.colour;
        // At twice the size the plus's lines cover whole pixels.
        PaintedFlyout p = paint(FlyoutKind::Board, state, std::nullopt, 2);
        const base::Point centre = p.rect_of(custom).centre();
        EXPECT_TRUE(near_colour(p.at(centre), c.plus, 8));
        // At scale 2 this point is far enough from the centre to miss the plus arms, so it shows
        // the custom colour itself.
        EXPECT_TRUE(near_colour(p.at({centre.x - 14, centre.y - 14}), c.colour));
    }
}

TEST(FlyoutPaint, TextCellsAndTheDeleteButton) {
    FlyoutState state;
    // One template, id 5, whose delete button is armed.
    state.templates = {5};
    state.pending_delete = 5;
    PaintedFlyout p = paint(FlyoutKind::Templates, state);
    const base::Point x = p.rect_of(FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, 5)).centre();
    // The armed × is red around its cross.
    EXPECT_TRUE(near_colour(p.at({x.x, x.y - 6}), base::Rgba::from_packed(0xFF2B2BE0)));

    FlyoutState bot;
    PaintedFlyout b = paint(FlyoutKind::Bot, bot);
    // "Pavio" is written in the first stop cell, over the accent of the chosen stop.
    const base::RectF pavio = b.rect_of(FlyoutItem::index(FlyoutItemKind::BotStop, 0));
    // Counts pixels with high red and blue inside the cell. More than 20 of them shows that light
    // text was drawn over the accent.
    int bright = 0;
    for (int y = int(pavio.y); y < int(pavio.bottom()); ++y)
        for (int xx = int(pavio.x); xx < int(pavio.right()); ++xx)
            if (straight(b.pixmap.at(xx, y)).r > 200 && straight(b.pixmap.at(xx, y)).b > 200) ++bright;
    EXPECT_GT(bright, 20);
}

TEST(AboutPanel, LayoutAndRows) {
    ui::AboutLayout l = ui::layout_about_panel(1);
    // At scale 1 the panel is 300 by 348 and its two rows start at y 152 and y 278.
    EXPECT_EQ(l.width, 300u);
    EXPECT_EQ(l.height, 348u);
    ASSERT_EQ(l.rows.size(), 2u);
    EXPECT_EQ(l.rows[0].rect, (base::RectF{16, 152, 268, 34}));
    EXPECT_EQ(l.rows[1].rect, (base::RectF{16, 278, 268, 34}));
    EXPECT_EQ(ui::about_row_at(l, {20, 160}), ui::AboutRowId::Account);
    EXPECT_EQ(ui::about_row_at(l, {20, 300}), ui::AboutRowId::Shortcuts);
    // y 200 falls between the two rows, so no row is hit.
    EXPECT_FALSE(ui::about_row_at(l, {20, 200}));
    ui::AboutLayout big = ui::layout_about_panel(1.5f);
    EXPECT_EQ(big.width, 450u);
    // Everything scales by 1.5: 16, 278, 268, 34 becomes 24, 417, 402, 51.
    EXPECT_EQ(big.rows[1].rect, (base::RectF{24, 417, 402, 51}));
    EXPECT_EQ(ui::shortcuts_sheet_size(1.5f).width, 1185u);
    EXPECT_EQ(ui::shortcuts_sheet_size(1.5f).height, 816u);
}

TEST(AboutPanel, HoveredRowIsLighter) {
    ui::AboutLayout l = ui::layout_about_panel(1);
    render::Pixmap pm(int32_t(l.width), int32_t(l.height));
    ui::paint_about_panel(pm, l, ui::AboutRowId::Shortcuts, {}, &font());
    // The resting Account row is filled with the colour named HOVER. The hovered Shortcuts row
    // takes the lighter fill checked next. x 19 is 3 pixels inside the rows' left edge at 16.
    EXPECT_TRUE(near_colour(pm.at(19, 160), HOVER));
    EXPECT_TRUE(near_colour(pm.at(19, 290), base::rgb(82, 85, 92)));
    EXPECT_TRUE(near_colour(pm.at(100, 70), base::Rgba::from_packed(0xFF4E4744)));  // separator
}

TEST(AboutPanel, AccountMessageWrapsUnderTheRow) {
    ASSERT_TRUE(font().has_font());
    // 268 is the row width at scale 1.
    const float width = 268, px = 12;
    auto width_of = [&](const std::string& line) { return font().measure_line(line, px); };
    struct Case {
        std::string message;
        size_t lines;
        bool cut;  // ends with "…"
    };
    const Case cases[] = {
        {"Entre na conta pelo navegador que abrimos.", 1, false},
        // The check code must show whole: the teacher compares it with the page's.
        {"Entre na conta pelo navegador que abrimos — código QK5M-EJ5J", 2, false},
        {"Não abriu o navegador: sem conexão com o servidor (Failed to connect to 127.0.0.1 port 9: "
         "Connection refused)",
         3, false},
        // A system text without blanks is cut between characters rather than overflowing.
        {"Não abriu o navegador: " + std::string(60, 'x'), 3, false},
        {std::string(80, 'w') + " " + std::string(200, 'y'), 3, true},
    };
    for (const Case& c : cases) {
        const auto lines = ui::about_account_lines(c.message, width, px, font());
        ASSERT_EQ(lines.size(), c.lines) << c.message;
        // Every wrapped line must fit the row width as measured by the same font.
        for (const auto& line : lines) EXPECT_LE(width_of(line), width) << line;
        EXPECT_EQ(lines.back().ends_with("…"), c.cut) << c.message;
        // A cut message has lost text, so the rejoin check cannot apply.
        if (c.cut) continue;
        // Nothing is lost: the lines joined again give the message's characters.
        std::string joined, expected;
        for (const auto& line : lines) joined += line;
        // Blanks are dropped from both sides, so the check allows line breaks to swallow spaces
        // but nothing else.
        for (char ch : c.message) if (ch != ' ') expected += ch;
        std::erase(joined, ' ');
        EXPECT_EQ(joined, expected);
    }
    // An empty message produces no lines at all.
    EXPECT_TRUE(ui::about_account_lines("", width, px, font()).empty());
}

TEST(ShortcutsSheet, KeyCapsAreMeasured) {
    ASSERT_TRUE(font().has_font());
    const auto& groups = ui::shortcut_groups();
    EXPECT_EQ(groups[0].rows.size(), 18u);
    EXPECT_EQ(groups[1].rows.size(), 13u);
    const ui::PanelSize size = ui::shortcuts_sheet_size(1);
    render::Pixmap pm(int32_t(size.width), int32_t(size.height));
    ui::paint_shortcuts_sheet(pm, 1, &font());
    // Row 13 is "Ctrl+Alt+Espaço": its cap ends at 16 + text width + 14.
    const float cap_end = 16 + font().measure_line("Ctrl+Alt+Espaço", 12.5f) + 14;
    // Rows are taken to start at y 78 and run 25 pixels apart. The sample is 17 pixels into row
    // 13.
    const int y = 78 + 25 * 13 + 17;
    // Two pixels inside the measured end shows the cap fill, and two pixels past it shows the
    // sheet background. Together they pin the cap width to the measured text.
    EXPECT_TRUE(near_colour(pm.at(int(cap_end) - 2, y), HOVER));
    EXPECT_TRUE(near_colour(pm.at(int(cap_end) + 2, y), BACKGROUND));
    // A short key has a short cap.
    const float short_end = 16 + font().measure_line("Ctrl+Alt+D", 12.5f) + 14;
    EXPECT_LT(short_end + 10, cap_end);
    // Row 0 is sampled here, with its cap taken to be the short key's.
    EXPECT_TRUE(near_colour(pm.at(int(short_end) + 2, 78 + 17), BACKGROUND));
}

}  // namespace
