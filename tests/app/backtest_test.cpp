// The backtest: the runner over a whole tape, its report lines and summary,
// and that it trades exactly as a Replay stepped in the program does.

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <regex>

#include "app/bot/backtest.h"
#include "app/bot/bot.h"
#include "app/replay/replay.h"
#include "bot_fixture.h"
#include "fixture.h"

namespace {

using namespace bottest;

// Two days: a violinada that reaches its target, then one that is stopped.
model::Tape two_days() {
    // The tape starts empty, and add_bars appends the candles from each start minute.
    model::Tape tape{"WINFUT", {}};
    add_bars(tape.candles, minute_at(DAY, 600), violinada_bars());
    // Each bar is open, high, low, close. The first bar reaches 1125, past the 1120 target, and
    // the second falls to 1000.
    std::vector<Bar> after = {{1020, 1125, 1015, 1120}, {1120, 1120, 1000, 1000}};
    for (const Bar& b : quiet_bars(8, 1000)) after.push_back(b);  // the next day starts sideways
    add_bars(tape.candles, minute_at(DAY, 613), after);
    add_bars(tape.candles, minute_at(DAY + 1, 600), violinada_bars());
    // The first bar after the second day's setup drops to 970, through that trade's stop.
    add_bars(tape.candles, minute_at(DAY + 1, 613), {{1020, 1025, 970, 975}, {975, 980, 970, 975}});
    return tape;
}

TEST(Backtest, ReportsEachTradeAndTheSummaryOfTheTape) {
    // Target 100 points, with the stop placed behind the wick.
    auto report = app::run_backtest(two_days(), {.timeframe = 1, .target_points = 100, .stop_mode = model::StopMode::BehindWick});
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->trades.size(), 2u);
    EXPECT_EQ(app::backtest_trade_line(report->trades[0]),
              "trade date=10/03/2026 time=10:12 setup=violinada side=buy entry=1020 stop=980 target=1120 "
              "exit=1120 reason=target points=100")
        << "the tick path passes the target between two ticks: it fills at its level, not at 1125";
    const app::BacktestTrade& lost = report->trades[1];
    EXPECT_EQ(lost.date, "11/03/2026");
    EXPECT_EQ(lost.reason, app::BacktestExit::Stop);
    // Only a bound is checked for the loss, not an exact figure.
    EXPECT_LT(lost.points, -39);
    const app::BacktestSummary& s = report->summary;
    EXPECT_EQ(s.days, 2u);
    EXPECT_EQ(s.trades, 2u);
    EXPECT_EQ(s.wins, 1u);
    EXPECT_EQ(s.losses, 1u);
    EXPECT_DOUBLE_EQ(s.points, 100 + lost.points);
    EXPECT_DOUBLE_EQ(s.money, s.points * 0.2);
    // The win comes first, so the worst fall from a peak is the single loss.
    EXPECT_DOUBLE_EQ(s.drawdown, -lost.points);
    EXPECT_EQ(s.stopped_days, 0u);
}

TEST(Backtest, ADayWithTwoLossesIsAStoppedDay) {
    // Three violinadas in one morning, each followed by a bar through its stop: the first
    // two are entered and lost, the third comes after the day's second loss.
    const std::vector<Bar> stop_bar = {{1020, 1025, 970, 975}};
    std::vector<Bar> day;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // Thirty quiet bars separate each setup from the one before.
            for (const Bar& b : quiet_bars(30)) day.push_back(b);
        }
        for (const Bar& b : violinada_bars()) day.push_back(b);
        day.push_back(stop_bar[0]);
    }
    model::Tape tape{"WINFUT", {}};
    add_bars(tape.candles, minute_at(DAY, 600), day);
    // A quiet second day follows, so the tape holds more than one day.
    add_bars(tape.candles, minute_at(DAY + 1, 600), quiet_bars(5));
    auto report = app::run_backtest(tape, {.timeframe = 1});
    ASSERT_TRUE(report) << report.error();
    const app::BacktestSummary& s = report->summary;
    EXPECT_EQ(s.trades, 2u);
    EXPECT_EQ(s.losses, 2u);
    EXPECT_EQ(s.wins, 0u);
    EXPECT_EQ(s.stopped_days, 1u);
    for (const auto& t : report->trades) EXPECT_EQ(t.reason, app::BacktestExit::Stop) << app::backtest_trade_line(t);
}

// A 7-minute frame is refused on the two-day tape, and a 1-minute frame on 5-minute data, with the
// message checked.
TEST(Backtest, RefusesATimeFrameTheTapeCannotMake) {
    EXPECT_FALSE(app::run_backtest(two_days(), {.timeframe = 7}));
    model::Tape five{"WINFUT", {}};
    // Candles spaced 5 minutes apart make a tape of 5-minute data.
    for (int i = 0; i < 30; ++i) five.candles.push_back(candle(minute_at(DAY, 600 + 5 * i), {1000, 1005, 995, 1000}));
    auto refused = app::run_backtest(five, {.timeframe = 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Os dados são de 5 min: não dá para um tempo menor");
}

TEST(Backtest, PlainDecimalsHaveNoExponentNorTrailingZeros) {
    // Whole values print without a point. 12.5 keeps its one decimal, 821.0 with 2 decimals drops
    // its zeros, -0.0 prints as "0", and 1e7 is written out in full.
    EXPECT_EQ(app::plain_decimal(100), "100");
    EXPECT_EQ(app::plain_decimal(-105), "-105");
    EXPECT_EQ(app::plain_decimal(12.5), "12.5");
    EXPECT_EQ(app::plain_decimal(821.0, 2), "821");
    EXPECT_EQ(app::plain_decimal(-0.0), "0");
    EXPECT_EQ(app::plain_decimal(1e7), "10000000");
}

TEST(Backtest, TradesAsTheReplayStepsInTheProgram) {
    // The same tape stepped with the Replay's own command and the bot switched on.
    apptest::Program program;
    app::App& app = program.app();
    // The replay opens at bar 0 over the same two-day tape as the runner's.
    app.replay.open = replay_of(two_days().candles, 0);
    app::ReplayState& r = *app.replay.open;
    // The cursor is set to 1 and the book is settled there before the first step.
    r.cursor = 1;
    r.book.settle(r.ticks, 1, true);
    app.bot.on = true;
    // Steps until the current bar is the last one and the cursor reaches that bar's end tick.
    while (app::replay_current_bar(r) + 1 < r.bars.size() ||
           r.cursor < r.bars.back().end * model::TICKS_PER_CANDLE) {
        app::replay_command(app, app::ReplayCommand::StepForward);
    }
    auto report = app::run_backtest(two_days(), {.timeframe = 1});
    ASSERT_TRUE(report);
    ASSERT_EQ(app.bot.bot_trades.size(), report->trades.size());
    ASSERT_EQ(r.book.closed_trades().size(), report->trades.size());
    // Trade by trade, the book's exit prices and the bot's stops must equal the runner's.
    for (size_t i = 0; i < report->trades.size(); ++i) {
        EXPECT_EQ(r.book.closed_trades()[i].exit_price, report->trades[i].exit);
        EXPECT_EQ(app.bot.bot_trades[i].stop, report->trades[i].stop);
    }
}

TEST(Backtest, TheCarriedTapeAtTheDefaultsAddsUp) {
    // The carried tape with every setting left at its default.
    auto report = app::run_backtest(model::load_tape(), {});
    ASSERT_TRUE(report);
    const app::BacktestSummary& s = report->summary;
    // The figures of the carried tape, with targets filled at their level.
    EXPECT_EQ(app::backtest_summary_line(s),
              "summary days=178 trades=169 wins=114 losses=55 points=3695 money=739 drawdown=1395 stopped_days=9");
    EXPECT_EQ(s.trades, report->trades.size());
    EXPECT_EQ(s.wins + s.losses, s.trades) << "no trade of the tape ends even";
    // Counts per date. The entry check runs before the loss count is updated, so a trade counts as
    // an entry after the second loss only when two earlier trades that day lost.
    std::map<std::string, int> entries_after_second_loss;
    std::map<std::string, int> losses;
    // Fixes the field order, the three setup names, the two sides and the three exit reasons;
    // every price may be negative or decimal.
    const std::regex line(R"(trade date=\d\d/\d\d/\d{4} time=\d\d:\d\d setup=(violinada|rompimento|teste_do_rompimento) side=(buy|sell) entry=-?\d+(\.\d+)? stop=-?\d+(\.\d+)? target=-?\d+(\.\d+)? exit=-?\d+(\.\d+)? reason=(stop|target|flatten) points=-?\d+(\.\d+)?)");
    for (const auto& t : report->trades) {
        EXPECT_TRUE(std::regex_match(app::backtest_trade_line(t), line)) << app::backtest_trade_line(t);
        if (losses[t.date] >= 2) ++entries_after_second_loss[t.date];
        if (t.points < 0) ++losses[t.date];
        // Target 100, stop behind the wick: never more than twice the target away.
        const double risk = t.side == model::SignalSide::Buy ? t.entry - t.stop : t.stop - t.entry;
        EXPECT_LE(risk, 200) << app::backtest_trade_line(t);
        EXPECT_EQ(std::abs(t.target - t.entry), 100) << app::backtest_trade_line(t);
    }
    EXPECT_TRUE(entries_after_second_loss.empty()) << "no entry after a day's second loss";
}

}  // namespace
