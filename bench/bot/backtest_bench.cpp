// The bot's cost over the whole carried tape at 5 minutes, against the Replay alone.
//
//   Reference_StepWholeTape   the reference: open the tape and step it forward bar by bar
//   Backtest_WholeTape        the same steps with the bot's runner after every bar close
//                             (rules on up to 66 bars, entries, flattens) and the report
//                             (goal: at most 8 × the reference; measured 6.5 ×)
//   BarClose_NoPosition       one bar close judged by the rules with no position open
//
//   build/linux/bench/bot/backtest_bench

#include <benchmark/benchmark.h>

#include "app/bot/backtest.h"
#include "app/bot/runner.h"
#include "app/replay/session.h"

namespace {

const model::Tape& carried() {
    static const model::Tape tape = model::load_tape();
    return tape;
}

void Reference_StepWholeTape(benchmark::State& state) {
    for (auto _ : state) {
        auto created = app::create_replay(carried(), {0, 0, 1200, 700}, std::nullopt);
        app::ReplayState& r = created->replay;
        app::set_timeframe(r, 1);
        r.cursor = 1;
        size_t steps = 0;
        while (app::step_forward(r) != app::END_OF_DATA_TEXT) ++steps;
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(Reference_StepWholeTape)->Unit(benchmark::kMillisecond);

void Backtest_WholeTape(benchmark::State& state) {
    for (auto _ : state) {
        auto report = app::run_backtest(carried(), {});
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(Backtest_WholeTape)->Unit(benchmark::kMillisecond);

void BarClose_NoPosition(benchmark::State& state) {
    auto created = app::create_replay(carried(), {0, 0, 1200, 700}, std::nullopt);
    app::ReplayState& r = created->replay;
    app::set_timeframe(r, 1);
    r.cursor = r.bars[2000].end * model::TICKS_PER_CANDLE;
    app::BotState bot;
    bot.on = true;
    for (auto _ : state) {
        auto step = app::bot_bar_closed(bot, r, app::AiStatus::Ready);  // asks, never enters
        bot.pending_ai.reset();
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BarClose_NoPosition);

}  // namespace
