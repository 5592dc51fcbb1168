#pragma once
// The backtest: the bot's runner over every day of a tape, the Replay stepped
// forward bar by bar from the tape's first tick with no AI, exactly as a played
// Replay would go; one report line per bot trade and a closing summary.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "model/bot_rules.h"
#include "model/tape.h"

namespace app {

struct BacktestOptions {
    int64_t timeframe = 5;        // minutes: 1, 5, 15 or 60
    uint32_t target_points = 100;  // 50, 100, 150 or 200
    model::StopMode stop_mode = model::StopMode::BehindWick;
    // Told of each trading day reached (days done, days in all); returning false stops
    // the run, which then ends with BACKTEST_CANCELLED_TEXT and no report.
    std::function<bool(size_t, size_t)> progress{};
};

inline constexpr const char* BACKTEST_CANCELLED_TEXT = "cancelado";

enum class BacktestExit : uint8_t { Stop = 0, Target = 1, Flatten = 2 };

// One bot trade from entry to exit.
struct BacktestTrade {
    std::string date;  // DD/MM/YYYY of the entry
    std::string time;  // HH:MM of the entry
    model::Setup setup = model::Setup::Violinada;
    model::SignalSide side = model::SignalSide::Buy;
    double entry = 0, stop = 0, target = 0, exit = 0;
    BacktestExit reason = BacktestExit::Flatten;
    double points = 0;
    int64_t exit_day = -1;  // day number of the exit; -1 for a tape without time
};

struct BacktestSummary {
    size_t days = 0;          // trading days of the tape
    size_t trades = 0;
    size_t wins = 0;          // trades with points above zero
    size_t losses = 0;        // trades with points below zero
    double points = 0;
    double money = 0;         // reais at the symbol's point value
    double drawdown = 0;      // the largest fall of the cumulative points from a peak
    size_t stopped_days = 0;  // days ended by the daily loss limit
};

struct BacktestReport {
    std::vector<BacktestTrade> trades;
    BacktestSummary summary;
    std::string symbol;
    std::vector<int64_t> days;  // day numbers of the tape's trading days, in order
    double point_value = 1;     // money per point of the symbol
    double tick_size = 1;
};

// Runs the bot over the whole tape; the error text when the tape cannot be
// replayed at the time frame asked for.
std::expected<BacktestReport, std::string> run_backtest(model::Tape tape, const BacktestOptions& options);

// "trade date=… time=… setup=… side=… entry=… stop=… target=… exit=… reason=… points=…"
std::string backtest_trade_line(const BacktestTrade& trade);
// "summary days=… trades=… wins=… losses=… points=… money=… drawdown=… stopped_days=…"
std::string backtest_summary_line(const BacktestSummary& summary);

// A number as plain decimal text with a dot: no exponent, no trailing zeros.
std::string plain_decimal(double value, int max_decimals = 6);

}  // namespace app
