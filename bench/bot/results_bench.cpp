// The bot's results in the class.
//
//   frame_copy               the reference: copying a full 1920 × 1080 layer into the frame
//   results_panel_paint      drawing the result panel (curve of 250 days, figures, setups)
//                            over a 1200 × 700 chart on a 1080p layer (goal: under one
//                            frame copy)
//   Backtest_YearOneMinute   a year of one-minute candles (250 sessions of 9:00 to 18:00)
//                            backtested at 1 and 5 minutes with its figures (goal: under 2 s)
//
//   build/linux/bench/bot/results_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "app/bot/backtest.h"
#include "app/results/figures.h"
#include "frame_copy.h"
#include "ratio_report.h"
#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "ui/results_panel.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

render::TextRenderer bench_font() {
    std::ifstream in(LV_BENCH_FONT, std::ios::binary);
    return render::TextRenderer::from_font_bytes({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// A year of sessions: a random walk on the five-point grid, weekdays only.
model::Tape year_of_minutes() {
    model::Tape tape{"WINFUT", {}};
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> step(-6, 6);
    double price = 120000;
    int64_t day = 20454;  // a Monday in January 2026
    for (int sessions = 0; sessions < 250; ++day) {
        if ((day + 4) % 7 >= 5) continue;  // 1970-01-01 was a Thursday: skip Saturdays and Sundays
        ++sessions;
        for (int m = 9 * 60; m < 18 * 60; ++m) {
            model::TapeCandle c;
            c.minute = day * 1440 + m;
            c.has_time = true;
            c.label = model::label_of_minute(c.minute);
            c.open = price;
            price += 5 * step(rng);
            c.close = price;
            c.high = std::max(c.open, c.close) + 5 * (rng() % 4);
            c.low = std::min(c.open, c.close) - 5 * (rng() % 4);
            tape.candles.push_back(c);
        }
    }
    return tape;
}

void frame_copy(benchmark::State& state) { lvbench::frame_copy(state, W, H); }
BENCHMARK(frame_copy)->Unit(benchmark::kMicrosecond);

void results_panel_paint(benchmark::State& state) {
    const render::TextRenderer font = bench_font();
    if (!font.has_font()) {
        state.SkipWithError("no font");
        return;
    }
    std::mt19937 rng(7);
    std::vector<app::ResultTrade> trades;
    std::vector<int64_t> days;
    for (int d = 0; d < 250; ++d) {
        days.push_back(20454 + d);
        for (int k = 0; k < 2; ++k)
            trades.push_back({20454 + d, double(int(rng() % 300) - 120), model::Setup(rng() % 3)});
    }
    const app::ResultFigures f = app::result_figures(days, trades, 0.2);
    const app::ResultTexts t = app::result_texts("Resultado do robô", f, {"WINFUT", days.front(), days.back(), 5, 100},
                                                 0.2, 5, true, true);
    const ui::ResultsPanelView view{t.title, t.source, f.equity, f.fall_from, f.fall_to, 0.2, t.figures, t.setups};
    const auto layout = ui::layout_results_panel({360, 190, 1200, 700}, 1, t.figures.size(), t.setups.size());
    render::Pixmap layer(W, H);
    for (auto _ : state) {
        ui::paint_results_panel(layer.view(), view, layout, font);
        benchmark::DoNotOptimize(layer.data());
    }
}
BENCHMARK(results_panel_paint)->Unit(benchmark::kMicrosecond);

void Backtest_YearOneMinute(benchmark::State& state) {
    static const model::Tape tape = year_of_minutes();
    const app::BacktestOptions options{.timeframe = state.range(0)};
    for (auto _ : state) {
        auto report = app::run_backtest(tape, options);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            return;
        }
        auto result = app::backtest_result(*report, options);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(Backtest_YearOneMinute)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

void print_ratios(const lvbench::RunTimes& t) {
    if (auto r = t.ratio("results_panel_paint", "frame_copy"); r && *r > 0)
        std::printf("results_panel_paint / frame_copy at 1920x1080: %.2f (CPU time; goal under 1)\n", *r);
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
