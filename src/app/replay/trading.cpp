/*
 * Turns the ticket's commands and chart pointer input into orders on the open Replay's book.
 * Market, flatten and reverse orders go straight to place_order. A stop or target is either armed
 * as a price click and placed on the next release over the chart, or set by dragging an existing
 * line that line_at finds. Both paths go through place_level, which snaps the price to the tick
 * and lets the order model build or refuse the order. chart_pointer, line_drag and price_click
 * drive price_preview, and the chart is damaged only when that preview changes.
 */
#include "app/replay/trading.h"

#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/replay/replay.h"
#include "app/replay/session.h"
#include "app/status/status.h"

namespace app {

namespace {

using model::orders::Level;
using model::orders::LevelMode;
using model::orders::Order;
using model::orders::OrderKind;
using model::orders::Side;

// Half the height of the band around a line that grabs it, times the scale.
constexpr float LINE_GRAB = 9;

void market(App& app, Side side) {
    // Without a Replay the order is refused all the same; one contract is what it would have been.
    const uint32_t quantity = app.replay.open ? app.replay.open->contracts : 1;
    place_order(app, Order{.kind = OrderKind::Market, .side = side, .quantity = quantity});
}

// The order model supplies either the prompt or the refusal. On a refusal nothing is armed.
void arm(App& app, Level level) {
    if (!app.replay.open) {
        replay_say(app, NO_REPLAY_TEXT);
        return;
    }
    auto prompt = model::orders::arm_level_prompt(app.replay.open->book.position(), level);
    if (!prompt) {
        replay_say(app, prompt.error());
        return;
    }
    // The tool is selected as well as price_click being set, because armed_price_click reports a
    // level only while the ReplayPrice tool is active.
    select_tool(app, ToolMode::ReplayPrice);
    app.replay.price_click = level;
    app.dirty.ticket = true;
    damage_chart(app);
    replay_say(app, *prompt);
}

// The price under the pointer's y, on the tick grid.
double price_at(const ReplayState& r, float scale, float y) { return price_at_y(r, plot_rect(r.chart_rect, scale), y); }

}  // namespace

// revision rises only when an order was placed. The message is shown and the chart is told of the
// change in every case.
model::orders::OrderReport place_order(App& app, Order order) {
    if (!app.replay.open) {
        replay_say(app, NO_REPLAY_TEXT);
        return {false, std::string(NO_REPLAY_TEXT)};
    }
    ReplayState& r = *app.replay.open;
    model::orders::OrderReport report = model::orders::place_order(r.book, r.ticks, r.cursor, order, quote_units(r));
    replay_say(app, report.message);
    if (report.placed) ++r.revision;
    replay_chart_changed(app);
    return report;
}

void ticket_command(App& app, TicketCommand command) {
    using model::orders::contracts_minus;
    using model::orders::contracts_plus;
    // The order size and its step: nothing is placed.
    auto size = [&app](auto change) {
        if (!app.replay.open) {
            replay_say(app, NO_REPLAY_TEXT);
            return;
        }
        ReplayState& r = *app.replay.open;
        change(r);
        // The header's summary shows the order size.
        ++r.revision;
        app.dirty.ticket = true;
        damage_chart(app);
    };
    switch (command) {
        case TicketCommand::Buy: market(app, Side::Buy); return;
        case TicketCommand::Sell: market(app, Side::Sell); return;
        case TicketCommand::Flatten: place_order(app, Order{.kind = OrderKind::Flatten}); return;
        case TicketCommand::Reverse: place_order(app, Order{.kind = OrderKind::Reverse}); return;
        case TicketCommand::StopMode: arm(app, Level::Stop); return;
        case TicketCommand::TargetMode: arm(app, Level::Target); return;
        case TicketCommand::ContractsMinus:
            size([](ReplayState& r) { r.contracts = contracts_minus(r.contracts, r.contract_step); });
            return;
        case TicketCommand::ContractsPlus:
            size([](ReplayState& r) { r.contracts = contracts_plus(r.contracts, r.contract_step); });
            return;
        case TicketCommand::Step1: size([](ReplayState& r) { r.contract_step = 1; }); return;
        case TicketCommand::Step5: size([](ReplayState& r) { r.contract_step = 5; }); return;
        case TicketCommand::Step10: size([](ReplayState& r) { r.contract_step = 10; }); return;
    }
}

void place_level(App& app, LevelMode mode, double price) {
    if (!app.replay.open) return;
    ReplayState& r = *app.replay.open;
    // The price is snapped to the tick size before level_order sees it.
    const double level = round_to_tick(price, r.tick_size);
    auto placement = model::orders::level_order(r.book.position(), mode, level, current_price(r));
    if (placement.order) {
        place_order(app, *placement.order);
    } else {
        replay_say(app, placement.refusal);
    }
}

// The click counts as armed only while the tool is ReplayPrice and a level is stored. Switching
// tool elsewhere disarms it without clearing price_click.
std::optional<Level> armed_price_click(const App& app) {
    if (app.settings.tool != ToolMode::ReplayPrice) return std::nullopt;
    return app.replay.price_click;
}

void cancel_price_click(App& app) {
    if (!app.replay.price_click) return;
    app.replay.price_click.reset();
    app.dirty.ticket = true;
    damage_chart(app);
}

// Lines can be grabbed only while a position is open. Checks run stop first, then target, then the
// average price, so the stop wins where the bands overlap. Example: at scale 2 the band reaches 18
// pixels on each side of a line.
std::optional<LevelMode> line_at(const ReplayState& r, float scale, base::Point p) {
    const auto& position = r.book.position();
    if (!position.is_open()) return std::nullopt;
    const PlotRect plot = plot_rect(r.chart_rect, scale);
    // The price strip starts at the plot's right edge: a press there scales the prices.
    if (p.x < plot.left || p.x >= plot.right()) return std::nullopt;
    // A line off the plot is drawn on its edge, and is grabbed there.
    auto near = [&](double price) {
        const float y = std::clamp(y_of_price(r, plot, price), plot.top, plot.bottom());
        return std::fabs(p.y - y) <= LINE_GRAB * scale;
    };
    if (position.stop && near(*position.stop)) return LevelMode::Stop;
    if (position.target && near(*position.target)) return LevelMode::Target;
    if (near(position.average)) return LevelMode::Automatic;
    return std::nullopt;
}

// Returns true when the event belongs to a line drag, so the caller can skip its other handling. A
// press records the line and the pointer, a move updates only the pointer and the preview, and the
// release places the level at the pointer's price.
bool line_drag_pointer(App& app, const platform::Event& e, base::Point p) {
    if (!app.replay.open || e.middle) return false;
    auto& ctx = app.replay;
    switch (e.phase) {
        case platform::PointerPhase::Press: {
            auto line = line_at(*ctx.open, app.scale, p);
            if (!line) return false;
            ctx.line_drag = line;
            ctx.chart_pointer = p;
            damage_chart(app);
            return true;
        }
        case platform::PointerPhase::Move:
            if (!ctx.line_drag) return false;
            set_chart_pointer(app, p);
            return true;
        case platform::PointerPhase::Release: {
            if (!ctx.line_drag) return false;
            const LevelMode mode = *ctx.line_drag;
            // The drag is cleared before placing, so no preview remains when the order's result is
            // shown.
            ctx.line_drag.reset();
            ctx.chart_pointer = p;
            damage_chart(app);
            place_level(app, mode, price_at(*ctx.open, app.scale, p.y));
            return true;
        }
    }
    return false;
}

// Every event updates the preview pointer, which is cleared when the pointer is off the chart.
// Only a release on the chart places a level. The tool returns to the mouse first, so a refused
// level needs a new arming.
void price_click_pointer(App& app, const platform::Event& e) {
    if (!app.replay.open) return;
    const base::Point p = e.client;
    const bool on_chart = app.replay.open->chart_rect.contains(p);
    set_chart_pointer(app, on_chart ? std::optional(p) : std::nullopt);
    if (e.phase != platform::PointerPhase::Release || !on_chart) return;
    auto level = armed_price_click(app);
    if (!level) return;
    cancel_price_click(app);
    select_tool(app, ToolMode::Mouse);
    place_level(app, *level == Level::Stop ? LevelMode::Stop : LevelMode::Target,
                price_at(*app.replay.open, app.scale, p.y));
}

void set_chart_pointer(App& app, std::optional<base::Point> p) {
    // Comparing the preview before and after the change keeps plain pointer moves with no preview
    // from redrawing the chart.
    if (app.replay.chart_pointer == p) return;
    const auto before = price_preview(app);
    app.replay.chart_pointer = p;
    if (price_preview(app) != before) damage_chart(app);
}

std::optional<PricePreview> price_preview(const App& app) {
    const auto& ctx = app.replay;
    if (!ctx.open || !ctx.chart_pointer) return std::nullopt;
    const ReplayState& r = *ctx.open;
    const auto& position = r.book.position();
    if (!position.is_open()) return std::nullopt;
    LevelMode mode;
    // A line drag takes precedence over an armed price click.
    if (ctx.line_drag) {
        mode = *ctx.line_drag;
    } else if (auto armed = armed_price_click(app)) {
        mode = *armed == Level::Stop ? LevelMode::Stop : LevelMode::Target;
    } else {
        return std::nullopt;
    }
    const double price = price_at(r, app.scale, ctx.chart_pointer->y);
    return PricePreview{model::orders::level_of(mode, position, price, current_price(r)), price};
}

}  // namespace app
