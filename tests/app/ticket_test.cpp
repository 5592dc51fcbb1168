// Trading the Replay through the program: the order hotkeys, the ticket's
// commands and their messages, the Stop and Alvo price clicks, the drags of
// the position's lines, and the position following every cursor move.

#include <cmath>

#include "app/replay/session.h"
#include "app/replay/ticket.h"
#include "app/replay/trading.h"
#include "model/money_format.h"
#include "model/tape.h"
#include "replay_fixture.h"

namespace {

using apptest::day;
using apptest::PointerPhase;
using apptest::ReplayCore;
using apptest::SurfaceId;
using model::orders::Side;

// Hotkey ids as used by these tests: NEXT and BACK step the Replay cursor, BUY and SELL send a
// market order of the ticket's contract count, and FLATTEN closes the position.
constexpr int32_t HOTKEY_NEXT = 13, HOTKEY_BACK = 14, HOTKEY_BUY = 16, HOTKEY_SELL = 17, HOTKEY_FLATTEN = 18;
constexpr int32_t HOTKEY_ESCAPE = 100;

// Every test here starts with the Replay already open on the day given in SetUp. The helpers read
// the book and price from that open Replay and turn prices into chart pixels.
class Trading : public ReplayCore {
public:
    void SetUp() override { open_replay(day(2026, 3, 10)); }
    // Dereferences the open Replay unchecked, so it is only valid while the Replay is open.
    app::ReplayState& replay() { return *app().replay.open; }
    const model::orders::Position& position() { return replay().book.position(); }
    double price() { return app::current_price(replay()); }
    // Uses the quote's own price decimals, so expected strings match the program's messages digit
    // for digit.
    std::string price_text(double p) { return model::format_price(p, app::quote_units(replay()).price_decimals); }
    // The y of a price on the chart, in overlay pixels.
    float y_of(double p) {
        auto& r = replay();
        return app::y_of_price(r, app::plot_rect(r.chart_rect, app().scale), p);
    }
    // 100 px right of the chart's left edge, which the tests use as a point inside the plot.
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

// Uses the same base without opening a Replay, so order hotkeys find nothing open.
class NoReplay : public ReplayCore {};

TEST_F(NoReplay, OrderHotkeysAreRefused) {
    // Each order hotkey must give the same message, and none of them may open the Replay.
    for (int32_t id : {HOTKEY_BUY, HOTKEY_SELL, HOTKEY_FLATTEN}) {
        app().toast.reset();
        sim.hotkey(id);
        EXPECT_EQ(toast(), "Abra o Replay no botão Replay da barra") << id;
    }
    EXPECT_FALSE(app().replay.open);
}

TEST_F(Trading, HotkeysBuySellAndFlattenWithTheirReports) {
    // Flattening with no position only reports it and sends no order.
    sim.hotkey(HOTKEY_FLATTEN);
    EXPECT_EQ(toast(), "Sem posição aberta");
    EXPECT_TRUE(replay().book.orders().empty());

    // The price is read before the buy; a single fill's average must equal it exactly.
    const double entry = price();
    sim.hotkey(HOTKEY_BUY);
    EXPECT_EQ(toast(), "Compra 1 @ " + price_text(entry));
    EXPECT_EQ(position().quantity, 1u);
    EXPECT_EQ(position().side, Side::Buy);
    EXPECT_EQ(position().average, entry);

    // Two steps forward move the price before the exit. The message then carries the exit price
    // and the result of exit − entry for the long, formatted by pnl_text from the quote's point
    // value and tick size.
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

    // Once flat, a sell opens a short.
    sim.hotkey(HOTKEY_SELL);
    EXPECT_EQ(position().side, Side::Sell);
}

TEST_F(Trading, ContractsStepsReverseAndTheOrderSize) {
    using app::TicketCommand;
    // Starting from 1 contract, 120 steps of 5 would reach 601, so the count stops at 500; one
    // minus then gives 495. Sixty steps of 10 down would pass zero, so the count stops at 1; two
    // steps of 1 up give 3.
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
    // On a long of 3, Reverse is a single sell fill that leaves a short of 3. rfind with position
    // 0 checks the message prefix only, since the result text after the dash depends on the price.
    app::ticket_command(app(), TicketCommand::Reverse);
    EXPECT_EQ(toast().rfind("Invertido @ " + price_text(price()) + " — ", 0), 0u) << toast();
    EXPECT_EQ(position().side, Side::Sell);
    EXPECT_EQ(position().quantity, 3u);
    ASSERT_EQ(replay().book.fills().size(), 2u);
    EXPECT_EQ(replay().book.fills()[1].side, Side::Sell);
    app::ticket_command(app(), TicketCommand::Flatten);
    // Once flattened, Reverse finds no position and places nothing.
    app::ticket_command(app(), TicketCommand::Reverse);
    EXPECT_EQ(toast(), "Sem posição aberta");
}

TEST_F(Trading, ThePositionFollowsEveryCursorMove) {
    // The buy comes one step after opening. Two steps back put the cursor before the entry's bar,
    // so the order leaves the log, and stepping forward again does not refill it.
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
    // Stop or Alvo placement without a position is refused, and the tool stays Mouse.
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
    // A click outside the chart keeps the placement armed instead of cancelling it.
    sim.click(SurfaceId::Canvas, 50, 50);
    EXPECT_EQ(app().settings.tool, app::ToolMode::ReplayPrice);
    // For a long, a target at the current price is refused, and the refusal disarms the placement.
    sim.click(SurfaceId::Canvas, plot_x(), y_of(now));
    EXPECT_EQ(toast(), "Alvo precisa ficar acima do preço atual");
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_FALSE(position().target);

    // Ten ticks above: the target is set at the clicked price on the grid.
    app::ticket_command(app(), app::TicketCommand::TargetMode);
    // The stored target must be within one tick of the clicked price and an exact multiple of the
    // tick size, as fmod of zero checks.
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
    // first_visible is kept to show that the Hand press on a line did not pan the chart.
    const uint64_t first_visible = replay().first_visible;
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, plot_x(), y_of(stop));
    // The 200 px sideways movement does not matter; only the y of the release decides the new
    // stop.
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
    // Plain moves away from any line must not change the chart hash.
    const auto hash0 = app::replay_chart_hash(app());
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, 100);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, 300);
    EXPECT_EQ(app::replay_chart_hash(app()), hash0);

    const float entry_y = y_of(position().average);
    // Pressing on the long's entry line and moving 40 px down previews a Stop. Moving 40 px
    // further changes the hash and lowers the previewed price.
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

namespace {

using ui::TicketControl;

// Clicks the ticket's controls at the centres given by its current layout.
class Ticket : public Trading {
public:
    // An unknown control records a failure but returns a default point, so the test goes on and
    // clicks there.
    base::Point centre_of(TicketControl control) {
        for (const auto& b : app::ticket_layout(app()).buttons)
            if (b.id == control) return b.rect.centre();
        ADD_FAILURE() << "control not on the ticket";
        return {};
    }
    // The move comes before the click, so the ticket sees the pointer over the control before the
    // press.
    void click(TicketControl control) {
        auto c = centre_of(control);
        sim.pointer(SurfaceId::Ticket, PointerPhase::Move, c.x, c.y);
        sim.click(SurfaceId::Ticket, c.x, c.y);
    }
    base::RectI shown() { return shell().surface_state(SurfaceId::Ticket).shown_rect; }
};

TEST_F(Ticket, ShowsInTheChartsCornerWhileTheReplayIsOpen) {
    ASSERT_TRUE(shell().surface_state(SurfaceId::Ticket).shown);
    const auto layout = app::ticket_layout(app());
    // The default corner is the chart's right edge minus the 76 px axis, a 10 px gap and the 212
    // px width, and its bottom minus the ticket height and 32 px.
    EXPECT_EQ(layout.width, 212);
    const auto c = replay().chart_rect;
    // At the plot's bottom right, left of the price axis (76 wide).
    EXPECT_EQ(shown(), (base::RectI{int32_t(c.right()) - 76 - 10 - 212, int32_t(c.bottom()) - layout.height - 32, 212,
                                    layout.height}));
    app::close_replay(app());
    // 20 ms of simulated time passes before the hidden ticket surface is checked.
    sim.advance_ms(20);
    EXPECT_FALSE(shell().surface_state(SurfaceId::Ticket).shown);
}

TEST_F(Ticket, BuyThenZerarFromTheTicket) {
    click(TicketControl::Buy);
    // The first position line names side, size and entry price; the second starts with "Aberto ".
    const auto view = app::ticket_view(app());
    EXPECT_EQ(view.position[0].text, "Comprado 1 @ " + price_text(price()));
    EXPECT_EQ(view.position[1].text.rfind("Aberto ", 0), 0u);
    sim.hotkey(HOTKEY_NEXT);
    click(TicketControl::Flatten);
    EXPECT_FALSE(position().is_open());
    EXPECT_EQ(toast().rfind("Zerado @ ", 0), 0u) << toast();
    EXPECT_EQ(app::ticket_view(app()).position[0].text, "Sem posição");
    EXPECT_EQ(replay().book.closed_trades().size(), 1u);
}

TEST_F(Ticket, ContractsRowStepsAndTheirLimits) {
    click(TicketControl::Step5);
    EXPECT_EQ(replay().contract_step, 5u);
    // Setting contracts directly tests the limits: 498 + 5 stops at 500 and 3 − 5 stops at 1, and
    // the label uses the singular for 1.
    replay().contracts = 498;
    click(TicketControl::Plus);
    EXPECT_EQ(replay().contracts, 500u);
    EXPECT_EQ(app::ticket_view(app()).contracts, "500 contratos");
    replay().contracts = 3;
    click(TicketControl::Minus);
    EXPECT_EQ(replay().contracts, 1u);
    EXPECT_EQ(app::ticket_view(app()).contracts, "1 contrato");
    // A press that leaves the button before its release runs nothing.
    auto c = centre_of(TicketControl::Plus);
    // The press is on Plus, but the release at x = 2 is off the button, so no command runs.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Press, c.x, c.y);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Release, 2, c.y);
    EXPECT_EQ(replay().contracts, 1u);
}

TEST_F(Ticket, StopAndAlvoButtonsShowTheirLevelsAndTheArmedOne) {
    // Stop without a position is refused; after a sell, the Stop button arms and the label shows
    // plain "Stop".
    click(TicketControl::Stop);
    EXPECT_EQ(toast(), "Abra uma posição antes de pôr Stop ou Alvo");
    click(TicketControl::Sell);
    click(TicketControl::Stop);
    auto view = app::ticket_view(app());
    EXPECT_TRUE(view.stop_armed);
    EXPECT_FALSE(view.target_armed);
    EXPECT_EQ(view.stop, "Stop");
    // 20 ticks above the price is on the valid side for a short's stop. The click disarms, and the
    // label shows the stored price.
    const double level = price() + 20 * replay().tick_size;
    sim.click(SurfaceId::Canvas, plot_x(), y_of(level));
    view = app::ticket_view(app());
    EXPECT_FALSE(view.stop_armed);
    ASSERT_TRUE(position().stop);
    EXPECT_EQ(view.stop, "Stop em " + price_text(*position().stop));
}

TEST_F(Ticket, CollapseTooltipsAndNavigation) {
    const int32_t full = app::ticket_layout(app()).height;
    app().toast.reset();
    auto c = centre_of(TicketControl::Collapse);
    // Hovering still for 500 ms of simulated time shows the control's tooltip.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Move, c.x, c.y);
    sim.advance_ms(500);
    EXPECT_EQ(bubble_text(), "Minimizar a boleta");
    // The tooltip shows above the ticket, not beside the toolbar.
    EXPECT_LT(shell().surface_state(SurfaceId::Bubble).shown_rect.y, shown().y);
    // Collapsing shrinks the layout, and the shown surface follows its new height.
    sim.click(SurfaceId::Ticket, c.x, c.y);
    EXPECT_LT(app::ticket_layout(app()).height, full);
    EXPECT_EQ(shown().height, app::ticket_layout(app()).height);
    // Moving, leaving and coming back resets the hover, so the tooltip shows again with the
    // collapsed control's text.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Move, c.x + 1, c.y);
    sim.leave(SurfaceId::Ticket);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Move, c.x, c.y);
    sim.advance_ms(500);
    EXPECT_EQ(bubble_text(), "Expandir a boleta");

    // The step buttons move the cursor each way, and PlayPause starts playing.
    const uint64_t cursor = replay().cursor;
    click(TicketControl::StepForward);
    EXPECT_GT(replay().cursor, cursor);
    const uint64_t stepped = replay().cursor;
    click(TicketControl::StepBack);
    EXPECT_LT(replay().cursor, stepped);
    click(TicketControl::PlayPause);
    EXPECT_TRUE(app::playing(replay()));
}

TEST_F(Ticket, DraggedByItsHeaderInsideTheChartAndBackWhenTheAreaMoves) {
    const auto before = shown();
    // (40, 10) is in ticket-local coordinates on the header. The drag offset of +30, −100 moves
    // the ticket by the same amount and marks it moved.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Press, 40, 10);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Move, 40 + 30, 10 - 100);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Release, 40 + 30, 10 - 100);
    EXPECT_TRUE(replay().ticket_moved);
    EXPECT_EQ(shown().x, before.x + 30);
    EXPECT_EQ(shown().y, before.y - 100);
    // Far beyond the chart's edge it stops at the edge.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Press, 40, 10);
    // A drag 2000 px to the left stops at the chart rectangle's left edge.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Move, 40 - 2000, 10);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Release, 40 - 2000, 10);
    EXPECT_EQ(shown().x, int32_t(replay().chart_rect.x));

    // Choosing a new area (300, 200)–(1300, 900) clears the moved flag and puts the ticket back at
    // the default corner: 1300 − 76 − 10 − 212 = 1002.
    app::replay_command(app(), app::ReplayCommand::ChangeArea);
    drag_canvas({300, 200}, {1300, 900});
    EXPECT_FALSE(replay().ticket_moved);
    EXPECT_EQ(shown().x, 1300 - 76 - 10 - 212);
}

}  // namespace

namespace {

class ChartOverlays : public Trading {
public:
    app::PlotRect plot() { return app::plot_rect(replay().chart_rect, app().scale); }
};

TEST_F(ChartOverlays, ALongShowsTheBlueEntryTagAndAStopAboveThePlotSitsOnItsTopEdge) {
    sim.hotkey(HOTKEY_BUY);
    // A stop far above the chart cannot be placed from the chart (it would be
    // refused); a replay of a log may carry one, so it is set on the book.
    auto& r = replay();
    // Rebuilds the book from a log of the original entry order plus a stop 1000 above price_max at
    // the entry's tick.
    r.book = model::orders::TradeBook::from_log(
        {r.book.orders()[0], {.kind = model::orders::OrderKind::Stop, .price = r.price_max + 1000,
                               .tick = r.book.orders()[0].tick}},
        r.ticks, r.cursor);
    // Bumping the revision and marking the canvas dirty make the next 20 ms draw the new book.
    ++r.revision;
    app().dirty.canvas = true;
    sim.advance_ms(20);
    // Two tags are expected, entry and stop, and the stop far above the plot is drawn on its top
    // edge.
    const auto tags = app::price_tags(r, plot(), std::nullopt);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].text, "C 1 @ " + price_text(position().average));
    EXPECT_EQ(tags[1].y, plot().top);

    // The entry tag's box left of its text is blue (below the current price's line,
    // which crosses it), the stop's box on the top edge red.
    const int32_t x = int32_t(plot().left + 6);
    // Samples the tag boxes 6 px in from the plot's left edge, at 6 px below the entry tag's y and
    // 2 px below the plot top.
    const uint32_t entry = canvas_pixel(x, int32_t(std::lround(tags[0].y + 6)));
    EXPECT_EQ(render::pixel_r(entry), 0x25);
    EXPECT_EQ(render::pixel_g(entry), 0x63);
    EXPECT_EQ(render::pixel_b(entry), 0xEB);
    const uint32_t stop = canvas_pixel(x, int32_t(std::lround(plot().top + 2)));
    EXPECT_EQ(render::pixel_r(stop), 0xDC);
    EXPECT_EQ(render::pixel_g(stop), 0x26);
}

// The fault: at a day's opening the ticket, at the chart's bottom left, covered the day's
// first six candles, and the STOP tag at the plot's left edge vanished under it.
class FirstOpening : public ChartOverlays {
public:
    // An empty SetUp opens no Replay, so the test chooses the day to open itself.
    void SetUp() override {}
};

TEST_F(FirstOpening, TheTicketLeavesTheDaysFirstCandlesInViewAndTheTagsGoWhereItIsNot) {
    // Opens the first day listed from the tape's candles, which must start at the chart's left
    // edge.
    const auto days = model::list_days(model::load_tape().candles);
    open_replay(days.front());
    ASSERT_TRUE(app().replay.open);
    auto& r = replay();
    const size_t bar = app::replay_current_bar(r);
    ASSERT_EQ(r.first_visible, 0u) << "the tape's first day opens at the chart's left";
    const float slot = app::slot_width(plot(), r.visible_count);
    const base::RectI ticket = shell().surface_state(SurfaceId::Ticket).shown_rect;
    // Each of the day's first six candle slots, counted from the current bar, must lie wholly left
    // or wholly right of the ticket.
    for (size_t k = 0; k < 6; ++k) {
        const float x = app::bar_centre_x(plot(), slot, double(bar + k - r.first_visible));
        EXPECT_TRUE(x + slot / 2 <= float(ticket.x) || x - slot / 2 >= float(ticket.right()))
            << "candle " << k + 1 << " of the day under the ticket " << ticket.x << ".." << ticket.right();
    }
    EXPECT_FALSE(app::replay_tags_right(app()));

    // A long with a stop; the ticket dragged over the plot's left: the tags move to its right.
    sim.hotkey(HOTKEY_BUY);
    for (int i = 0; i < 3; ++i) sim.hotkey(HOTKEY_NEXT);
    const double stop = price() - 40 * r.tick_size;
    ASSERT_TRUE(sim.order("stop", stop));
    // The drag clamps the ticket at the chart's left edge, over the plot's left, which moves the
    // tags to the right.
    sim.pointer(SurfaceId::Ticket, PointerPhase::Press, 40, 10);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Move, 40 - 2000, 10);
    sim.pointer(SurfaceId::Ticket, PointerPhase::Release, 40 - 2000, 10);
    ASSERT_EQ(shell().surface_state(SurfaceId::Ticket).shown_rect.x, int32_t(r.chart_rect.x));
    EXPECT_TRUE(app::replay_tags_right(app()));
    sim.advance_ms(20);
    const auto tags = app::price_tags(r, plot(), std::nullopt);
    ASSERT_EQ(tags.size(), 2u);
    // The stop tag's box must now show at 6 px inside the plot's right edge and not at its left.
    const uint32_t right = canvas_pixel(int32_t(plot().right() - 6), int32_t(std::lround(tags[1].y + 6)));
    EXPECT_EQ(render::pixel_r(right), 0xDC) << "the stop's tag box at the plot's right edge";
    EXPECT_EQ(render::pixel_g(right), 0x26);
    const uint32_t left = canvas_pixel(int32_t(plot().left + 6), int32_t(std::lround(tags[1].y + 6)));
    EXPECT_NE(render::pixel_r(left), 0xDC) << "and no longer at its left";
}

// With the ticket at the plot's right, the followed chart moves on before the newest candle
// goes under it.
TEST_F(ChartOverlays, TheNewestCandleNeverPlaysUnderTheTicket) {
    const base::RectI ticket = shell().surface_state(SurfaceId::Ticket).shown_rect;
    // Over 80 steps the current bar's slot must always end left of the ticket's x. The first
    // ASSERT also checks that the bar never falls before first_visible, which would wrap the
    // unsigned difference.
    for (int step = 0; step < 80; ++step) {
        sim.hotkey(HOTKEY_NEXT);
        const auto& r = replay();
        const size_t bar = app::replay_current_bar(r);
        ASSERT_GE(bar, r.first_visible);
        const float slot = app::slot_width(plot(), r.visible_count);
        const float x = app::bar_centre_x(plot(), slot, double(bar - r.first_visible));
        ASSERT_LT(x + slot / 2, float(ticket.x)) << "step " << step << ": the current bar under the ticket";
    }
}

TEST_F(ChartOverlays, PreviewTagNamesTheLevelAndWhatItWouldMake) {
    sim.hotkey(HOTKEY_BUY);
    const double avg = position().average, tick = replay().tick_size;
    // Asks for tags with a Stop preview 20 ticks below a long's average.
    auto tags = app::price_tags(replay(), plot(), app::PricePreview{model::orders::Level::Stop, avg - 20 * tick});
    ASSERT_EQ(tags.size(), 2u);
    const auto units = app::quote_units(replay());
    // The preview tag reads STOP, the price and the result of −20 ticks, and its alpha of 191 is
    // lower than a full 255.
    EXPECT_EQ(tags[1].text, "STOP " + price_text(avg - 20 * tick) + "  ·  " +
                                model::pnl_text(-20 * tick, units.point_value, units.tick_size));
    EXPECT_EQ(tags[1].colour.a, 191);
}

TEST_F(ChartOverlays, MarkersBesideTheirCandlesOnlyWhileTheirBarsAreOnScreen) {
    // A buy, then a sell two steps later, gives one marker pointing up and one pointing down,
    // placed in time order from left to right.
    sim.hotkey(HOTKEY_BUY);
    sim.hotkey(HOTKEY_NEXT);
    sim.hotkey(HOTKEY_NEXT);
    sim.hotkey(HOTKEY_SELL);
    auto markers = app::execution_markers(replay(), plot(), app().scale);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_TRUE(markers[0].up);
    EXPECT_FALSE(markers[1].up);
    EXPECT_LT(markers[0].x, markers[1].x);
    // Scrolled far back, the fills' bars leave the chart and so do their markers.
    for (int i = 0; i < 20; ++i) app::replay_command(app(), app::ReplayCommand::ScrollBack);
    EXPECT_TRUE(app::execution_markers(replay(), plot(), app().scale).empty());
}

}  // namespace

namespace {

TEST_F(Trading, CursorsOverTheChartInput) {
    using platform::CursorKind;
    sim.hotkey(HOTKEY_BUY);
    const auto c = replay().chart_rect;
    // The entry line's y is made local to the chart-input surface.
    const float entry = y_of(position().average) - c.y;
    // 30 px from the line gives the arrow and 3 px gives the vertical resize cursor. 16 px inside
    // the top-right corner gives the hand.
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, entry + 30);
    EXPECT_EQ(shell().cursor(), CursorKind::Arrow);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, entry + 3);
    EXPECT_EQ(shell().cursor(), CursorKind::SizeNS);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, c.width - 16, 16);
    EXPECT_EQ(shell().cursor(), CursorKind::Hand);
    // During a drag from the line, the resize cursor stays even 200 px away.
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Press, 100, entry);
    sim.pointer(SurfaceId::ChartInput, PointerPhase::Move, 100, entry + 200);
    EXPECT_EQ(shell().cursor(), CursorKind::SizeNS);
}

}  // namespace

namespace {

TEST_F(Trading, TheStopReportIsShownOnceWhenTheStepReachesTheStop) {
    sim.hotkey(HOTKEY_BUY);
    // The stop sits one tick below a long's price, so a later step is likely to take it; the loop
    // gives up after 200 steps.
    app::place_level(app(), model::orders::LevelMode::Stop, price() - replay().tick_size);
    ASSERT_TRUE(position().stop);
    // Step until the stop is taken: the step that takes it says so.
    int steps = 0;
    while (position().is_open() && steps < 200) {
        // Clearing the toast before each step leaves only the message of the step that took the
        // stop.
        app().toast.reset();
        sim.hotkey(HOTKEY_NEXT);
        ++steps;
    }
    ASSERT_FALSE(position().is_open());
    ASSERT_EQ(replay().book.closed_trades().size(), 1u);
    EXPECT_EQ(replay().book.closed_trades()[0].reason, model::orders::ExitReason::Stop);
    EXPECT_EQ(toast().rfind("Stop executado: ", 0), 0u) << toast();
    app().toast.reset();
    // The step after must not repeat the message.
    sim.hotkey(HOTKEY_NEXT);
    EXPECT_EQ(toast(), "");
}

}  // namespace

namespace {

TEST_F(Trading, TheTicketsDiaLineCountsEarlierDays) {
    // A trade closed today shows in "Dia"; after "Próximo dia" the line starts again at
    // zero, as the bot's daily loss count does.
    const auto units = app::quote_units(replay());
    // Formats a point result with the quote's point value and tick size, as the ticket does.
    auto pnl = [&units](double points) { return model::pnl_text(points, units.point_value, units.tick_size); };
    const double entry = price();
    // A short held for five steps has a result of entry − exit; the "Dia" line is the third
    // position line of the ticket view.
    sim.hotkey(HOTKEY_SELL);
    for (int i = 0; i < 5; ++i) sim.hotkey(HOTKEY_NEXT);
    const double exit = price();
    sim.hotkey(HOTKEY_FLATTEN);
    ASSERT_NE(exit, entry) << "the fixture needs a trade with a result";
    EXPECT_EQ(app::ticket_view(app()).position[2].text, "Dia " + pnl(entry - exit));

    // NextDay keeps the closed trade in the book but starts the "Dia" line again from 0.
    app::replay_command(app(), app::ReplayCommand::NextDay);
    ASSERT_EQ(replay().book.closed_trades().size(), 1u);
    EXPECT_EQ(app::ticket_view(app()).position[2].text, "Dia " + pnl(0));
    // A trade of the new day counts alone.
    sim.hotkey(HOTKEY_BUY);
    const double bought = price();
    sim.hotkey(HOTKEY_NEXT);
    const double sold = price();
    sim.hotkey(HOTKEY_FLATTEN);
    EXPECT_EQ(app::ticket_view(app()).position[2].text, "Dia " + pnl(sold - bought));
}

}  // namespace
