// The Replay through the program: the toolbar button, the calendar panel, the
// dragged chart area, playback on the animation timer, the hotkeys, the
// corner buttons, closing, and drawings that stay on their price and time.

#include <cmath>
#include <variant>

#include "app/panels/items.h"
#include "app/replay/anchor.h"
#include "app/replay/chart_paint.h"
#include "app/replay/replay.h"
#include "app/replay/session.h"
#include "app/replay/trading.h"
#include "app/tools/magnet.h"
#include "damage_check.h"
#include "replay_fixture.h"
#include "render/raster/pixmap.h"
#include "ui/calendar.h"

namespace {

using apptest::Core;
using apptest::ReplayCore;
using apptest::day;
using apptest::PointerPhase;
using apptest::SurfaceId;

constexpr int32_t HOTKEY_NEXT = 13, HOTKEY_BACK = 14, HOTKEY_PLAY = 15;

TEST_F(ReplayCore, CalendarDayThenAreaOpensTheChart) {
    click_button(7);
    ASSERT_TRUE(app().flyout);
    click_arrow(ui::CalendarItemKind::NextMonth);  // unavailable: nothing changes
    EXPECT_EQ(app().flyout->param, 2026 * 12 + 10);
    for (int i = 0; i < 8; ++i) click_arrow(ui::CalendarItemKind::PreviousMonth);
    EXPECT_EQ(app().flyout->param, 2026 * 12 + 2);
    click_arrow(ui::CalendarItemKind::PreviousMonth);
    EXPECT_EQ(app().flyout->param, 2026 * 12 + 2);

    click_day(day(2026, 3, 3));  // no session
    EXPECT_EQ(toast(), "Sem pregão neste dia");
    EXPECT_FALSE(app().replay.pending);

    click_button(7);
    for (int i = 0; i < 8; ++i) click_arrow(ui::CalendarItemKind::PreviousMonth);
    click_day(day(2026, 3, 5));
    EXPECT_FALSE(app().flyout);
    EXPECT_TRUE(app().replay.pending);
    EXPECT_EQ(app().settings.tool, app::ToolMode::TemplateCut);
    EXPECT_EQ(toast(), "Arraste a área do gráfico");
    EXPECT_NE(sim.state_line().find("replay=pending"), std::string::npos);

    drag_canvas({100, 100}, {259, 500});  // 159 wide
    EXPECT_EQ(toast(), "Área pequena demais para o gráfico — arraste uma maior");
    EXPECT_TRUE(app().replay.pending);
    EXPECT_EQ(app().settings.tool, app::ToolMode::TemplateCut);

    drag_canvas({100, 100}, {260, 260});  // 160 × 160
    ASSERT_TRUE(app().replay.open);
    EXPECT_FALSE(app().replay.pending);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_EQ(toast(), "Replay em 05/03/2026: Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play");
    EXPECT_EQ(app().replay.open->cursor, 1u);
    // The chart's background fills the area on the canvas.
    auto px = canvas_pixel(104, 200);  // the margin left of the plot
    EXPECT_EQ(render::pixel_r(px), 0x13);
    EXPECT_EQ(render::pixel_g(px), 0x17);
    EXPECT_EQ(render::pixel_b(px), 0x22);
    EXPECT_TRUE(shell().surface(SurfaceId::ChartInput).state.shown);
    auto line = sim.state_line();
    EXPECT_NE(line.find("replay=open day=05/03/2026 cursor=1 bar=1/"), std::string::npos) << line;
    EXPECT_NE(line.find(" tf=5 playing=0 first_visible=0 visible=60 price_min="), std::string::npos) << line;

    // The Replay button now opens the Replay's options, and the calendar marks the current day.
    click_button(7);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->kind, app::FlyoutKind::Replay);
}

// The hover fill and "Começar em 18/11/2026" stayed after the pointer left the calendar, and
// came back over the arrow when "Ir para a data…" opened it again.
TEST_F(ReplayCore, TheCalendarKeepsAStaleHover) {
    auto hover_day = [&](int64_t d) {
        auto layout = ui::layout_calendar(app().flyout->param, app().flyout->scale);
        for (const auto& item : layout.items)
            if (item.kind == ui::CalendarItemKind::Day && item.day == d)
                sim.pointer(SurfaceId::Panel, PointerPhase::Move, item.rect.centre().x, item.rect.centre().y);
        ASSERT_TRUE(app().replay.calendar_hovered);
    };
    click_button(7);
    ASSERT_TRUE(app().flyout);
    hover_day(day(2026, 11, 18));
    sim.leave(SurfaceId::Panel);
    EXPECT_FALSE(app().replay.calendar_hovered) << "after the pointer left";

    hover_day(day(2026, 11, 17));
    click_arrow(ui::CalendarItemKind::PreviousMonth);
    EXPECT_EQ(app().flyout->param, 2026 * 12 + 9);
    EXPECT_FALSE(app().replay.calendar_hovered) << "after a month step";

    hover_day(day(2026, 10, 14));
    sim.hotkey(100);  // Escape closes it, the pointer never having left
    ASSERT_FALSE(app().flyout);
    click_button(7);
    ASSERT_TRUE(app().flyout);
    EXPECT_FALSE(app().replay.calendar_hovered) << "on opening";
}

TEST_F(ReplayCore, HotkeysStepPlayAndTheTimerStopsWhenPaused) {
    sim.hotkey(HOTKEY_NEXT);
    EXPECT_EQ(toast(), "Abra o Replay no botão Replay da barra");
    open_replay(day(2026, 3, 10));
    auto& r = *app().replay.open;
    uint64_t start = r.cursor;
    sim.hotkey(HOTKEY_NEXT);
    size_t bar = app::replay_current_bar(r);
    EXPECT_EQ(r.cursor, r.bars[bar].end * 12);
    sim.hotkey(HOTKEY_NEXT);
    EXPECT_EQ(app::replay_current_bar(r), bar + 1);
    sim.hotkey(HOTKEY_BACK);
    EXPECT_EQ(r.cursor, r.bars[bar].end * 12);
    EXPECT_GT(r.cursor, start);

    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION) && !app().toast);
    sim.hotkey(HOTKEY_PLAY);
    EXPECT_TRUE(timer_running(platform::TIMER_ANIMATION));
    uint64_t before = r.cursor;
    sim.advance_ms(2560);  // ten ticks of 256 ms at 20×
    EXPECT_EQ(r.cursor, before + 10);
    sim.hotkey(HOTKEY_PLAY);
    sim.advance_ms(3000);  // the toast's deadline passes too
    EXPECT_EQ(r.cursor, before + 10);
    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION));
}

TEST_F(ReplayCore, CloseDuringPlaybackLeavesNoTimerAndTheBotOff) {
    open_replay(day(2026, 4, 1));
    app().bot.on = true;
    sim.hotkey(HOTKEY_PLAY);
    sim.advance_ms(500);
    auto corner = app::chart_corner_buttons(app().replay.open->chart_rect, app().scale);
    // The chart-input window sits on the chart: press its close square.
    auto shown = shell().surface(SurfaceId::ChartInput).state.shown_rect;
    auto c = corner.close.centre();
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Press, c.x - float(shown.x), c.y - float(shown.y));
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Release, c.x - float(shown.x), c.y - float(shown.y));
    EXPECT_FALSE(app().replay.open);
    EXPECT_FALSE(app().bot.on);
    EXPECT_EQ(app().replay.calendar_days.size(), 178u);
    sim.advance_ms(12'100);  // past the longest a message stays
    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION));
    EXPECT_FALSE(shell().surface(SurfaceId::ChartInput).state.shown);
    EXPECT_EQ(canvas_pixel(600, 400), canvas_pixel(5, 5));  // the overlay is clear again
    EXPECT_NE(sim.state_line().find("replay=none"), std::string::npos);
}

TEST_F(ReplayCore, MaximizeFillsTheWorkAreaAndRestores) {
    open_replay(day(2026, 5, 4));
    base::RectF before = app().replay.open->chart_rect;
    app::replay_command(app(), app::ReplayCommand::MaximizeRestore);
    EXPECT_EQ(app().replay.open->chart_rect, (base::RectF{0, 0, 1920, 1040}));
    app::replay_command(app(), app::ReplayCommand::MaximizeRestore);
    EXPECT_EQ(app().replay.open->chart_rect, before);
}

TEST_F(ReplayCore, WheelZoomsInWholeStepsOverTheChartOnly) {
    open_replay(day(2026, 5, 4));
    auto& r = *app().replay.open;
    sim.wheel(SurfaceId::Canvas, 50, 50, 120);  // off the chart
    EXPECT_EQ(r.visible_count, 60u);
    sim.wheel(SurfaceId::Canvas, 600, 400, 240);  // two steps in: 60 → 40 → 27
    EXPECT_EQ(r.visible_count, 27u);
    sim.wheel(SurfaceId::Canvas, 600, 400, -60);
    EXPECT_EQ(r.visible_count, 41u);  // round(40.5)
}

// A drawing's price at its y and its bar position at its x, under the chart's current view.
double price_of(const app::ReplayState& r, float y, float s) {
    auto plot = app::plot_rect(r.chart_rect, s);
    return r.price_max - (r.price_max - r.price_min) * (y - plot.top) / plot.height;
}
double minute_of(const app::ReplayState& r, float x, float s) {
    auto plot = app::plot_rect(r.chart_rect, s);
    double pos = (x - plot.left) / app::slot_width(plot, r.visible_count) - 0.5 + double(r.first_visible);
    size_t bar = size_t(std::floor(pos));
    return double(r.candles[r.bars[bar].first].minute) + (pos - double(bar)) * double(r.timeframe);
}

TEST_F(ReplayCore, DrawingsOnTheChartKeepPriceAndTime) {
    open_replay(day(2026, 6, 10));
    for (int i = 0; i < 40; ++i) sim.hotkey(HOTKEY_NEXT);
    auto& doc = app().document;
    const auto& r = *app().replay.open;
    model::add(doc, model::Trade{model::TradeTool::HorizontalLine, {400, 420}, {900, 420}}, {255, 0, 0, 255}, 2);
    model::add(doc, model::Trade{model::TradeTool::Fibonacci, {500, 300}, {800, 500}}, {255, 0, 0, 255}, 2);
    model::add(doc, model::Trade{model::TradeTool::HorizontalLine, {1400, 900}, {1600, 900}}, {0, 0, 255, 255}, 2);
    const double line_price = price_of(r, 420, 1);
    const double fib_top = price_of(r, 300, 1), fib_bottom = price_of(r, 500, 1);
    const double fib_start = minute_of(r, 500, 1), fib_end = minute_of(r, 800, 1);
    auto trade = [&](size_t i) { return std::get<model::Trade>(doc.annotations[i].kind); };
    // Half a pixel of the plot, in price.
    auto half_pixel = [&] { return 0.5 * (r.price_max - r.price_min) / app::plot_rect(r.chart_rect, 1).height; };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_NEAR(price_of(r, trade(0).start.y, 1), line_price, half_pixel());
        EXPECT_NEAR(price_of(r, trade(1).start.y, 1), fib_top, half_pixel());
        EXPECT_NEAR(price_of(r, trade(1).end.y, 1), fib_bottom, half_pixel());
        EXPECT_NEAR(minute_of(r, trade(1).start.x, 1), fib_start, 0.5 * r.timeframe);
        EXPECT_NEAR(minute_of(r, trade(1).end.x, 1), fib_end, 0.5 * r.timeframe);
        EXPECT_EQ(trade(2).start, (base::Point{1400, 900}));  // made off the chart: never moves
    };
    app::replay_command(app(), app::ReplayCommand::ZoomIn);
    check("zoom in");
    app::replay_command(app(), app::ReplayCommand::ZoomOut);
    app::replay_command(app(), app::ReplayCommand::ZoomOut);
    check("zoom out");
    app::hand_button(app());
    ASSERT_EQ(app().settings.tool, app::ToolMode::Hand);
    drag_canvas({700, 400}, {760, 430});
    check("pan");
    EXPECT_NE(r.offset_y, 0);
    drag_canvas({1150, 400}, {1150, 500});  // the price strip
    check("price strip");
    app::set_replay_timeframe(app(), 2);
    EXPECT_EQ(r.timeframe, 15);
    check("5 → 15 minutes");
    app::replay_command(app(), app::ReplayCommand::MaximizeRestore);
    check("maximize");
    sim.hotkey(HOTKEY_NEXT);
    check("step");

    // Erased, zoomed, then undone: the line comes back on its price.
    uint64_t id = doc.annotations[0].id;
    model::remove_ids(doc, std::span<const uint64_t>(&id, 1));
    app::replay_command(app(), app::ReplayCommand::ZoomIn);
    model::undo(doc);
    ASSERT_EQ(doc.annotations[0].id, id);
    EXPECT_NEAR(price_of(r, trade(0).start.y, 1), line_price, half_pixel());
}

// A drawing undone and redone after the view changed once came back at its old pixels: redo
// puts it back at its price and time.
TEST_F(ReplayCore, RedoOfADrawingOverTheChartAfterAZoomOrScrollPutsItBackAtItsPriceAndTime) {
    open_replay(day(2026, 6, 10));
    for (int i = 0; i < 40; ++i) sim.hotkey(HOTKEY_NEXT);
    const auto& r = *app().replay.open;
    app::select_tool(app(), app::ToolMode::Trade);
    app().settings.trade_tool = model::TradeTool::Ray;
    drag_canvas({500, 300}, {800, 500});
    ASSERT_EQ(app().document.annotations.size(), 1u);
    auto ray = [&] { return std::get<model::Trade>(app().document.annotations.at(0).kind); };
    const double start_price = price_of(r, ray().start.y, 1), end_price = price_of(r, ray().end.y, 1);
    const double start_minute = minute_of(r, ray().start.x, 1), end_minute = minute_of(r, ray().end.x, 1);
    const float half_pixel = 0.5f * float(r.price_max - r.price_min) / app::plot_rect(r.chart_rect, 1).height;
    for (app::ReplayCommand change : {app::ReplayCommand::ZoomIn, app::ReplayCommand::ScrollBack}) {
        SCOPED_TRACE(int(change));
        app::undo(app());
        ASSERT_TRUE(app().document.annotations.empty());
        app::replay_command(app(), change);
        app::redo(app());
        ASSERT_EQ(app().document.annotations.size(), 1u);
        EXPECT_NEAR(price_of(r, ray().start.y, 1), start_price, half_pixel);
        EXPECT_NEAR(price_of(r, ray().end.y, 1), end_price, half_pixel);
        EXPECT_NEAR(minute_of(r, ray().start.x, 1), start_minute, 0.5 * double(r.timeframe));
        EXPECT_NEAR(minute_of(r, ray().end.x, 1), end_minute, 0.5 * double(r.timeframe));
    }
}

// Dropping the map of any one of a hand-drawn candle's prices left it at its old pixel: each
// of the four stays on its price through zoom and pan.
TEST_F(ReplayCore, AHandDrawnCandleOverTheChartKeepsAllFourPricesThroughZoomAndPan) {
    open_replay(day(2026, 6, 10));
    for (int i = 0; i < 40; ++i) sim.hotkey(HOTKEY_NEXT);
    const auto& r = *app().replay.open;
    sim.hotkey(8);  // the candle tool
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 600, 400);
    for (float y : {350.0f, 460.0f, 420.0f}) sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 600, y);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 600, 420);
    ASSERT_EQ(app().document.annotations.size(), 1u);
    auto candle = [&] { return std::get<model::Candle>(app().document.annotations.at(0).kind); };
    ASSERT_FLOAT_EQ(candle().open, 400);
    ASSERT_FLOAT_EQ(candle().high, 350);
    ASSERT_FLOAT_EQ(candle().low, 460);
    ASSERT_FLOAT_EQ(candle().close, 420);
    struct Prices {
        double open, high, low, close, minute;
    };
    auto prices = [&] {
        const model::Candle c = candle();
        return Prices{price_of(r, c.open, 1), price_of(r, c.high, 1), price_of(r, c.low, 1), price_of(r, c.close, 1),
                      minute_of(r, c.x, 1)};
    };
    const Prices drawn = prices();
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const double half_pixel = 0.5 * (r.price_max - r.price_min) / app::plot_rect(r.chart_rect, 1).height;
        const Prices now = prices();
        EXPECT_NEAR(now.open, drawn.open, half_pixel);
        EXPECT_NEAR(now.high, drawn.high, half_pixel);
        EXPECT_NEAR(now.low, drawn.low, half_pixel);
        EXPECT_NEAR(now.close, drawn.close, half_pixel);
        EXPECT_NEAR(now.minute, drawn.minute, 0.5 * double(r.timeframe));
    };
    app::replay_command(app(), app::ReplayCommand::ZoomIn);
    check("zoom in");
    app::hand_button(app());
    drag_canvas({700, 400}, {760, 470});
    ASSERT_NE(r.offset_y, 0);
    check("pan");
}

TEST_F(ReplayCore, TimeFramesAndTheirMessages) {
    app::set_replay_timeframe(app(), 1);
    EXPECT_EQ(toast(), "Abra o Replay no botão Replay da barra");
    open_replay(day(2026, 7, 1));
    app::set_replay_timeframe(app(), 0);
    EXPECT_EQ(app().replay.open->timeframe, 1);
    app::replay_command(app(), app::ReplayCommand::PointValue);
    EXPECT_EQ(toast(), "Valor do ponto: R$ 1,00 por contrato");
    app::replay_command(app(), app::ReplayCommand::NextDay);
    EXPECT_EQ(toast(), "Abertura de 02/07/2026");
}

}  // namespace

namespace {

// With the magnet on, the Replay chart's visible candles are snap targets beside the drawn
// ones: a point near a bar sticks to its centre and its high or low, wherever the view is.
TEST_F(ReplayCore, TheMagnetSticksToTheChartsVisibleCandles) {
    open_replay(day(2026, 3, 10));
    ASSERT_TRUE(app().replay.open);
    app().settings.magnet = true;
    app().settings.tool = app::ToolMode::Draw;
    app().settings.shape = model::ShapeKind(model::ShapeForm::Line);
    ASSERT_TRUE(app::magnet_active(app()));
    auto check_last_bar = [&] {
        const app::ReplayState& r = *app().replay.open;
        const app::PlotRect plot = app::plot_rect(r.chart_rect, app().scale);
        const float slot = app::slot_width(plot, r.visible_count);
        const auto bars = app::visible_bars(r, app::series_of(r));
        ASSERT_FALSE(bars.empty());
        const float x = app::bar_centre_x(plot, slot, double(bars.size() - 1));
        const float high = app::y_of_price(r, plot, bars.back().high);
        const float low = app::y_of_price(r, plot, bars.back().low);
        EXPECT_EQ(app::snap(app(), {x + 1, high - 2}), (base::Point{x, high}));
        EXPECT_EQ(app::snap(app(), {x - 1, low + 2}), (base::Point{x, low}));
    };
    check_last_bar();
    sim.wheel(SurfaceId::Canvas, 700, 450, 120);  // a zoom moves every bar
    check_last_bar();
    // Far from every bar the point stays where it is.
    EXPECT_EQ(app::snap(app(), {20, 20}), (base::Point{20, 20}));
    // A high the plot cuts off is not a target: near it the point sticks to the low.
    app::ReplayState& r = *app().replay.open;
    const app::PlotRect plot = app::plot_rect(r.chart_rect, app().scale);
    const auto bars = app::visible_bars(r, app::series_of(r));
    size_t k = 0;  // the bar with the longest range
    for (size_t i = 1; i < bars.size(); ++i)
        if (bars[i].high - bars[i].low > bars[k].high - bars[k].low) k = i;
    const model::TapeCandle bar = bars[k];
    ASSERT_GT(bar.high, bar.low);
    r.price_max = bar.high - (bar.high - bar.low) / 10;  // the high just above the plot
    r.price_min = bar.low - (bar.high - bar.low);
    const float x = app::bar_centre_x(plot, app::slot_width(plot, r.visible_count), double(k));
    const float low = app::y_of_price(r, plot, bar.low);
    EXPECT_LT(app::y_of_price(r, plot, bar.high), plot.top);
    EXPECT_EQ(app::snap(app(), {x, plot.top + 1}), (base::Point{x, low}));
}

}  // namespace

namespace {

// The Replay flyout offers a time frame only when the tape's own spacing divides it.
TEST_F(ReplayCore, TheReplayFlyoutOffersOnlyMultiplesOfTheBase) {
    struct Case {
        int64_t spacing;
        uint8_t offered;  // bit i: 1, 5, 15, 60 minutes
    };
    for (const Case c : {Case{1, 0x0F}, Case{5, 0x0E}, Case{10, 0x08}, Case{15, 0x0C}, Case{30, 0x08}}) {
        SCOPED_TRACE(c.spacing);
        model::Tape tape{"WINFUT", {}};
        for (int64_t i = 0; i < 40; ++i) {
            const int64_t minute = day(2026, 3, 10) * 1440 + 600 + c.spacing * i;
            tape.candles.push_back(model::TapeCandle{.has_time = true,
                                                     .minute = minute,
                                                     .label = model::label_of_minute(minute),
                                                     .open = 1000,
                                                     .high = 1010,
                                                     .low = 990,
                                                     .close = 1005});
        }
        auto created = app::create_replay(std::move(tape), {200, 150, 1000, 600}, std::nullopt);
        ASSERT_TRUE(created);
        app().replay.open = std::move(created->replay);
        EXPECT_EQ(app::flyout_state(app()).time_frames_allowed, c.offered);
    }
}

// A press on the price strip at the height of the stop line scales the prices; it does not
// take the line.
TEST_F(ReplayCore, APressOnThePriceStripAtALinesHeightZooms) {
    open_replay(day(2026, 3, 10));
    app::ReplayState& r = *app().replay.open;
    sim.hotkey(16);  // buy
    const app::PlotRect plot = app::plot_rect(r.chart_rect, app().scale);
    const double stop = app::current_price(r) - 20 * r.tick_size;
    app::place_level(app(), model::orders::LevelMode::Stop, stop);
    ASSERT_EQ(r.book.position().stop, stop);
    app::hand_button(app());
    const float y = app::y_of_price(r, plot, stop);
    const double range = r.price_max - r.price_min;
    const float x = plot.right() + 20;
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, x, y);
    EXPECT_FALSE(app().replay.line_drag);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, x, y + 60);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, x, y + 60);
    EXPECT_EQ(r.book.position().stop, stop);
    EXPECT_NE(r.price_max - r.price_min, range);
}

// Zoomed in to 15 bars the wicks are as wide as the hand-drawn candles' wicks,
// max(0.12 × body, 1.5), not a hairline.
TEST_F(ReplayCore, TheChartsCandlesAreTheCandlePaintersCandles) {
    open_replay(day(2026, 6, 10));
    for (int i = 0; i < 40; ++i) sim.hotkey(HOTKEY_NEXT);
    app::ReplayState& r = *app().replay.open;
    for (int i = 0; i < 20 && r.visible_count > 15; ++i) app::replay_command(app(), app::ReplayCommand::ZoomIn);
    ASSERT_EQ(r.visible_count, 15u);
    const app::PlotRect plot = app::plot_rect(r.chart_rect, app().scale);
    const float slot = app::slot_width(plot, r.visible_count);
    const float body = 0.7f * slot;
    const float wick = std::max(0.12f * body, 1.5f);
    ASSERT_GT(wick, 3);
    const auto bars = app::visible_bars(r, app::series_of(r));
    // The bar with the longest upper wick on screen.
    size_t k = 0;
    auto upper = [&](size_t i) { return bars[i].high - std::max(bars[i].open, bars[i].close); };
    for (size_t i = 1; i < bars.size(); ++i)
        if (upper(i) > upper(k)) k = i;
    const float top = app::y_of_price(r, plot, bars[k].high);
    const float body_top = app::y_of_price(r, plot, std::max(bars[k].open, bars[k].close));
    ASSERT_GT(body_top - top, 6) << "the fixture needs a visible upper wick";
    render::Pixmap chart(app().monitor.width, app().monitor.height);
    app::paint_replay_chart(app(), chart.view());
    const uint32_t background = render::premultiply(app::CHART_BACKGROUND);
    const float x = app::bar_centre_x(plot, slot, double(k));
    // A row of the wick clear of the grid lines: its edge of the slot shows the background.
    int32_t row = int32_t((top + body_top) / 2);
    while (chart.at(int32_t(x - body / 2), row) != background && row < int32_t(body_top) - 1) ++row;
    ASSERT_EQ(chart.at(int32_t(x - body / 2), row), background);
    int covered = 0;
    for (int32_t px = int32_t(x - body / 2); px <= int32_t(x + body / 2); ++px) covered += chart.at(px, row) != background;
    EXPECT_GE(covered, int(std::floor(wick)));
    EXPECT_LE(covered, int(std::ceil(wick)) + 1);
}

// A drawing anchored to the chart is painted inside it only; one made off the chart is
// painted whole, and closing the Replay shows the anchored one whole again.
TEST_F(ReplayCore, DrawingsAnchoredToTheChartArePaintedOutsideTheChart) {
    open_replay(day(2026, 6, 10));  // the chart at 200, 150, 1000 × 600
    const base::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    model::add(app().document, model::Shape{model::ShapeKind(model::ShapeForm::Line), {800, 420}, {1500, 420}}, red,
               3);
    model::add(app().document, model::Shape{model::ShapeKind(model::ShapeForm::Line), {1300, 900}, {1700, 900}}, blue,
               3);
    sim.hotkey(HOTKEY_NEXT);
    render::Pixmap shown = apptest::full_paint(app());
    EXPECT_EQ(shown.at(1000, 420), render::premultiply(red)) << "on the chart";
    EXPECT_EQ(shown.at(1300, 420), 0u) << "beside the chart, over the desktop";
    EXPECT_EQ(shown.at(1500, 900), render::premultiply(blue)) << "made off the chart";
    app::close_replay(app());
    shown = apptest::full_paint(app());
    EXPECT_EQ(shown.at(1300, 420), render::premultiply(red));
}

// The current price's tag and the bar countdown under it stay inside the plot when the
// price sits on its bottom or top edge.
TEST(ChartPriceTag, TheTagAndTheCountdownStayInsideThePlot) {
    const app::PlotRect plot{100, 80, 800, 500};
    for (const float s : {1.0f, 2.0f}) {
        for (const float y : {plot.top, plot.top + 3, plot.top + 250, plot.bottom() - 3, plot.bottom()}) {
            for (const bool countdown : {false, true}) {
                SCOPED_TRACE(std::to_string(y) + (countdown ? " with countdown" : ""));
                const app::CurrentPriceBoxes b = app::current_price_boxes(plot, y, 60, countdown, s);
                const base::RectF last = countdown ? *b.countdown : b.tag;
                EXPECT_GE(b.tag.y, plot.top);
                EXPECT_LE(last.bottom(), plot.bottom());
                EXPECT_EQ(b.countdown.has_value(), countdown);
                EXPECT_FLOAT_EQ(b.tag.height, 18 * s);
                if (countdown) {
                    EXPECT_FLOAT_EQ(b.countdown->y, b.tag.bottom() + 2 * s);
                }
                // Away from the edges the tag is centred on the price.
                if (y == plot.top + 250) {
                    EXPECT_FLOAT_EQ(b.tag.y + 9 * s, y);
                }
            }
        }
    }
}

}  // namespace
