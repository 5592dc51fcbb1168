// Flyout items on the app side: the setting each changes, whether the flyout stays open,
// the colour refusals with their texts and anchors, the board dialog round trip, and the
// Replay and Bot items that need (or do not need) an open Replay.

#include <algorithm>
#include <vector>

#include "app/panels/colours.h"
#include "app/panels/items.h"
#include "app/account/account.h"
#include "app/frame.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "fixture.h"

namespace apptest {
namespace {

using app::FlyoutKind;
using app::ToolMode;
using ui::FlyoutItem;
using ui::FlyoutItemKind;

constexpr base::Rgba WHITE{255, 255, 255, 255};

class Items : public Core {
public:
    void open(FlyoutKind kind) {
        app::open_flyout(app(), kind);
        ASSERT_TRUE(app().flyout);
    }
    void run(const FlyoutItem& item) {
        app::run_item(app(), item);
        app::sync_frame(app(), shell());
    }
    bool selected(const FlyoutItem& item) { return ui::item_selected(item, app::flyout_state(app())); }
    std::string toast() { return app().toast ? app().toast->text : std::string(); }
    uint8_t toast_anchor() { return app().toast ? app().toast->anchor : 0xFF; }
};

TEST_F(Items, WidthKeepsTheDrawFlyoutOpenAndAPenClosesIt) {
    click_button(3);  // Desenhar: Draw tool and its flyout
    run(FlyoutItem::index(FlyoutItemKind::LineWidth, 3));
    EXPECT_EQ(app().settings.width_index, 3u);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->kind, FlyoutKind::Draw);

    sim.hotkey(1);  // back to Mouse; a pen choice switches to Draw again
    open(FlyoutKind::Draw);
    run(FlyoutItem::pen(model::PenKind::Highlighter));
    EXPECT_EQ(app().settings.tool, ToolMode::Draw);
    EXPECT_FALSE(app().flyout);
    EXPECT_TRUE(selected(FlyoutItem::pen(model::PenKind::Highlighter)));

    open(FlyoutKind::Draw);
    const auto ellipse = FlyoutItem::shape(model::ShapeKind(model::ShapeForm::Ellipse, model::Fill::Translucent));
    run(ellipse);
    EXPECT_TRUE(selected(ellipse));
    EXPECT_FALSE(selected(FlyoutItem::pen(model::PenKind::Highlighter)));
}

TEST_F(Items, SettingsThatKeepTheFlyoutOpen) {
    struct Case {
        FlyoutKind kind;
        FlyoutItem item;
    };
    const Case cases[] = {
        {FlyoutKind::Text, FlyoutItem::index(FlyoutItemKind::TextSize, 3)},
        {FlyoutKind::Stamps, FlyoutItem::index(FlyoutItemKind::StampSize, 0)},
        {FlyoutKind::Trade, FlyoutItem::plain(FlyoutItemKind::NumberCandles)},
        {FlyoutKind::Bot, FlyoutItem::index(FlyoutItemKind::BotTarget, 3)},
        {FlyoutKind::Bot, FlyoutItem::index(FlyoutItemKind::BotStop, 2)},
        // These work without an open Replay: no "Abra o Replay…".
        {FlyoutKind::Replay, FlyoutItem::index(FlyoutItemKind::Speed, 0)},
        {FlyoutKind::Replay, FlyoutItem::plain(FlyoutItemKind::NumberDayCandles)},
        {FlyoutKind::Bot, FlyoutItem::plain(FlyoutItemKind::ObserveToggle)},
    };
    // The day's candle numbers start on; the test flips them off first so the run below
    // shows the item turning on.
    app().replay.number_day_candles = false;
    for (const Case& c : cases) {
        open(c.kind);
        app().toast.reset();
        run(c.item);
        ASSERT_TRUE(app().flyout) << int(c.item.kind);
        EXPECT_EQ(app().flyout->kind, c.kind);
        EXPECT_TRUE(selected(c.item)) << int(c.item.kind);
        EXPECT_NE(toast(), app::NO_REPLAY_TEXT) << int(c.item.kind);
    }
    EXPECT_EQ(app().settings.text_size_index, 3u);
    EXPECT_EQ(app().bot.target_index, 3u);
    EXPECT_EQ(app().replay.speed_index, 0u);
    EXPECT_EQ(toast(), app::OBSERVE_ON_TEXT);
    EXPECT_EQ(toast_anchor(), uint8_t(ui::ToolbarButton::Bot));
}

TEST_F(Items, ToolChoicesSelectTheirModeAndClose) {
    struct Case {
        FlyoutKind kind;
        FlyoutItem item;
        ToolMode mode;
    };
    const Case cases[] = {
        {FlyoutKind::Trade, FlyoutItem::trade_tool(model::TradeTool::Ray), ToolMode::Trade},
        {FlyoutKind::Stamps, FlyoutItem::stamp(model::StampKind::Target), ToolMode::Stamps},
        {FlyoutKind::Trade, FlyoutItem::index(FlyoutItemKind::CandleWidth, 6), ToolMode::Trade},
        {FlyoutKind::Templates, FlyoutItem::plain(FlyoutItemKind::NewTemplate), ToolMode::TemplateCut},
    };
    for (const Case& c : cases) {
        sim.hotkey(1);
        sim.hotkey(1);  // Draw, then Mouse
        open(c.kind);
        run(c.item);
        EXPECT_EQ(app().settings.tool, c.mode) << int(c.item.kind);
        EXPECT_FALSE(app().flyout) << int(c.item.kind);
        EXPECT_TRUE(selected(c.item)) << int(c.item.kind);
    }
    // A candle width chosen in the Trade flyout also picks the candle tool.
    EXPECT_EQ(app().settings.trade_tool, model::TradeTool::Candle);
    EXPECT_EQ(app().settings.candle_width_index, 6u);
}

// The candle the next plain click of the candle tool draws: its block and where it stands.
struct NextCandle {
    uint32_t series;
    float x, open;
};

class BlockItems : public Items {
public:
    // Candles drawn with the candle tool by plain clicks (each continues the last block).
    void click_candle(float x, float y) { sim.click(SurfaceId::Canvas, x, y); }
    NextCandle last_candle() {
        const auto& c = std::get<model::Candle>(app().document.annotations.back().kind);
        return {c.series, c.x, c.open};
    }
    // Block 1 of two candles ending at y 300, then block 2 (a Shift+click) at 900, 700.
    void two_blocks() {
        sim.hotkey(8);  // the candle tool
        click_candle(100, 300);
        click_candle(100, 300);
        canvas(PointerPhase::Press, 900, 700, /*shift=*/true);
        canvas(PointerPhase::Release, 900, 700, true);
        ASSERT_EQ(last_candle().series, 2u);
    }
};

// "Novo bloco de candles" once changed a copy of the block mode that the candle tool never
// read: the next click went on with the old block at its close.
TEST_F(BlockItems, NewBlockItemStartsTheNextCandleWhereTheUserClicks) {
    two_blocks();
    open(FlyoutKind::Trade);
    run(FlyoutItem::block_mode(ui::BLOCK_NEW));
    EXPECT_EQ(app().settings.tool, ToolMode::Trade);
    EXPECT_EQ(app().settings.trade_tool, model::TradeTool::Candle);
    click_candle(1000, 600);
    const NextCandle c = last_candle();
    EXPECT_EQ(c.series, 3u);
    EXPECT_FLOAT_EQ(c.x, 1000);
    EXPECT_FLOAT_EQ(c.open, 600);
    // "Continuar o bloco" then goes on with the last block drawn, wherever the click is.
    click_candle(1000, 600);
    open(FlyoutKind::Trade);
    run(FlyoutItem::block_mode(ui::BLOCK_NEW));
    open(FlyoutKind::Trade);
    run(FlyoutItem::block_mode(ui::BLOCK_CONTINUE));
    click_candle(10, 10);
    EXPECT_EQ(last_candle().series, 3u);
    EXPECT_FLOAT_EQ(last_candle().open, 600);
}

// "Continuar este bloco" in block 1's own flyout once added the candle to block 2, the last
// one drawn.
TEST_F(BlockItems, ContinueThisBlockItemContinuesThatBlockNotTheLastOneDrawn) {
    two_blocks();
    const float block_1_end = std::get<model::Candle>(app().document.annotations[1].kind).x;
    sim.hotkey(1);  // Mouse
    app::open_flyout(app(), FlyoutKind::CandleBlock, 1);
    run(FlyoutItem::plain(FlyoutItemKind::ContinueThisBlock));
    EXPECT_EQ(app().settings.tool, ToolMode::Trade);
    EXPECT_EQ(app().settings.trade_tool, model::TradeTool::Candle);
    click_candle(1500, 900);
    const NextCandle c = last_candle();
    EXPECT_EQ(c.series, 1u);
    EXPECT_GT(c.x, block_1_end);
    EXPECT_LT(c.x, 200);
    EXPECT_FLOAT_EQ(c.open, 300);
}

// The fault: "Largura 8" on a block widened its bodies but kept the old spacing, so the
// candles overlapped (and were saved into a Modelo that way).
TEST_F(BlockItems, WideningABlockSpacesItsCandlesAgainAsNewOnesAre) {
    sim.hotkey(8);  // the candle tool, at its default width
    for (int i = 0; i < 4; ++i) click_candle(400, 300 + 20.0f * float(i % 2));
    std::vector<model::Candle> drawn;
    for (const auto& a : app().document.annotations) drawn.push_back(std::get<model::Candle>(a.kind));
    ASSERT_EQ(drawn.size(), 4u);
    const uint32_t series = drawn[0].series;
    for (uint64_t width : {7u, 0u, 4u}) {  // "Largura 8", "Largura 1", "Largura 5"
        app::open_flyout(app(), FlyoutKind::CandleBlock, series);
        run(FlyoutItem::index(FlyoutItemKind::CandleWidth, width));
        const float body = app::candle_body(width, 1);
        std::vector<model::Candle> now;
        for (const auto& a : app().document.annotations) now.push_back(std::get<model::Candle>(a.kind));
        ASSERT_EQ(now.size(), 4u);
        EXPECT_FLOAT_EQ(now[0].x, drawn[0].x) << width << ": the first candle stays in place";
        for (size_t i = 1; i < now.size(); ++i) {
            EXPECT_FLOAT_EQ(now[i].body, body);
            EXPECT_NEAR(now[i].x - now[i - 1].x, 1.35f * body, 1e-3f) << width << ": candle " << i;
            EXPECT_GT(now[i].x - body / 2, now[i - 1].x + body / 2) << width << ": candle " << i << " overlaps";
            EXPECT_EQ(now[i].open, drawn[i].open) << "prices stay";
        }
    }
    // Undo puts the spacing back with the width, one step for the block.
    for (int i = 0; i < 3; ++i) app::undo(app());
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(std::get<model::Candle>(app().document.annotations[i].kind), drawn[i]) << i;
}

// The Trade flyout once showed "Novo bloco de candles" chosen while the next click went on
// with a block: what it shows is what the next click does.
TEST_F(BlockItems, TradePanelShowsTheBlockModeTheNextClickUses) {
    two_blocks();
    open(FlyoutKind::Trade);
    run(FlyoutItem::block_mode(ui::BLOCK_NEW));
    open(FlyoutKind::Trade);
    EXPECT_TRUE(selected(FlyoutItem::block_mode(ui::BLOCK_NEW)));
    EXPECT_FALSE(selected(FlyoutItem::block_mode(ui::BLOCK_CONTINUE)));
    app::close_panels(app());
    // Ctrl+click on block 1 continues it: the panel no longer offers a new block as chosen.
    canvas(PointerPhase::Press, 100, 300, false, /*ctrl=*/true);
    canvas(PointerPhase::Release, 100, 300, false, true);
    open(FlyoutKind::Trade);
    EXPECT_FALSE(selected(FlyoutItem::block_mode(ui::BLOCK_NEW)));
    EXPECT_TRUE(selected(FlyoutItem::block_mode(ui::BLOCK_CONTINUE)));
    app::close_panels(app());
    click_candle(1500, 900);
    EXPECT_EQ(last_candle().series, 1u);
}

TEST_F(Items, CandleBlockFlyoutActsOnItsBlock) {
    auto candle = [](float x, float body, uint32_t series) {
        return model::Candle{x, 500, 480, 530, 510, body, series};
    };
    model::add(app().document, candle(300, 21, 4), app().settings.ink, 2);
    model::add(app().document, candle(330, 21, 4), app().settings.ink, 2);
    model::add(app().document, candle(600, 9, 5), app().settings.ink, 2);
    app::open_flyout(app(), FlyoutKind::CandleBlock, 4);
    // The block's width (21 → "Largura 5") is the chosen one in its own flyout.
    EXPECT_TRUE(selected(FlyoutItem::index(FlyoutItemKind::CandleWidth, 4)));
    run(FlyoutItem::index(FlyoutItemKind::CandleWidth, 7));
    ASSERT_TRUE(app().flyout);  // only the block changes
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    EXPECT_EQ(app().settings.candle_width_index, 3u);
    EXPECT_EQ(std::get<model::Candle>(app().document.annotations[1].kind).body, 42);
    EXPECT_EQ(std::get<model::Candle>(app().document.annotations[2].kind).body, 9);
    app::undo(app());  // one step for the whole block
    EXPECT_EQ(std::get<model::Candle>(app().document.annotations[0].kind).body, 21);
    EXPECT_EQ(std::get<model::Candle>(app().document.annotations[1].kind).body, 21);

    // Continuing the block takes its width along.
    app::open_flyout(app(), FlyoutKind::CandleBlock, 4);
    run(FlyoutItem::plain(FlyoutItemKind::ContinueThisBlock));
    EXPECT_EQ(app().settings.candle_width_index, 4u);
    EXPECT_EQ(app().settings.tool, ToolMode::Trade);

    app::open_flyout(app(), FlyoutKind::CandleBlock, 4);
    run(FlyoutItem::plain(FlyoutItemKind::DeleteBlock));
    EXPECT_FALSE(app().flyout);
    ASSERT_EQ(app().document.annotations.size(), 1u);
    app::undo(app());
    EXPECT_EQ(app().document.annotations.size(), 3u);
}

// The Numerador cell of the Stamps flyout shows the number the next click places.
TEST_F(Items, TheNumeradorCellShowsTheNextNumber) {
    app::select_tool(app(), ToolMode::Stamps);
    app().settings.stamp = model::StampKind::Number;
    sim.click(SurfaceId::Canvas, 300, 300);
    sim.click(SurfaceId::Canvas, 500, 300);
    open(FlyoutKind::Stamps);
    app::sync_frame(app(), shell());
    const ui::Flyout& f = *app().flyout;
    const FlyoutItem numerador = FlyoutItem::stamp(model::StampKind::Number);
    const auto cell = std::find_if(f.items.begin(), f.items.end(), [&](const ui::PlacedItem& i) { return i.item == numerador; });
    ASSERT_NE(cell, f.items.end());
    // The flyout as painted with a given next number, in the cell's pixels only.
    auto cell_pixels = [&](const render::Pixmap& pm) {
        std::vector<uint32_t> out;
        const base::RectF r = cell->rect;
        for (int32_t y = int32_t(r.y - f.scroll); y < int32_t(r.bottom() - f.scroll); ++y)
            for (int32_t x = int32_t(r.x); x < int32_t(r.right()); ++x) out.push_back(pm.at(x, y));
        return out;
    };
    auto painted_with = [&](uint32_t number) {
        ui::FlyoutState state = app::flyout_state(app());
        state.next_number = number;
        render::Pixmap pm(int32_t(f.width), int32_t(f.height));
        ui::paint_flyout(pm.view(), f, {.state = state, .hovered = std::nullopt, .text = &app().text});
        return cell_pixels(pm);
    };
    ASSERT_NE(painted_with(3), painted_with(2));
    EXPECT_EQ(cell_pixels(shell().surface(SurfaceId::Panel).pixels), painted_with(3));
}

TEST_F(Items, ReplayAndBotItemsWithoutAReplay) {
    const FlyoutItem refused[] = {
        FlyoutItem::plain(FlyoutItemKind::PlayPause),   FlyoutItem::plain(FlyoutItemKind::StepForward),
        FlyoutItem::direction(FlyoutItemKind::Zoom, 1), FlyoutItem::index(FlyoutItemKind::TimeFrame, 1),
        FlyoutItem::plain(FlyoutItemKind::EndReplay),   FlyoutItem::plain(FlyoutItemKind::PointValue),
    };
    for (const FlyoutItem& item : refused) {
        open(FlyoutKind::Replay);
        app().toast.reset();
        run(item);
        EXPECT_EQ(toast(), app::NO_REPLAY_TEXT) << int(item.kind);
        EXPECT_EQ(toast_anchor(), uint8_t(ui::ToolbarButton::Replay));
    }
    EXPECT_FALSE(app().replay.open.has_value());

    open(FlyoutKind::Bot);
    EXPECT_EQ(app::bot_status_line(app()), "Abra o Replay para ligar");
    run(FlyoutItem::plain(FlyoutItemKind::BotToggle));
    EXPECT_FALSE(app().bot.on);
    EXPECT_EQ(toast(), app::NO_REPLAY_TEXT);
    EXPECT_EQ(toast_anchor(), uint8_t(ui::ToolbarButton::Bot));

    app().replay.open.emplace();
    run(FlyoutItem::plain(FlyoutItemKind::BotToggle));
    EXPECT_TRUE(app().bot.on);
    EXPECT_EQ(toast(), app::BOT_ON_TEXT);
    run(FlyoutItem::plain(FlyoutItemKind::BotToggle));
    EXPECT_EQ(toast(), app::BOT_OFF_TEXT);
}

TEST(StatusLines, ReplayAndBot) {
    EXPECT_EQ(app::replay_status_text(false, std::nullopt, false, 3), "Replay · escolha um dia");
    EXPECT_EQ(app::replay_status_text(true, "05/03/2026", false, 3), "Replay · 05/03/2026 · pausado");
    EXPECT_EQ(app::replay_status_text(true, "05/03/2026", true, 0), "Replay · 05/03/2026 · 5×");
    using app::BotAi;
    EXPECT_EQ(app::bot_status_text(true, false, 0, 0, BotAi::Off), "Bot desligado");
    EXPECT_EQ(app::bot_status_text(true, true, 2, 3, BotAi::Ready), "Bot parou: 2 perdas hoje");
    EXPECT_EQ(app::bot_status_text(true, true, 1, 3, BotAi::Ready), "Bot ligado · 3 ops · com IA");
    EXPECT_EQ(app::bot_status_text(true, true, 0, 0, BotAi::Unavailable), "Bot ligado · 0 ops · sem IA");
}

TEST_F(Items, ColourRefusalsLeaveEverythingAndTheFlyoutOpen) {
    struct Case {
        const char* name;
        bool board_on;
        base::Rgba board, ink;
        FlyoutKind kind;
        FlyoutItem item;
        std::string_view text;
        ui::ToolbarButton anchor;
    };
    const Case cases[] = {
        {"white ink on a white board", true, WHITE, {255, 45, 166, 255}, FlyoutKind::Color,
         FlyoutItem::swatch(WHITE), app::INK_CLASHES_TEXT, ui::ToolbarButton::Color},
        {"white board under white ink, board off", false, {0, 0, 0, 255}, WHITE, FlyoutKind::Board,
         FlyoutItem::board(WHITE), app::BOARD_CLASHES_TEXT, ui::ToolbarButton::Board},
    };
    for (const Case& c : cases) {
        app().settings.board_on = c.board_on;
        app().settings.board_colour = c.board;
        app().settings.ink = c.ink;
        open(c.kind);
        EXPECT_TRUE(ui::item_unavailable(c.item, app::flyout_state(app()))) << c.name;
        run(c.item);
        EXPECT_EQ(toast(), c.text) << c.name;
        EXPECT_EQ(toast_anchor(), uint8_t(c.anchor)) << c.name;
        ASSERT_TRUE(app().flyout) << c.name;
        EXPECT_EQ(app().settings.board_on, c.board_on) << c.name;
        EXPECT_EQ(app().settings.board_colour, c.board) << c.name;
        EXPECT_EQ(app().settings.ink, c.ink) << c.name;
    }
}

TEST_F(Items, AcceptedColoursCloseTheFlyout) {
    open(FlyoutKind::Color);
    run(FlyoutItem::swatch(WHITE));  // no board: white ink is fine
    EXPECT_EQ(app().settings.ink, WHITE);
    EXPECT_FALSE(app().flyout);

    open(FlyoutKind::Board);
    run(FlyoutItem::board(ui::BOARD_PALETTE[4]));
    EXPECT_TRUE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_colour, ui::BOARD_PALETTE[4]);
    EXPECT_FALSE(app().flyout);
    // "Transparente", then Ctrl+Alt+B brings the last board colour back.
    open(FlyoutKind::Board);
    run(FlyoutItem::board(std::nullopt));
    EXPECT_FALSE(app().settings.board_on);
    sim.hotkey(10);
    EXPECT_TRUE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_colour, ui::BOARD_PALETTE[4]);
}

TEST_F(Items, BoardDialogRoundTrip) {
    const auto custom = FlyoutItem::plain(FlyoutItemKind::BoardCustom);
    open(FlyoutKind::Board);
    shell().set_colour_answer(base::rgb(0x10, 0x20, 0x30));
    run(custom);
    EXPECT_FALSE(app().flyout);
    EXPECT_EQ(shell().colour_dialog_count(), 1);
    EXPECT_EQ(shell().last_colour_initial(), WHITE);  // the remembered board colour
    EXPECT_TRUE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_colour, base::rgb(0x10, 0x20, 0x30));
    EXPECT_TRUE(selected(custom));

    // The ink's own colour from the dialog: refused, but kept on the item and offered next time.
    open(FlyoutKind::Board);
    shell().set_colour_answer(app().settings.ink.with_alpha(255));
    run(custom);
    EXPECT_EQ(toast(), app::BOARD_CLASHES_TEXT);
    EXPECT_EQ(app().settings.board_colour, base::rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(app().settings.board_custom, app().settings.ink.with_alpha(255));
    shell().set_colour_answer(std::nullopt);  // cancelled: nothing changes
    run(custom);
    EXPECT_EQ(shell().last_colour_initial(), app().settings.ink.with_alpha(255));
    EXPECT_EQ(app().settings.board_colour, base::rgb(0x10, 0x20, 0x30));

    // A preset colour from the dialog selects the preset, not the custom item.
    shell().set_colour_answer(base::rgb(0x1E, 0x1E, 0x1E));
    run(custom);
    EXPECT_TRUE(selected(FlyoutItem::board(base::rgb(0x1E, 0x1E, 0x1E))));
    EXPECT_FALSE(selected(custom));
}

TEST_F(Items, TemplateDeletionNeedsTwoClicksOnTheSameCross) {
    app().templates.list = {model::Template{9, "Modelo 2", 40, 40, {}}, model::Template{8, "Modelo 1", 40, 40, {}}};
    open(FlyoutKind::Templates);
    const auto cross9 = FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, 9);
    run(cross9);
    EXPECT_EQ(app().templates.pending_delete, 9u);
    // Any other item disarms it.
    run(FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, 8));
    EXPECT_EQ(app().templates.pending_delete, 8u);
    open(FlyoutKind::Templates);
    run(FlyoutItem::plain(FlyoutItemKind::NewTemplate));
    EXPECT_FALSE(app().templates.pending_delete);

    // So do a press on the canvas and the opening of another panel.
    open(FlyoutKind::Templates);
    run(cross9);
    sim.hotkey(1);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 900, 500);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 900, 500);
    EXPECT_FALSE(app().templates.pending_delete);
    open(FlyoutKind::Templates);
    run(cross9);
    click_button(19);
    EXPECT_FALSE(app().templates.pending_delete);

    open(FlyoutKind::Templates);
    run(cross9);
    run(cross9);
    ASSERT_EQ(app().templates.list.size(), 1u);
    EXPECT_EQ(app().templates.list[0].id, 8u);
    EXPECT_FALSE(app().templates.pending_delete);
    ASSERT_TRUE(app().flyout);  // rebuilt in place
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

class PanelWindow : public Core {
public:
    void panel(PointerPhase phase, float x, float y) { sim.pointer(SurfaceId::Panel, phase, x, y); }
    void panel_click(float x, float y) { sim.click(SurfaceId::Panel, x, y); }
    std::string title(size_t i) {
        return ui::title_text(*app().flyout, i, app::flyout_state(app()), app().flyout_hovered).text;
    }
};

TEST_F(PanelWindow, HoverNamesTheItemInItsSectionTitleUntilThePointerLeaves) {
    click_button(3);
    panel(PointerPhase::Move, 114, 204);  // shapes: second row, third column
    EXPECT_EQ(title(0), "Desenhar");
    EXPECT_EQ(title(1), "Espessura");
    EXPECT_EQ(title(2), "Elipse translúcida");
    EXPECT_TRUE(app().dirty.panel == false);  // presented already
    sim.leave(SurfaceId::Panel);
    EXPECT_FALSE(app().flyout_hovered);
    EXPECT_EQ(title(2), "Formas");
}

TEST_F(PanelWindow, AnItemActsOnTheReleaseOverIt) {
    click_button(3);
    panel(PointerPhase::Press, 156, 106);  // "Extra grossa"
    EXPECT_EQ(app().settings.width_index, 1u);
    panel(PointerPhase::Release, 156, 106);
    EXPECT_EQ(app().settings.width_index, 3u);
    panel_click(5, 5);  // the margin: no item
    ASSERT_TRUE(app().flyout);
    // Draw clicked a second time closes the flyout and returns to Mouse.
    click_button(3);
    EXPECT_FALSE(app().flyout);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
}

TEST_F(PanelWindow, AtMostOnePanelAndTheSheetIgnoresClicks) {
    click_button(13);
    ASSERT_TRUE(app().flyout);
    sim.hotkey(11);  // Ctrl+Alt+A replaces the flyout by the sheet
    EXPECT_FALSE(app().flyout);
    EXPECT_TRUE(app().shortcuts_panel.open);
    auto sheet = shell().surface(SurfaceId::Panel).state;
    EXPECT_EQ(sheet.shown_rect.width, 790);
    panel_click(100, 100);
    EXPECT_TRUE(app().shortcuts_panel.open);
    EXPECT_EQ(app().settings.ink, (base::Rgba{255, 45, 166, 255}));
    // A press on the canvas puts it away.
    sim.hotkey(1);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 900, 500);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 900, 500);
    EXPECT_FALSE(app().shortcuts_panel.open);

    click_button(19);
    ASSERT_TRUE(app().about_panel.open);
    sim.hotkey(11);
    EXPECT_FALSE(app().about_panel.open);
    EXPECT_TRUE(app().shortcuts_panel.open);
    sim.hotkey(11);
    EXPECT_FALSE(app().shortcuts_panel.open);
    EXPECT_FALSE(shell().surface(SurfaceId::Panel).state.shown);
}

// Pixels of the About panel between the account row and the shortcuts button that are not
// the panel's background: where the latest account message is written.
int account_message_ink(const render::Pixmap& pm) {
    const uint32_t background = pm.at(150, 262);
    int ink = 0;
    for (int32_t y = 188; y < 256; ++y)
        for (int32_t x = 16; x < 284; ++x) ink += pm.at(x, y) != background;
    return ink;
}

TEST_F(PanelWindow, AccountRowSignsInOnceAndShowsTheLatestAccountMessage) {
    click_button(19);
    const render::Pixmap& pm = shell().surface(SurfaceId::Panel).pixels;
    EXPECT_EQ(account_message_ink(pm), 0) << "no account message yet";
    panel(PointerPhase::Move, 150, 169);
    EXPECT_EQ(app().about_panel.hovered, uint8_t(app::AboutRowId::Account));

    panel_click(150, 169);
    EXPECT_TRUE(app().account.account_busy);
    EXPECT_EQ(app().account.account_line, "Abrindo o navegador…");
    EXPECT_GT(account_message_ink(pm), 50) << "the message is painted under the row";
    panel_click(150, 169);  // ignored while the sign-in request is under way
    EXPECT_TRUE(app().about_panel.open);

    // The fake service answers nothing: the sign-in ends with the connection error.
    sim.wait_for_workers(5000);
    EXPECT_EQ(shell().fake_http().requests().size(), 1u) << "one click, one request";
    EXPECT_FALSE(app().account.account_busy);
    ASSERT_TRUE(app().account.account_line);
    EXPECT_TRUE(app().account.account_line->starts_with("Não deu para entrar: sem conexão com o servidor ("))
        << *app().account.account_line;
    EXPECT_TRUE(shell().opened_urls().empty());

    // Signed in, the same row reads "Sair desta conta" and a click signs out.
    const render::Pixmap signed_out_look = pm;
    app().account.device_token = base::Secret("Abc-_" + std::string(38, 'z'));
    app().account.account_line.reset();
    app().dirty.panel = true;
    app::sync_frame(app(), shell());
    EXPECT_EQ(app::account_row_text(app()), "Sair desta conta");
    EXPECT_NE(pm.at(150, 169), 0u);
    bool row_changed = false;
    for (int32_t x = 16; x < 284 && !row_changed; ++x)
        for (int32_t y = 152; y < 186 && !row_changed; ++y) row_changed = pm.at(x, y) != signed_out_look.at(x, y);
    EXPECT_TRUE(row_changed) << "the row's label changed";
    panel_click(150, 169);
    EXPECT_EQ(app().account.account_line, "Saindo desta conta…");
    sim.wait_for_workers(5000);
    EXPECT_FALSE(app().account.device_token);
    EXPECT_EQ(app::account_row_text(app()), "Entrar na conta");

    panel_click(150, 295);  // the shortcuts button replaces the About panel by the sheet
    EXPECT_TRUE(app().shortcuts_panel.open);
    EXPECT_FALSE(app().about_panel.open);
}

TEST_F(PanelWindow, VerticalBarAtTheRightEdgeOpensTheFlyoutToItsLeft) {
    app().toolbar.x = 1920 - 8 - 44;
    app::sync_frame(app(), shell());
    click_button(3);
    auto r = shell().surface(SurfaceId::Panel).state.shown_rect;
    EXPECT_EQ(r.x, 1920 - 8 - 44 - 8 - 186);
}

TEST_F(PanelWindow, CandleBlockFlyoutSitsBesideItsBlockAndGoesWithIt) {
    const uint64_t id = model::add(app().document, model::Candle{400, 500, 480, 530, 510, 16, 2}, app().settings.ink, 2);
    app::open_flyout(app(), FlyoutKind::CandleBlock, 2);
    app::sync_frame(app(), shell());
    auto panel = shell().surface(SurfaceId::Panel).state;
    ASSERT_TRUE(panel.shown);
    // Right of the candle (x 392..408) by 10, level with its top.
    EXPECT_EQ(panel.shown_rect.x, 418);
    EXPECT_EQ(panel.shown_rect.y, 480);
    model::remove_ids(app().document, std::span<const uint64_t>(&id, 1));
    app().dirty.panel = true;
    app::sync_frame(app(), shell());
    EXPECT_FALSE(shell().surface(SurfaceId::Panel).state.shown);
}

TEST_F(PanelWindow, LongTemplateListScrollsWithTheWheel) {
    for (uint64_t id = 1; id <= 60; ++id) app().templates.list.push_back({id, "Modelo", 40, 40, {}});
    click_button(6);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->height, 1080u);
    EXPECT_EQ(shell().surface(SurfaceId::Panel).state.shown_rect.height, 1080);
    sim.wheel(SurfaceId::Panel, 100, 500, -120 * 3);
    EXPECT_EQ(app().flyout->scroll, 3 * 66.0f);
    sim.wheel(SurfaceId::Panel, 100, 500, 120 * 30);
    EXPECT_EQ(app().flyout->scroll, 0.0f);
}

}  // namespace
}  // namespace apptest
