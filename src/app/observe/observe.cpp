/*
 * Turns the user's own Replay trades into log lines. track_observation must run after each Replay
 * change: it follows the open position through ObserveState, using observed_side and
 * observed_start. When that position closes or reverses, it calls write_observation.
 * write_observation builds an ObservedTrade through observed_trade, queues an AppendObservation
 * request and reports the running count in the status bar. append_observation appends one line to
 * the file in the program's data folder. observe_toggle flips observing and drops any followed
 * trade.
 */
#include "app/observe/observe.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/panels/items.h"
#include "app/status/status.h"
#include "base/debug_log.h"
#include "model/money_format.h"
#include "model/observation.h"

namespace app {

namespace {

using model::orders::ExitReason;
using model::orders::OrderKind;
using model::orders::Side;

// Every status message of the log is anchored to the Bot toolbar button.
constexpr ToolbarButton ANCHOR = ToolbarButton::Bot;

// A Market order splits into buy or sell by its side; the other kinds map one to one whatever
// their side.
model::ObservedAction action_of(const model::orders::Order& o) {
    switch (o.kind) {
        case OrderKind::Market: return o.side == Side::Buy ? model::ObservedAction::Compra : model::ObservedAction::Venda;
        case OrderKind::Flatten: return model::ObservedAction::Zerar;
        case OrderKind::Reverse: return model::ObservedAction::Virar;
        case OrderKind::Stop: return model::ObservedAction::Stop;
        case OrderKind::Target: return model::ObservedAction::Alvo;
    }
    std::unreachable();
}

model::ObservedExitReason reason_of(ExitReason r) {
    switch (r) {
        case ExitReason::Order: return model::ObservedExitReason::Mercado;
        case ExitReason::Stop: return model::ObservedExitReason::Stop;
        case ExitReason::Target: return model::ObservedExitReason::Alvo;
    }
    std::unreachable();
}

// The trade over ticks [start, end): none when the bot entered it or no
// execution starts it.
std::optional<model::ObservedTrade> observed_trade(const App& app, uint64_t start, uint64_t end) {
    if (!app.replay.open) return std::nullopt;
    const ReplayState& r = *app.replay.open;
    // A bot trade is recognised by its entry tick, so a user trade starting on the same tick as a
    // bot trade is not written either.
    if (std::any_of(app.bot.bot_trades.begin(), app.bot.bot_trades.end(),
                    [start](const BotTrade& t) { return t.tick == start; }))
        return std::nullopt;
    const auto& fills = r.book.fills();
    // The first fill at tick start is the entry: its side and price become the trade's.
    const auto entry = std::find_if(fills.begin(), fills.end(), [start](const auto& f) { return f.tick == start; });
    if (entry == fills.end()) return std::nullopt;
    const auto in_range = [start, end](uint64_t tick) { return tick >= start && tick < end; };

    model::ObservedTrade t;
    t.symbol = r.symbol;
    t.timeframe = r.timeframe;
    t.entry_minute = model::minute_of_tick(r.candles, start);
    t.side = entry->side == Side::Buy ? model::SignalSide::Buy : model::SignalSide::Sell;
    t.entry_price = entry->price;
    // Orders and exits count when their tick lies in [start, end); a reversal's tick lies in both
    // the closing and the new trade's range.
    for (const auto& o : r.book.orders()) {
        if (!in_range(o.tick)) continue;
        // Stops and targets keep their level price and report zero contracts; other kinds take the
        // price at their tick, and only Market orders carry a quantity.
        const bool level = o.kind == OrderKind::Stop || o.kind == OrderKind::Target;
        t.orders.push_back({.minute = model::minute_of_tick(r.candles, o.tick),
                            .action = action_of(o),
                            .contracts = o.kind == OrderKind::Market ? o.quantity : 0,
                            .price = level ? o.price : model::price_at_tick(r.ticks, o.tick)});
    }
    for (const auto& c : r.book.closed_trades()) {
        if (!in_range(c.tick)) continue;
        t.exits.push_back({.minute = model::minute_of_tick(r.candles, c.tick),
                           .contracts = c.quantity,
                           .entry_price = c.entry_price,
                           .exit_price = c.exit_price,
                           .reason = reason_of(c.reason),
                           .points = model::orders::trade_points(c)});
    }
    t.bars = model::observe_bars(r.candles, r.ticks, r.bars, start, r.tick_size);
    return t;
}

}  // namespace

void observe_toggle(App& app) {
    ObserveState& o = app.observe;
    o.observing = !o.observing;
    // Clearing the followed trade on either switch means turning observation on never writes a
    // trade begun while it was off.
    o.observed_side = OBSERVED_NONE;
    show_status(app, o.observing ? OBSERVE_ON_TEXT : OBSERVE_OFF_TEXT, ANCHOR);
    app.dirty.panel = true;
    app.dirty.toolbar = true;
}

void track_observation(App& app) {
    ObserveState& o = app.observe;
    // While off, the state is left as it is; a closed Replay ends any following without writing.
    if (!o.observing) return;
    if (!app.replay.open) {
        o.observed_side = OBSERVED_NONE;
        return;
    }
    const ReplayState& r = *app.replay.open;
    const auto& position = r.book.position();
    const auto& fills = r.book.fills();
    if (o.observed_side != OBSERVED_NONE) {
        // With the cursor at or before the entry tick, the trade is dropped unwritten.
        if (o.observed_start >= r.cursor) {
            // Stepped back to or before the trade's beginning: it never happened.
            o.observed_side = OBSERVED_NONE;
        } else if (!position.is_open()) {
            o.observed_side = OBSERVED_NONE;
            // The closed trade covers [start, cursor).
            write_observation(app, o.observed_start, r.cursor);
        } else if (uint8_t(position.side) != o.observed_side && !fills.empty()) {
            // Reversed: the reversal's tick belongs to both trades.
            const uint64_t reversal = fills.back().tick;
            // For example, with a start of 40 and a reversal at 100, the old trade is written over
            // [40, 101) and the new one is followed from 100.
            const uint64_t old_start = std::exchange(o.observed_start, reversal);
            o.observed_side = uint8_t(position.side);
            write_observation(app, old_start, reversal + 1);
        }
        return;
    }
    // With nothing followed, an open position starts being followed from the last fill's tick and
    // side.
    if (position.is_open() && !fills.empty()) {
        o.observed_start = fills.back().tick;
        o.observed_side = uint8_t(position.side);
    }
}

std::string observation_text(const App& app, uint64_t start, uint64_t end) {
    std::optional<model::ObservedTrade> t = observed_trade(app, start, end);
    return t ? model::observation_line(*t) : std::string();
}

void write_observation(App& app, uint64_t start, uint64_t end) {
    std::optional<model::ObservedTrade> t = observed_trade(app, start, end);
    if (!t) return;
    // observed_trade only returns a trade while a Replay is open, so this dereference has a Replay
    // behind it.
    const ReplayState& r = *app.replay.open;
    // The line is queued as a request here; nothing is written to disk in this call.
    app.requests.emplace_back(std::in_place_type<request::AppendObservation>, model::observation_line(*t));
    app.observe.observations_written += 1;
    show_status(app,
                "Operação observada (" + model::pnl_text(model::observed_points(*t), r.point_value, r.tick_size) +
                    ") · " + std::to_string(app.observe.observations_written) + " nesta sessão",
                ANCHOR);
}

void append_observation(platform::Shell& shell, const std::string& line) {
    // The folder is the program's own data folder, never a path taken from outside.
    auto folder = shell.app_data_dir();
    if (!folder) {
        base::debug_line("pasta das observações: " + folder.error());
        return;
    }
    // The path is the data folder, the platform's separator and the fixed log file name.
    const std::string path = *folder + shell.path_separator() + std::string(model::OBSERVATION_FILE);
    // A failed append only leaves a diagnostic line.
    if (auto written = shell.append_line(path, line); !written) base::debug_line("observações: " + written.error());
}

}  // namespace app
