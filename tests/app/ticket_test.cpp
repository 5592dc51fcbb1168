// Trading the Replay through the program: the order hotkeys, the ticket's
// commands and their messages, the Stop and Alvo price clicks, the drags of
// the position's lines, and the position following every cursor move.

#include <cmath>

#include "app/replay/session.h"
#include "app/replay/trading.h"
#include "model/money_format.h"
#include "replay_fixture.h"

namespace {

using apptest::day;
using apptest::PointerPhase;
using apptest::ReplayCore;
using apptest::SurfaceId;
using model::orders::Side;

constexpr int32_t HOTKEY_NEXT = 13, HOTKEY_BACK = 14, HOTKEY_BUY = 16, HOTKEY_SELL = 17, HOTKEY_FLATTEN = 18;
constexpr int32_t HOTKEY_ESCAPE = 100;

class Trading : public ReplayCore {
public:
    void SetUp() override { open_replay(day(2026, 3, 10)); }
    app::ReplayState& replay() { return *app().replay.open; }
    const model::orders::Position& position() { return replay().book.position(); }
    double price() { return app::current_price(replay()); }
    std::string price_text(double p) { return model::format_price(p, app::quote_units(replay()).price_decimals); }
    // The y of a price on the chart, in overlay pixels.
    float y_of(double p) {
        auto& r = replay();
        return app::y_of_price(r, app::plot_rect(r.chart_rect, app().scale), p);
    }
    float plot_x() { return replay().chart_rect.x + 100; }
    // A drag on the chart-input window (the Mouse tool) from one overlay y to another.
    void drag_chart(float from_y, float to_y) {
        auto c = replay().chart_rect;
        float x = plot_x() - c.x;
        sim.pointer(SurfaceId::ChartInput, PointerPhase::Press, x, from_y - c.y);
        sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, x, (from_y + to_y) / 2 - c.y);
        sim.pointer(SurfaceId::ChartInput, PointerPhase::Release, x, to_y - c.y);
    }
};

class NoReplay : public ReplayCore {};

TEST_F(NoReplay, OrderHotkeysAreRefused) {
    for (int32_t id : {HOTKEY_BUY, HOTKEY_SELL, HOTKEY_FLATTEN}) {
        app().toast.reset();
        sim.hotkey(id);
        EXPECT_EQ(toast(), "Abra o Replay no botão Replay da barra") << id;
    }
    EXPECT_FALSE(app().replay.open);
}

TEST_F(Trading, HotkeysBuySellAndFlattenWithTheirReports) {
    sim.hotkey(HOTKEY_FLATTEN);
    EXPECT_EQ(toast(), "Sem posição aberta");
    EXPECT_TRUE(replay().book.orders().empty());

    const double entry = price();
    sim.hotkey(HOTKEY_BUY);
    EXPECT_EQ(toast(), "Compra 1 @ " + price_text(entry));
    EXPECT_EQ(position().quantity, 1u);
    EXPECT_EQ(position().side, Side::Buy);
    EXPECT_EQ(position().average, entry);

    sim.hotkey(HOTKEY_NEXT);
    sim.hotkey(HOTKEY_NEXT);
    const double exit = price();
    sim.hotkey(HOTKEY_FLATTEN);
    const auto units = app::quote_units(replay());
    EXPECT_EQ(toast(), "Zerado @ " + price_text(exit) + " — " +
                           model::pnl_text(exit - entry, units.point_value, units.tick_size));
    EXPECT_FALSE(position().is_open());
    ASSERT_EQ(replay().book.closed_trades().size(), 1u);

    // The header and the state line count the closed trade at once.
    auto line = sim.state_line();
    EXPECT_NE(line.find(" position=flat "), std::string::npos) << line;
    EXPECT_NE(line.find(" trades=1 fills=2"), std::string::npos) << line;

    sim.hotkey(HOTKEY_SELL);
    EXPECT_EQ(position().side, Side::Sell);
}

TEST_F(Trading, ContractsStepsReverseAndTheOrderSize) {
    using app::TicketCommand;
    app::ticket_command(app(), TicketCommand::Step5);
    for (int i = 0; i < 120; ++i) app::ticket_command(app(), TicketCommand::ContractsPlus);
    EXPECT_EQ(replay().contracts, 500u);
    app::ticket_command(app(), TicketCommand::ContractsMinus);
    EXPECT_EQ(replay().contracts, 495u);
    app::ticket_command(app(), TicketCommand::Step10);
    for (int i = 0; i < 60; ++i) app::ticket_command(app(), TicketCommand::ContractsMinus);
    EXPECT_EQ(replay().contracts, 1u);
    app::ticket_command(app(), TicketCommand::Step1);
    app::ticket_command(app(), TicketCommand::ContractsPlus);
    app::ticket_command(app(), TicketCommand::ContractsPlus);
    EXPECT_EQ(replay().contracts, 3u);

    sim.hotkey(HOTKEY_BUY);
    EXPECT_EQ(position().quantity, 3u);
    app::ticket_command(app(), TicketCommand::Reverse);
    EXPECT_EQ(toast().rfind("Invertido @ " + price_text(price()) + " — ", 0), 0u) << toast();
    EXPECT_EQ(position().side, Side::Sell);
    EXPECT_EQ(position().quantity, 3u);
    ASSERT_EQ(replay().book.fills().size(), 2u);
    EXPECT_EQ(replay().book.fills()[1].side, Side::Sell);
    app::ticket_command(app(), TicketCommand::Flatten);
    app::ticket_command(app(), TicketCommand::Reverse);
    EXPECT_EQ(toast(), "Sem posição aberta");
}

TEST_F(Trading, ThePositionFollowsEveryCursorMove) {
    sim.hotkey(HOTKEY_NEXT);
    sim.hotkey(HOTKEY_BUY);
    ASSERT_TRUE(position().is_open());
    sim.hotkey(HOTKEY_NEXT);
    EXPECT_TRUE(position().is_open());
    // Back before the entry: the order leaves the log, and forward does not bring it back.
    sim.hotkey(HOTKEY_BACK);
    sim.hotkey(HOTKEY_BACK);
    EXPECT_FALSE(position().is_open());
    EXPECT_TRUE(replay().book.orders().empty());
    sim.hotkey(HOTKEY_NEXT);
    sim.hotkey(HOTKEY_NEXT);
    EXPECT_FALSE(position().is_open());
    EXPECT_TRUE(replay().book.fills().empty());
}

TEST_F(Trading, StopAndAlvoPriceClicksWithTheirChecks) {
    app::ticket_command(app(), app::TicketCommand::StopMode);
    EXPECT_EQ(toast(), "Abra uma posição antes de pôr Stop ou Alvo");
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);

    sim.hotkey(HOTKEY_BUY);
    const double now = price();
    const double tick = replay().tick_size;
    app::ticket_command(app(), app::TicketCommand::TargetMode);
    EXPECT_EQ(toast(), "Clique no gráfico no preço do Alvo");
    EXPECT_EQ(app().settings.tool, app::ToolMode::ReplayPrice);
    // Escape puts the placement away.
    sim.hotkey(HOTKEY_ESCAPE);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_FALSE(app::armed_price_click(app()));

    // A click outside the chart waits; the click on the chart at the current price is refused.
    app::ticket_command(app(), app::TicketCommand::TargetMode);
    sim.click(SurfaceId::Canvas, 50, 50);
    EXPECT_EQ(app().settings.tool, app::ToolMode::ReplayPrice);
    sim.click(SurfaceId::Canvas, plot_x(), y_of(now));
    EXPECT_EQ(toast(), "Alvo precisa ficar acima do preço atual");
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_FALSE(position().target);

    // Ten ticks above: the target is set at the clicked price on the grid.
    app::ticket_command(app(), app::TicketCommand::TargetMode);
    const double wanted = now + 10 * tick;
    sim.click(SurfaceId::Canvas, plot_x(), y_of(wanted));
    ASSERT_TRUE(position().target);
    EXPECT_NEAR(*position().target, wanted, tick);
    EXPECT_EQ(std::fmod(*position().target, tick), 0.0);
    EXPECT_EQ(toast(), "Alvo em " + price_text(*position().target));

    // Closing the Replay with a placement armed leaves the Mouse tool and nothing armed.
    app::ticket_command(app(), app::TicketCommand::StopMode);
    app::close_replay(app());
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_FALSE(app().replay.price_click);
}

TEST_F(Trading, LineDragsFromTheMouseHandAndSelectTools) {
    sim.hotkey(HOTKEY_SELL);
    const double now = price();
    const double tick = replay().tick_size;
    // A short: the entry line dropped at the current price is the stop, refused "acima".
    drag_chart(y_of(position().average), y_of(now));
    EXPECT_EQ(toast(), "Stop precisa ficar acima do preço atual");
    // Dropped below, it is the target; above, the stop.
    drag_chart(y_of(position().average), y_of(now - 100 * tick));
    ASSERT_TRUE(position().target);
    drag_chart(y_of(position().average), y_of(now + 100 * tick));
    ASSERT_TRUE(position().stop);
    const double stop = *position().stop;

    // The Hand tool drags the stop line instead of panning the chart.
    app::hand_button(app());
    const uint64_t first_visible = replay().first_visible;
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, plot_x(), y_of(stop));
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, plot_x() + 200, y_of(stop + 5 * tick));
    EXPECT_EQ(app().replay.line_drag, model::orders::LevelMode::Stop);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, plot_x() + 200, y_of(stop + 10 * tick));
    EXPECT_EQ(replay().first_visible, first_visible);
    EXPECT_NEAR(*position().stop, stop + 10 * tick, tick);

    // The Select tool drags the target line down.
    app::select_tool(app(), app::ToolMode::Select);
    const double target = *position().target;
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, plot_x(), y_of(target));
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, plot_x(), y_of(target - 10 * tick));
    EXPECT_NEAR(*position().target, target - 10 * tick, tick);
    EXPECT_EQ(app().document.annotations.size(), 0u);
}

TEST_F(Trading, ThePreviewEntersTheChartHashOnlyWhileALevelIsPlaced) {
    sim.hotkey(HOTKEY_BUY);
    auto c = replay().chart_rect;
    const auto hash0 = app::replay_chart_hash(app());
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, 100);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, 300);
    EXPECT_EQ(app::replay_chart_hash(app()), hash0);

    const float entry_y = y_of(position().average);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Press, 100, entry_y - c.y);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, entry_y - c.y + 40);
    const auto hash1 = app::replay_chart_hash(app());
    auto preview = app::price_preview(app());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->level, model::orders::Level::Stop);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, entry_y - c.y + 80);
    EXPECT_NE(app::replay_chart_hash(app()), hash1);
    EXPECT_LT(app::price_preview(app())->price, preview->price);
}

}  // namespace
