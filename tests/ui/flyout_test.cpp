// Flyout layout, item catalogue and placement: window sizes, the order and place of cells,
// titles replaced by the hovered item's label, which items count as chosen or unavailable,
// where the window goes beside the bar, and the scrolled Templates list.

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/flyout.h"

namespace {

using model::Fill;
using model::ShapeForm;
using model::ShapeKind;
using ui::build_flyout;
using ui::FlyoutItem;
using ui::FlyoutItemKind;
using ui::FlyoutKind;
using ui::FlyoutState;

// Every case builds its flyout from a default FlyoutState and checks the pixel size. The 1.5 rows
// are exactly 1.5 times their scale-1 rows (186 → 279, 74 → 111, 270 → 405, 150 → 225) because
// each length, once rounded, is whole.
TEST(FlyoutLayout, WindowSizes) {
    struct Case {
        FlyoutKind kind;
        float scale;
        uint32_t width, height;
    };
    const Case cases[] = {
        {FlyoutKind::Text, 1, 186, 74},      {FlyoutKind::Draw, 1, 186, 270},   {FlyoutKind::Color, 1, 186, 150},
        {FlyoutKind::Stamps, 1, 242, 210},   {FlyoutKind::Board, 1, 186, 112},  {FlyoutKind::Templates, 1, 288, 124},
        {FlyoutKind::Bot, 1, 186, 292},      {FlyoutKind::Replay, 1, 186, 352}, {FlyoutKind::Trade, 1, 186, 330},
        {FlyoutKind::CandleBlock, 1, 186, 172},
        // At 1.5 every length is rounded on its own: margin 18, band 33, gap 9, cells 54 × 48.
        {FlyoutKind::Text, 1.5f, 279, 111},  {FlyoutKind::Draw, 1.5f, 279, 405},
        {FlyoutKind::Color, 1.5f, 279, 225},
    };
    for (const Case& c : cases) {
        ui::Flyout f = build_flyout(c.kind, c.scale, FlyoutState{});
        EXPECT_EQ(f.width, c.width) << int(c.kind) << " at " << c.scale;
        EXPECT_EQ(f.height, c.height) << int(c.kind) << " at " << c.scale;
        // Before limit_flyout_height runs, the window is as tall as its content. Only the scrolled
        // Templates test below makes height smaller than content_height.
        EXPECT_EQ(f.content_height, f.height);
    }
}

// Cells are 36 × 32, and each column is 42 from the last (cell 36 plus gap 6). So column c starts
// at 12 + 42·c, and four columns fill the 186 width: 138 + 36 + 12 = 186.
TEST(FlyoutLayout, DrawGridTitlesAndCells) {
    ui::Flyout f = build_flyout(FlyoutKind::Draw, 1, FlyoutState{});
    ASSERT_EQ(f.titles.size(), 3u);
    EXPECT_EQ(f.titles[0].text, "Desenhar");
    EXPECT_EQ(f.titles[0].x, 12);
    EXPECT_EQ(f.titles[0].y, 23);  // top start 8 + baseline offset 15
    EXPECT_EQ(f.titles[1].y, 83);
    EXPECT_EQ(f.titles[2].text, "Formas");
    ASSERT_EQ(f.items.size(), 20u);
    EXPECT_EQ(f.items[0].rect, (base::RectF{12, 30, 36, 32}));
    EXPECT_EQ(f.items[1].rect, (base::RectF{54, 30, 36, 32}));
    // Second row, third column of the shapes: the translucent ellipse.
    const ui::PlacedItem& ellipse = f.items[8 + 6];
    // The shape cells begin at item 8 and run four to a row, so item 14 is row 1, column 2. That
    // gives x = 12 + 2·42 = 96. With a row step of 38 (32 plus gap 6), the shapes' first row is at
    // y 150.
    EXPECT_EQ(ellipse.item, FlyoutItem::shape(ShapeKind(ShapeForm::Ellipse, Fill::Translucent)));
    EXPECT_EQ(ellipse.rect, (base::RectF{96, 188, 36, 32}));
}

// title_text swaps in the hovered item's label only for the section that holds the item. The
// ellipse is in section 2 (Formas), so sections 0 and 1 keep their built text.
TEST(FlyoutLayout, HoveredLabelReplacesOnlyItsSectionTitle) {
    FlyoutState state;
    ui::Flyout f = build_flyout(FlyoutKind::Draw, 1, state);
    auto hovered = FlyoutItem::shape(ShapeKind(ShapeForm::Ellipse, Fill::Translucent));
    EXPECT_EQ(ui::title_text(f, 0, state, hovered).text, "Desenhar");
    EXPECT_EQ(ui::title_text(f, 1, state, hovered).text, "Espessura");
    EXPECT_EQ(ui::title_text(f, 2, state, hovered).text, "Elipse translúcida");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ui::title_text(f, i, state, std::nullopt).text, f.titles[i].text);
    // An ink swatch has no label: hovering it leaves "Cor".
    ui::Flyout colours = build_flyout(FlyoutKind::Color, 1, state);
    EXPECT_EQ(ui::title_text(colours, 0, state, colours.items[3].item).text, "Cor");
}

// The status strings in FlyoutState take the place of the first section's title. A hovered item's
// label still overrides them, but only when that item sits in the first section.
TEST(FlyoutLayout, ReplayAndBotFirstTitlesShowTheirStatusLines) {
    FlyoutState state;
    state.replay_status = "Replay · escolha um dia";
    state.bot_status = "Bot desligado";
    ui::Flyout replay = build_flyout(FlyoutKind::Replay, 1, state);
    EXPECT_EQ(ui::title_text(replay, 0, state, std::nullopt).text, "Replay · escolha um dia");
    // A hovered item of the first section wins; one of another section leaves the status.
    EXPECT_EQ(ui::title_text(replay, 0, state, FlyoutItem::plain(FlyoutItemKind::GoToDate)).text,
              "Ir para a data…");
    EXPECT_EQ(ui::title_text(replay, 0, state, FlyoutItem::index(FlyoutItemKind::Speed, 1)).text,
              "Replay · escolha um dia");
    ui::Flyout bot = build_flyout(FlyoutKind::Bot, 1, state);
    EXPECT_EQ(ui::title_text(bot, 0, state, std::nullopt).text, "Bot desligado");
}

// Build order is: one delete item per template in list order, then NewTemplate, then the
// thumbnails. At scale 1, three 84-wide columns fill 288: 12 + 3·84 + 2·6 + 12. The second cell
// therefore starts at 12 + 84 + 6 = 102.
TEST(FlyoutLayout, TemplatesPutEveryDeleteFirst) {
    FlyoutState state;
    state.templates = {7, 3};
    ui::Flyout f = build_flyout(FlyoutKind::Templates, 1, state);
    ASSERT_EQ(f.items.size(), 5u);
    EXPECT_EQ(f.items[0].item, FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, 7));
    EXPECT_EQ(f.items[1].item, FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, 3));
    EXPECT_EQ(f.items[2].item.kind, FlyoutItemKind::NewTemplate);
    const base::RectF thumb = f.items[3].rect;  // template 7, second cell
    EXPECT_EQ(thumb, (base::RectF{102, 30, 84, 60}));
    // The × is a 16 × 16 square inset 2 from the thumbnail's top-right corner. For thumb 7 it
    // spans x 168..184 and y 32..48.
    EXPECT_EQ(f.items[0].rect, (base::RectF{thumb.right() - 18, thumb.y + 2, 16, 16}));
    // A click on the × finds the delete item, not the thumbnail under it.
    EXPECT_EQ(ui::flyout_hit(f, {thumb.right() - 10, thumb.y + 10}), 0u);
    EXPECT_EQ(ui::flyout_hit(f, thumb.centre()), 3u);
    EXPECT_EQ(f.titles.size(), 1u);

    // With no templates there is a second title, a hint line placed at baseline y 105.
    ui::Flyout empty = build_flyout(FlyoutKind::Templates, 1, FlyoutState{});
    ASSERT_EQ(empty.titles.size(), 2u);
    EXPECT_EQ(empty.titles[1].text, "Recorte uma área para criar o primeiro");
    EXPECT_EQ(empty.titles[1].y, 105);
}

// With one template, the items are delete 4, NewTemplate, then thumb 4, so items[2] is the
// thumbnail. The armed-deletion warning and its red colour take precedence over that hovered
// thumbnail's label.
TEST(FlyoutLayout, ArmedDeletionTurnsTheFirstTitleRed) {
    FlyoutState state;
    state.templates = {4};
    state.pending_delete = 4;
    ui::Flyout f = build_flyout(FlyoutKind::Templates, 1, state);
    ui::TitleText t = ui::title_text(f, 0, state, f.items[2].item);
    EXPECT_EQ(t.text, "Clique no × de novo para apagar");
    EXPECT_EQ(t.colour, base::Rgba::from_packed(0xFF2B2BE0));
}

// Item rects stay in content coordinates, and flyout_hit takes window points: a content y minus
// the scroll. scroll_flyout returns false when the offset cannot move, as at the top with a
// negative step.
TEST(FlyoutLayout, LongTemplateListScrollsWithinTheMonitor) {
    FlyoutState state;
    for (uint64_t id = 1; id <= 60; ++id) state.templates.push_back(id);
    ui::Flyout f = build_flyout(FlyoutKind::Templates, 1, state);
    ASSERT_GT(f.content_height, 1080u);
    ui::limit_flyout_height(f, 1080);
    EXPECT_EQ(f.height, 1080u);
    EXPECT_FALSE(ui::scroll_flyout(f, -1));  // already at the top
    // The last template cannot be reached before scrolling, and can after.
    const ui::PlacedItem& last = f.items.back();
    ASSERT_EQ(last.item, FlyoutItem::template_item(FlyoutItemKind::TemplateThumb, 60));
    EXPECT_GT(last.rect.y, 1080);
    // A step of 100 goes past the end, so the offset clamps to the largest value, content_height −
    // height.
    EXPECT_TRUE(ui::scroll_flyout(f, 100));
    EXPECT_EQ(f.scroll, float(f.content_height - f.height));
    base::Point on_screen{last.rect.centre().x, last.rect.centre().y - f.scroll};
    ASSERT_LT(on_screen.y, 1080);
    EXPECT_EQ(ui::flyout_hit(f, on_screen), f.items.size() - 1);
    // There is content at this depth, but y 1085 is below the 1080-high window, so nothing is hit.
    EXPECT_FALSE(ui::flyout_hit(f, {on_screen.x, 1085}));  // below the window
}

// item_label looks up fixed text by item kind and index. Ink swatches return nullopt, and
// title_text relies on that to leave the section title unchanged.
TEST(FlyoutItems, Labels) {
    using K = FlyoutItemKind;
    struct Case {
        FlyoutItem item;
        std::optional<std::string_view> label;
    };
    const Case cases[] = {
        {FlyoutItem::trade_tool(model::TradeTool::FibHalf), "Fibo 50%"},
        {FlyoutItem::index(K::BotStop, 0), "Stop atrás do pavio"},
        {FlyoutItem::index(K::LineWidth, 9), "Extra grossa"},
        {FlyoutItem::index(K::CandleWidth, 12), "Largura 8 (larga)"},
        {FlyoutItem::pen(model::PenKind::Vanishing), "Caneta que some"},
        {FlyoutItem::shape(ShapeKind(ShapeForm::Diamond, Fill::Solid)), "Losango cheio"},
        {FlyoutItem::shape(ShapeKind(ShapeForm::DoubleArrow)), "Seta dupla"},
        {FlyoutItem::stamp(model::StampKind::Number), "Numerador"},
        {FlyoutItem::block_mode(ui::BLOCK_NEW), "Novo bloco de candles"},
        {FlyoutItem::board(std::nullopt), "Transparente"},
        {FlyoutItem::board(base::rgb(0, 0, 0)), "Quadro nesta cor"},
        {FlyoutItem::swatch(base::rgb(255, 0, 0)), std::nullopt},
        {FlyoutItem::plain(K::PlayPause), "Play/pausa  Ctrl+Alt+Espaço"},
        {FlyoutItem::index(K::Speed, 7), "20× o tempo real"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::item_label(c.item), c.label) << int(c.item.kind);
}

// A default FlyoutState has the pen chosen. Setting a shape deselects the pen. A shape counts as
// chosen only when both form and fill match.
TEST(FlyoutItems, DrawToolSelection) {
    FlyoutState pen;
    EXPECT_TRUE(ui::item_selected(FlyoutItem::pen(model::PenKind::Pen), pen));
    EXPECT_FALSE(ui::item_selected(FlyoutItem::shape(ShapeKind(ShapeForm::Line)), pen));

    FlyoutState ellipse;
    ellipse.shape = ShapeKind(ShapeForm::Ellipse, Fill::Solid);
    EXPECT_FALSE(ui::item_selected(FlyoutItem::pen(model::PenKind::Pen), ellipse));
    EXPECT_TRUE(ui::item_selected(FlyoutItem::shape(ShapeKind(ShapeForm::Ellipse, Fill::Solid)), ellipse));
    EXPECT_FALSE(ui::item_selected(FlyoutItem::shape(ShapeKind(ShapeForm::Ellipse, Fill::Outline)), ellipse));
}

// Swatch selection compares all four bytes. An ink one alpha step off the first swatch matches no
// palette entry.
TEST(FlyoutItems, InkSwatchNeedsAllFourBytes) {
    FlyoutState state;
    state.ink = base::rgb(0xFF, 0x3B, 0x30, 254);  // the first swatch but for alpha
    for (base::Rgba c : ui::INK_PALETTE) EXPECT_FALSE(ui::item_selected(FlyoutItem::swatch(c), state));
    state.ink = base::rgb(0xFF, 0x3B, 0x30);
    EXPECT_TRUE(ui::item_selected(FlyoutItem::swatch(ui::INK_PALETTE[0]), state));
}

// With no board colour, Transparent is the chosen option. A board colour counts as Custom when it
// is set but equal to no preset. When it is 0x1E1E1E, the loop expects exactly the matching preset
// to be chosen and Custom to be off.
TEST(FlyoutItems, BoardSelectionPresetOrCustom) {
    const auto custom = FlyoutItem::plain(FlyoutItemKind::BoardCustom);
    const auto transparent = FlyoutItem::board(std::nullopt);
    FlyoutState state;
    EXPECT_TRUE(ui::item_selected(transparent, state));
    EXPECT_FALSE(ui::item_selected(custom, state));

    state.board = base::rgb(0x10, 0x20, 0x30);
    EXPECT_TRUE(ui::item_selected(custom, state));
    EXPECT_FALSE(ui::item_selected(transparent, state));

    state.board = base::rgb(0x1E, 0x1E, 0x1E);
    EXPECT_FALSE(ui::item_selected(custom, state));
    for (base::Rgba c : ui::BOARD_PALETTE)
        EXPECT_EQ(ui::item_selected(FlyoutItem::board(c), state), c == base::rgb(0x1E, 0x1E, 0x1E));
}

// A colour option is unavailable when it equals the colour on the other side. A board option
// matching the ink is blocked, and an ink swatch matching the board is blocked. Transparent and
// Custom stay available in these cases.
TEST(FlyoutItems, ClashingColoursAreUnavailable) {
    const auto white = base::rgb(255, 255, 255);
    FlyoutState state;
    state.ink = white;
    // The white board option is covered while the ink is white, even with no board shown.
    EXPECT_TRUE(ui::item_unavailable(FlyoutItem::board(white), state));
    EXPECT_FALSE(ui::item_unavailable(FlyoutItem::board(base::rgb(0, 0, 0)), state));
    EXPECT_FALSE(ui::item_unavailable(FlyoutItem::board(std::nullopt), state));

    FlyoutState board;
    EXPECT_FALSE(ui::item_unavailable(FlyoutItem::swatch(white), board));
    board.board = white;
    EXPECT_TRUE(ui::item_unavailable(FlyoutItem::swatch(white), board));
    EXPECT_FALSE(ui::item_unavailable(FlyoutItem::plain(FlyoutItemKind::BoardCustom), board));
}

// time_frames_allowed is a bitmask indexed by the time-frame item's index. 0b0011 sets bits 0 and
// 1, so index 1 is offered and index 2 is not.
TEST(FlyoutItems, TimeFramesTheDataDoNotAllow) {
    FlyoutState state;
    state.time_frames_allowed = 0b0011;
    EXPECT_FALSE(ui::item_unavailable(FlyoutItem::index(FlyoutItemKind::TimeFrame, 1), state));
    EXPECT_TRUE(ui::item_unavailable(FlyoutItem::index(FlyoutItemKind::TimeFrame, 2), state));
    // Without a loaded Replay no time frame is the chosen one.
    EXPECT_FALSE(ui::item_selected(FlyoutItem::index(FlyoutItemKind::TimeFrame, 0), state));
}

// At scale 1 the gap is 8. Next to a vertical bar, x = 16 + 44 + 8 = 68, and y = 185 + 100 − 8 =
// 277 (bar top plus button y minus the gap). Against the right edge it goes to the bar's left:
// 1860 − 8 − 186 = 1666. Above a bottom bar, y = 1028 − 8 − 270 = 750. Near the bottom it clamps
// to 1080 − 270 = 810. At 1.5 the gap becomes 12: x = 16 + 66 + 12 = 94 and y = 185 + 100 − 12 =
// 273.
TEST(FlyoutPlacement, BesideTheBar) {
    const base::RectI monitor{0, 0, 1920, 1080};
    const base::RectF button{7, 100, 30, 30};
    struct Case {
        const char* name;
        base::RectI toolbar;
        ui::ToolbarOrientation orientation;
        float scale;
        base::RectI want;
    };
    using O = ui::ToolbarOrientation;
    const Case cases[] = {
        {"vertical bar at the left: right of it, 8 before the button", {16, 185, 44, 710}, O::Vertical, 1,
         {68, 277, 186, 270}},
        {"vertical bar at the right edge: to its left", {1860, 185, 44, 710}, O::Vertical, 1, {1666, 277, 186, 270}},
        {"horizontal bar at the top: below it", {600, 8, 710, 44}, O::Horizontal, 1, {599, 60, 186, 270}},
        {"horizontal bar at the bottom: above it", {600, 1028, 710, 44}, O::Horizontal, 1, {599, 750, 186, 270}},
        {"near the bottom: kept inside", {16, 900, 44, 170}, O::Vertical, 1, {68, 810, 186, 270}},
        {"at 1.5: gap 12, 12 before the button", {16, 185, 66, 710}, O::Vertical, 1.5f, {94, 273, 186, 270}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::place_flyout(186, 270, button, c.toolbar, c.orientation, monitor, c.scale), c.want) << c.name;
    }
}

// A 900-high window cannot fit in 600, so the top edge wins and y is the monitor's top, 50.
TEST(FlyoutPlacement, TallerThanTheMonitorKeepsItsTopVisible) {
    const base::RectI monitor{100, 50, 800, 600};
    base::RectI r = ui::place_flyout(186, 900, base::RectF{7, 300, 30, 30}, {116, 60, 44, 710},
                                     ui::ToolbarOrientation::Vertical, monitor, 1);
    EXPECT_EQ(r.y, 50);
    // A button missing from a collapsed bar counts as an empty rectangle at the origin.
    r = ui::place_flyout(186, 270, std::nullopt, {500, 500, 44, 58}, ui::ToolbarOrientation::Vertical, monitor, 1);
    // For the null button, x = 500 + 44 + 8 = 552 and y = 500 + 0 − 8 = 492. That would overrun
    // the monitor bottom at 650, so y is pulled up to 650 − 270 = 380.
    EXPECT_EQ(r, (base::RectI{552, 380, 186, 270}));
}

// The block rect is taken relative to the monitor's origin, and the flyout goes 10 to its right:
// 400 + 80 + 10 = 490, at the block's y.
TEST(FlyoutPlacement, CandleBlockBesideItsBlock) {
    const base::RectI monitor{1920, 0, 1920, 1080};
    EXPECT_EQ(ui::place_block_flyout(186, 188, {400, 300, 80, 120}, monitor, 1),
              (base::RectI{1920 + 490, 300, 186, 188}));
    // No room on the right: to the left of the block.
    EXPECT_EQ(ui::place_block_flyout(186, 188, {1700, 1000, 80, 120}, monitor, 1),
              (base::RectI{1920 + 1700 - 10 - 186, 1080 - 188, 186, 188}));
}

// Both CandleBlock and Calendar anchor to the Replay button, since neither has a toolbar button of
// its own.
TEST(FlyoutPlacement, AnchorButtons) {
    EXPECT_EQ(ui::flyout_anchor(FlyoutKind::Draw), ui::ToolbarButton::Draw);
    EXPECT_EQ(ui::flyout_anchor(FlyoutKind::Color), ui::ToolbarButton::Color);
    EXPECT_EQ(ui::flyout_anchor(FlyoutKind::CandleBlock), ui::ToolbarButton::Replay);
    EXPECT_EQ(ui::flyout_anchor(FlyoutKind::Calendar), ui::ToolbarButton::Replay);
}

}  // namespace
