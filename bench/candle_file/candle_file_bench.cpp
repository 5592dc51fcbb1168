// Reading a candle file the teacher brings: a year of one-minute candles (140,000 rows,
// 7 to 9 MB) in each of the three layouts, from the bytes to the tape the Replay opens.
// The reference is the least any reader must do: one pass over the same bytes counting
// the field and line separators.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "candle_export.h"
#include "model/candle_file.h"
#include "model/tape.h"
#include "ratio_report.h"

namespace {

using model::CandleLayout;

// 250 weekdays of MINUTES_A_DAY minutes each: 250 × 560 = 140,000.
constexpr size_t ROWS = 140'000;
// 09:00 is minute 540 of the day, and 540 + 560 = 1100 is 18:20, so the last candle is 18:19.
constexpr size_t MINUTES_A_DAY = 560;  // 09:00 to 18:19

// A year of trading mornings and afternoons: the carried tape's prices laid over 250
// weekdays of 560 minutes.
const model::Tape& year_tape() {
    // Built once, on the first call, and shared by all three files file_of writes.
    static const model::Tape tape = [] {
        const model::Tape carried = model::load_tape();
        model::Tape t;
        t.symbol = "WINFUT";
        t.candles.reserve(ROWS);
        // Days since 1970-01-01; the series starts on the carried tape's first day.
        int64_t day = carried.candles.front().minute / 1440;
        for (size_t i = 0; i < ROWS; ++i) {
            // Every 560 rows a new day begins; the loop after it skips the weekend, with (day + 4)
            // % 7 giving 0 for Sunday and 6 for Saturday, since day 0 was a Thursday.
            if (i % MINUTES_A_DAY == 0 && i != 0) {
                ++day;
                while ((day + 4) % 7 == 0 || (day + 4) % 7 == 6) ++day;  // Sunday, Saturday
            }
            // Prices repeat the carried tape in a cycle whenever it holds fewer than ROWS candles.
            model::TapeCandle c = carried.candles[i % carried.candles.size()];
            // Worked example: i = 561 is the second day's offset 1, so the minute is day × 1440 +
            // 541, which is 09:01.
            c.minute = day * 1440 + 9 * 60 + int64_t(i % MINUTES_A_DAY);
            c.label = model::label_of_minute(c.minute);
            t.candles.push_back(c);
        }
        return t;
    }();
    return tape;
}

const std::string& file_of(CandleLayout layout) {
    // All three layouts are written on the first call, whichever is asked for, and then indexed by
    // the layout's underlying value.
    static const std::string files[3] = {tapegen::write_candle_file(year_tape(), CandleLayout::Terminal),
                                         tapegen::write_candle_file(year_tape(), CandleLayout::Brazilian),
                                         tapegen::write_candle_file(year_tape(), CandleLayout::Charting)};
    return files[size_t(layout)];
}

// Used only by the reference pass, which counts this character and newlines.
char separator_of(CandleLayout layout) {
    switch (layout) {
        case CandleLayout::Terminal: return '\t';
        case CandleLayout::Brazilian: return ';';
        case CandleLayout::Charting: return ',';
        case CandleLayout::HistoryCenter: return ',';
    }
    return ',';
}

void count_separators(benchmark::State& state, CandleLayout layout) {
    const std::string& bytes = file_of(layout);
    const char separator = separator_of(layout);
    for (auto _ : state) {
        size_t n = 0;
        // Adds the comparisons as 0 or 1 rather than branching, so the pass is one straight scan.
        for (char c : bytes) n += size_t(c == separator) + size_t(c == '\n');
        benchmark::DoNotOptimize(n);
    }
    // Gives the table a throughput column: file size times iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void read_file(benchmark::State& state, CandleLayout layout) {
    const std::string& bytes = file_of(layout);
    for (auto _ : state) {
        // A failed read or a row count other than ROWS skips the case and leaves the loop, so a
        // broken reader cannot report a fast time.
        auto file = model::read_candle_file("winfut_2026.csv", bytes);
        if (!file || file->tape.candles.size() != ROWS) {
            state.SkipWithError(file ? "rows lost" : file.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(file->tape.candles.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void separators_terminal(benchmark::State& s) { count_separators(s, CandleLayout::Terminal); }
void separators_brazilian(benchmark::State& s) { count_separators(s, CandleLayout::Brazilian); }
void separators_charting(benchmark::State& s) { count_separators(s, CandleLayout::Charting); }
void read_terminal(benchmark::State& s) { read_file(s, CandleLayout::Terminal); }
void read_brazilian(benchmark::State& s) { read_file(s, CandleLayout::Brazilian); }
void read_charting(benchmark::State& s) { read_file(s, CandleLayout::Charting); }

BENCHMARK(separators_terminal)->Unit(benchmark::kMillisecond);
BENCHMARK(separators_brazilian)->Unit(benchmark::kMillisecond);
BENCHMARK(separators_charting)->Unit(benchmark::kMillisecond);
BENCHMARK(read_terminal)->Unit(benchmark::kMillisecond);
BENCHMARK(read_brazilian)->Unit(benchmark::kMillisecond);
BENCHMARK(read_charting)->Unit(benchmark::kMillisecond);

// Prints the three file sizes, then each layout's read time over the separator pass on the same
// bytes, taken on CPU time.
void print_ratios(const lvbench::RunTimes& t) {
    std::printf("files: terminal %.1f MB, brazilian %.1f MB, charting %.1f MB, %zu rows each\n",
                double(file_of(CandleLayout::Terminal).size()) / 1e6, double(file_of(CandleLayout::Brazilian).size()) / 1e6,
                double(file_of(CandleLayout::Charting).size()) / 1e6, ROWS);
    auto ratio = [&](const char* a, const char* b) {
        if (auto r = t.ratio(a, b)) std::printf("%-15s / %-20s: %.2f (goal: at most 8)\n", a, b, *r);
    };
    ratio("read_terminal", "separators_terminal");
    ratio("read_brazilian", "separators_brazilian");
    ratio("read_charting", "separators_charting");
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
