#pragma once
// The figures of a run of trades, as the result panel and the simulator show them: the
// equity curve day by day with its deepest fall, the counts, averages and profit factor,
// a line per setup, and the texts of all of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/bot/backtest.h"
#include "model/bot_rules.h"

namespace app {

// One finished trade: the day it ended, its points, and the setup when the bot made it.
struct ResultTrade {
    int64_t day = -1;
    double points = 0;
    std::optional<model::Setup> setup;  // none for a trade made by hand
};

// Trades, wins and points of one setup (or of the trades made by hand).
struct SetupFigures {
    size_t trades = 0;
    size_t wins = 0;
    double points = 0;
};

struct ResultFigures {
    size_t days = 0;
    size_t trades = 0;
    size_t wins = 0;
    size_t losses = 0;
    double win_sum = 0;   // points of the winning trades
    double loss_sum = 0;  // points of the losing trades (zero or below)
    double points = 0;
    double money = 0;
    double drawdown = 0;      // the largest fall of the cumulative points from a peak, trade by trade
    size_t stopped_days = 0;  // days with at least the bot's daily limit of losses
    // Cumulative points: [0] before the first day, [i + 1] at the end of day i.
    std::vector<double> equity;
    // The deepest fall on the curve: the points where it starts and ends (equal when
    // nothing fell).
    size_t fall_from = 0, fall_to = 0;
    std::array<SetupFigures, 3> setups{};  // by model::Setup
    SetupFigures by_hand;
};

// The figures of trades in the order they ended, over the trading days given (trades of
// a day not in the list go to the nearest day before it, or the first).
ResultFigures result_figures(std::span<const int64_t> days, std::span<const ResultTrade> trades,
                             double point_value);

// The trades of a backtest report, in order.
std::vector<ResultTrade> result_trades(const BacktestReport& report);

// What the panel shows, already as text.
struct ResultTexts {
    std::string title;                 // "Resultado do robô", "Resultado da aula"
    std::string source;                // "WINFUT · 10/04/2025 a 19/08/2025 · 5 min · alvo 100"
    std::vector<std::string> figures;  // one line each
    std::vector<std::string> setups;   // one line per setup (and by hand, when any)
};

// Where a run came from, for the source line.
struct ResultSource {
    std::string symbol;
    std::optional<int64_t> first_day, last_day;
    int64_t timeframe = 5;
    std::optional<uint32_t> target_points;  // the bot's target; none for the class's own trades
};

// "+1.250 pts", "−80 pts", "0 pts": points with two decimals only when the tick is below 1.
std::string points_text(double points, double tick_size);

ResultTexts result_texts(std::string title, const ResultFigures& f, const ResultSource& source, double point_value,
                         double tick_size, bool show_setups, bool show_stopped);

// The figures and texts of a backtest at the options it ran with.
struct BacktestResult {
    ResultFigures figures;
    ResultTexts texts;
    double point_value = 1;
};
BacktestResult backtest_result(const BacktestReport& report, const BacktestOptions& options);

// The report as one JSON object for scripts: the options, the summary, the panel's
// figures and lines, the equity curve and every trade.
std::string backtest_json(const BacktestReport& report, const BacktestOptions& options, const BacktestResult& result);

// The setup's name as the user reads it: "Violinada", "Rompimento", "Teste do rompimento".
std::string_view setup_title(model::Setup setup);

}  // namespace app
