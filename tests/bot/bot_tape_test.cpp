// The rules over the whole carried tape, as the bot would see it: every bar close
// of every day. Nothing may signal in the lunch hour, and every signal must be a
// trade a teacher could place (stop and target on the right sides, a zone).

#include <gtest/gtest.h>

#include <array>
#include <iostream>

#include "model/bot_rules.h"

namespace {

using model::Setup;
using model::SignalSide;

class BotOnTheTape : public ::testing::TestWithParam<int64_t> {};

TEST_P(BotOnTheTape, EverySignalIsATradeAndNoneAtLunch) {
    const int64_t timeframe = GetParam();
    const model::Tape tape = model::load_tape();
    const double tick = model::infer_tick_size(tape.candles);
    ASSERT_EQ(tick, 5);
    const auto ticks = model::build_tick_path(tape.candles, tick);
    const auto spans = model::group_bars(tape.candles, timeframe);
    std::vector<model::TapeCandle> bars;
    bars.reserve(spans.size());
    for (const model::BarSpan& s : spans) bars.push_back(*model::aggregate_bar(tape.candles, ticks, s, ticks.size()));

    std::array<std::array<size_t, 2>, 3> count{};
    for (size_t a = 0; a < bars.size(); ++a) {
        const size_t first = model::first_bar_for_rules(a);
        const std::span<const model::TapeCandle> judged(bars.data() + first, a - first + 1);
        const auto s = model::evaluate(judged, {}, tick);
        if (!s) continue;
        const model::TapeCandle& bar = bars[a];
        const int64_t m = model::minute_of_day(bar.minute);
        ASSERT_FALSE(m >= 720 && m < 780) << "signal at lunch " << bar.label.str();
        const double close = bar.close;
        const bool buy = s->side == SignalSide::Buy;
        ASSERT_TRUE(buy ? s->stop < close && close < s->target : s->target < close && close < s->stop) << bar.label.str();
        ASSERT_EQ(std::abs(s->target - close), 100) << bar.label.str();
        ASSERT_LE(std::abs(close - s->stop), 200) << bar.label.str();
        ASSERT_LE(s->zone_low, s->zone_high) << bar.label.str();
        ASSERT_GE(s->reference_bar, 5u) << bar.label.str();
        ASSERT_LE(s->reference_bar + 6, judged.size() - 1) << bar.label.str();
        ++count[size_t(s->setup)][size_t(s->side)];
    }
    std::cout << timeframe << "-minute bars: " << bars.size() << "\n";
    for (model::Setup setup : {Setup::Violinada, Setup::Rompimento, Setup::TesteDoRompimento}) {
        std::cout << "  " << model::setup_name(setup) << ": " << count[size_t(setup)][0] << " compra, "
                  << count[size_t(setup)][1] << " venda\n";
    }
    // At the chart's opening time frame every setup occurs on both sides; longer bars
    // make the stop behind the wick too wide for a 100-point target most of the time.
    if (timeframe == 5) {
        for (const auto& by_side : count)
            for (size_t n : by_side) EXPECT_GT(n, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeFrames, BotOnTheTape, ::testing::Values(1, 5, 15, 60));

}  // namespace
