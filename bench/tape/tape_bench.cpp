// What opening a Replay costs: decoding the carried tape, building the tick
// path and grouping 5-minute bars, for the whole tape. The reference is the
// least any decoder must do: copy the records and widen the prices to doubles.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "model/tape.h"

namespace {

void BM_Reference_WidenRecords(benchmark::State& state) {
    const auto bytes = model::carried_tape_bytes();
    const size_t n = bytes.size() / 20;
    for (auto _ : state) {
        std::vector<double> prices(n * 4);
        const uint8_t* p = bytes.data();
        for (size_t i = 0; i < n; ++i, p += 20) {
            int32_t v[5];
            std::memcpy(v, p, sizeof v);
            for (int k = 0; k < 4; ++k) prices[i * 4 + size_t(k)] = v[k + 1];
        }
        benchmark::DoNotOptimize(prices.data());
    }
}
BENCHMARK(BM_Reference_WidenRecords)->Unit(benchmark::kMillisecond);

void BM_LoadTape(benchmark::State& state) {
    for (auto _ : state) {
        model::Tape t = model::load_tape();
        benchmark::DoNotOptimize(t.candles.data());
    }
}
BENCHMARK(BM_LoadTape)->Unit(benchmark::kMillisecond);

void BM_BuildTickPath(benchmark::State& state) {
    const model::Tape t = model::load_tape();
    for (auto _ : state) {
        auto ticks = model::build_tick_path(t.candles, 5.0);
        benchmark::DoNotOptimize(ticks.data());
    }
}
BENCHMARK(BM_BuildTickPath)->Unit(benchmark::kMillisecond);

void BM_GroupBars5(benchmark::State& state) {
    const model::Tape t = model::load_tape();
    for (auto _ : state) {
        auto bars = model::group_bars(t.candles, 5);
        benchmark::DoNotOptimize(bars.data());
    }
}
BENCHMARK(BM_GroupBars5)->Unit(benchmark::kMillisecond);

// The figure that matters: everything a Replay does with the tape before its
// first frame.
void BM_OpenReplayTape(benchmark::State& state) {
    for (auto _ : state) {
        model::Tape t = model::load_tape();
        auto ticks = model::build_tick_path(t.candles, 5.0);
        auto bars = model::group_bars(t.candles, 5);
        benchmark::DoNotOptimize(ticks.data());
        benchmark::DoNotOptimize(bars.data());
    }
}
BENCHMARK(BM_OpenReplayTape)->Unit(benchmark::kMillisecond);

}  // namespace
