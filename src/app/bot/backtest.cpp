/*
 * Replays a tape through the bot offline and reports its trades. The tape becomes a Replay at the
 * chosen time frame, and the cursor steps forward bar by bar, calling bot_bar_closed after each
 * step. The book's fills and closed trades are then paired with the bot's own trade records,
 * giving one line per trade and a summary. An optional progress callback is asked once per new day
 * and can cancel the run.
 */
#include "app/bot/backtest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include "app/bot/runner.h"
#include "app/replay/session.h"

namespace app {

namespace {

using model::orders::ExitReason;

std::string_view setup_word(model::Setup s) {
    switch (s) {
        case model::Setup::Violinada: return "violinada";
        case model::Setup::Rompimento: return "rompimento";
        case model::Setup::TesteDoRompimento: return "teste_do_rompimento";
    }
    std::unreachable();
}

std::string_view exit_word(BacktestExit e) {
    switch (e) {
        case BacktestExit::Stop: return "stop";
        case BacktestExit::Target: return "target";
        case BacktestExit::Flatten: return "flatten";
    }
    std::unreachable();
}

BacktestExit exit_of(ExitReason r) {
    switch (r) {
        case ExitReason::Order: return BacktestExit::Flatten;
        case ExitReason::Stop: return BacktestExit::Stop;
        case ExitReason::Target: return BacktestExit::Target;
    }
    std::unreachable();
}

// Any value other than 50, 150 or 200 falls back to index 1.
uint8_t target_index(uint32_t points) {
    switch (points) {
        case 50: return 0;
        case 150: return 2;
        case 200: return 3;
        default: return 1;
    }
}

}  // namespace

std::string plain_decimal(double value, int max_decimals) {
    if (!std::isfinite(value)) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", max_decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::expected<BacktestReport, std::string> run_backtest(model::Tape tape, const BacktestOptions& options) {
    // The time frame must be an entry of TIMEFRAME_TABLE; its position there is the index that
    // set_timeframe takes.
    const auto table = std::find(model::TIMEFRAME_TABLE.begin(), model::TIMEFRAME_TABLE.end(), options.timeframe);
    if (table == model::TIMEFRAME_TABLE.end()) return std::unexpected("tempo gráfico inválido");
    auto created = create_replay(std::move(tape), base::RectF{0, 0, 1200, 700}, std::nullopt);
    if (!created) return std::unexpected("fita vazia");
    ReplayState& r = created->replay;
    if (std::string refusal = set_timeframe(r, size_t(table - model::TIMEFRAME_TABLE.begin())); !refusal.empty()) {
        return std::unexpected(refusal);
    }
    // From the tape's first tick, stepped bar by bar as the Replay's step forward does.
    r.cursor = 1;
    r.book.settle(r.ticks, r.cursor, true);
    BotState bot;
    bot.on = true;
    bot.target_index = target_index(options.target_points);
    // The stop mode's enum value is used directly as the stop index.
    bot.stop_index = uint8_t(options.stop_mode);
    const size_t total_days = r.days.size();
    size_t day_index = 0;
    int64_t day_seen = INT64_MIN;
    // Calls the callback only when the day of the candle holding the last passed tick changes;
    // candles without a time count as day 0. Returns false when the callback cancels.
    auto report_day = [&]() {
        if (!options.progress) return true;
        const auto& c = r.candles[std::min<size_t>((r.cursor - 1) / model::TICKS_PER_CANDLE, r.candles.size() - 1)];
        const int64_t day = c.has_time ? model::day_number(c.minute) : 0;
        if (day == day_seen) return true;
        day_seen = day;
        // Capped so the reported day never exceeds total_days.
        return options.progress(std::min(day_index++, total_days), total_days);
    };
    if (!report_day()) return std::unexpected(BACKTEST_CANCELLED_TEXT);
    // The bot sees each closed bar with the AI status Off, so only its rules decide.
    while (step_forward(r) != END_OF_DATA_TEXT) {
        bot_bar_closed(bot, r, AiStatus::Off);
        if (!report_day()) return std::unexpected(BACKTEST_CANCELLED_TEXT);
    }
    // A final call reports completion as total_days of total_days.
    if (options.progress && !options.progress(total_days, total_days)) return std::unexpected(BACKTEST_CANCELLED_TEXT);

    BacktestReport report;
    const auto& fills = r.book.fills();
    const auto& closed = r.book.closed_trades();
    // Both indexes only move forward, so bot trades, fills and closed trades are all taken in tick
    // order.
    size_t next_fill = 0, next_exit = 0;
    std::map<int64_t, size_t> losses_by_day;
    double cumulative = 0, peak = 0;
    for (const BotTrade& bt : bot.bot_trades) {
        // The entry is the last fill of its tick: an exit on the same tick (the trade before,
        // stopped on this signal bar's closing tick) comes first.
        while (next_fill < fills.size() && fills[next_fill].tick < bt.tick) ++next_fill;
        while (next_fill + 1 < fills.size() && fills[next_fill + 1].tick == bt.tick) ++next_fill;
        while (next_exit < closed.size() && closed[next_exit].tick <= bt.tick) ++next_exit;
        // A bot trade with no fill, or with no closed trade after its tick, ends the pairing; it
        // and every later bot trade are left out of the report.
        if (next_fill >= fills.size() || next_exit >= closed.size()) break;
        const auto& exit = closed[next_exit];
        const model::TapeCandle& c = r.candles[std::min<size_t>(bt.tick / model::TICKS_PER_CANDLE, r.candles.size() - 1)];
        const std::string_view label = c.label.view();
        // The date is the label's first ten characters and the time is characters 11 to 15. An
        // empty label gives "-" for the date, and a label shorter than 16 characters gives "-" for
        // the time.
        BacktestTrade t{.date = label.empty() ? std::string("-") : std::string(label.substr(0, 10)),
                        .time = label.size() >= 16 ? std::string(label.substr(11, 5)) : std::string("-"),
                        .setup = bt.setup,
                        .side = bt.side,
                        .entry = fills[next_fill].price,
                        .stop = bt.stop,
                        .target = bt.target,
                        .exit = exit.exit_price,
                        .reason = exit_of(exit.reason),
                        .points = model::orders::trade_points(exit)};
        BacktestSummary& s = report.summary;
        ++s.trades;
        if (t.points > 0) ++s.wins;
        const auto& exit_candle = r.candles[std::min<size_t>(exit.tick / model::TICKS_PER_CANDLE, r.candles.size() - 1)];
        // Exits on candles without a time are grouped as day -1.
        t.exit_day = exit_candle.has_time ? model::day_number(exit_candle.minute) : -1;
        if (t.points < 0) {
            ++s.losses;
            ++losses_by_day[t.exit_day];
        }
        cumulative += t.points;
        peak = std::max(peak, cumulative);
        // The drawdown is the largest fall from the running peak, which starts at 0. For example,
        // trades of +30, -50 and +10 give a peak of 30, a low of -20 and a drawdown of 50.
        s.drawdown = std::max(s.drawdown, peak - cumulative);
        report.trades.push_back(std::move(t));
        ++next_exit;
    }
    BacktestSummary& s = report.summary;
    s.days = r.days.size();
    s.points = cumulative;
    s.money = cumulative * r.point_value;
    // A day counts as stopped when its losing trades reach BOT_DAILY_LOSS_LIMIT.
    s.stopped_days = size_t(std::count_if(losses_by_day.begin(), losses_by_day.end(),
                                          [](const auto& day) { return day.second >= BOT_DAILY_LOSS_LIMIT; }));
    report.symbol = r.symbol;
    report.days = r.days;
    report.point_value = r.point_value;
    report.tick_size = r.tick_size;
    return report;
}

std::string backtest_trade_line(const BacktestTrade& t) {
    return "trade date=" + t.date + " time=" + t.time + " setup=" + std::string(setup_word(t.setup)) +
           " side=" + (t.side == model::SignalSide::Buy ? "buy" : "sell") + " entry=" + plain_decimal(t.entry) +
           " stop=" + plain_decimal(t.stop) + " target=" + plain_decimal(t.target) + " exit=" + plain_decimal(t.exit) +
           " reason=" + std::string(exit_word(t.reason)) + " points=" + plain_decimal(t.points);
}

std::string backtest_summary_line(const BacktestSummary& s) {
    // Money is printed with two decimals; the other figures use plain_decimal's default number of
    // places.
    return "summary days=" + std::to_string(s.days) + " trades=" + std::to_string(s.trades) +
           " wins=" + std::to_string(s.wins) + " losses=" + std::to_string(s.losses) +
           " points=" + plain_decimal(s.points) + " money=" + plain_decimal(s.money, 2) +
           " drawdown=" + plain_decimal(s.drawdown) + " stopped_days=" + std::to_string(s.stopped_days);
}

}  // namespace app
