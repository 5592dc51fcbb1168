// Settling a Replay's order log on the carried tape (1,200,000 ticks) with a
// log of 1,000 orders.
//   sum_ticks              the reference: one plain pass summing the tick array
//   full_settle_held       one run of the whole log from tick 0, with a position
//                          held from the first tick to the last behind levels it
//                          never reaches, so that every tick is tested
//   full_settle_mixed      the same with a random log whose levels lie near the
//                          market: entries, adds, exits at stops and targets,
//                          reversals, flat stretches
//   forward_tick_end       one playback tick at the end of the tape, the position
//                          still held behind its levels
// After the run the ratios full_settle / sum_ticks and forward_tick_end /
// full_settle_held are printed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/orders.h"
#include "model/tape.h"
#include "ratio_report.h"

namespace {

using namespace model::orders;

constexpr size_t ORDERS = 1000;

const std::vector<double>& ticks() {
    static const std::vector<double> t = [] {
        const model::Tape tape = model::load_tape();
        return model::build_tick_path(tape.candles, model::infer_tick_size(tape.candles));
    }();
    return t;
}

Order at(Order o, uint64_t tick) {
    o.tick = tick;
    return o;
}

// A long of two to three contracts from the first tick, with a stop and a
// target far outside the tape's prices, re-placed all along; buys and partial
// sells keep it open to the end.
std::vector<Order> held_log() {
    const uint64_t n = ticks().size();
    std::vector<Order> log{
        at({.kind = OrderKind::Market, .side = Side::Buy, .quantity = 2}, 0),
        at({.kind = OrderKind::Stop, .price = 1000}, 0),
        at({.kind = OrderKind::Target, .price = 1e7}, 0),
    };
    for (size_t i = 0; log.size() < ORDERS; ++i) {
        const uint64_t tick = (i + 1) * (n - 2000) / ORDERS;
        switch (i % 4) {
            case 0: log.push_back(at({.kind = OrderKind::Market, .side = Side::Buy, .quantity = 1}, tick)); break;
            case 1: log.push_back(at({.kind = OrderKind::Stop, .price = 1000}, tick)); break;
            case 2: log.push_back(at({.kind = OrderKind::Target, .price = 1e7}, tick)); break;
            default: log.push_back(at({.kind = OrderKind::Market, .side = Side::Sell, .quantity = 1}, tick)); break;
        }
    }
    return log;
}

std::vector<Order> mixed_log() {
    const auto& t = ticks();
    std::mt19937_64 rng(2026);
    std::vector<uint64_t> stamps(ORDERS);
    for (uint64_t& s : stamps) s = rng() % t.size();
    std::sort(stamps.begin(), stamps.end());
    std::vector<Order> log;
    for (const uint64_t s : stamps) {
        const double offset = double(10 + rng() % 70) * 5;
        const uint32_t quantity = uint32_t(1 + rng() % 5);
        switch (rng() % 8) {
            case 0:
            case 1: log.push_back(at({.kind = OrderKind::Market, .side = Side::Buy, .quantity = quantity}, s)); break;
            case 2:
            case 3: log.push_back(at({.kind = OrderKind::Market, .side = Side::Sell, .quantity = quantity}, s)); break;
            case 4: log.push_back(at({.kind = OrderKind::Stop, .price = t[s] - offset}, s)); break;
            case 5: log.push_back(at({.kind = OrderKind::Target, .price = t[s] + offset}, s)); break;
            case 6: log.push_back(at({.kind = OrderKind::Reverse}, s)); break;
            default: log.push_back(at({.kind = OrderKind::Flatten}, s)); break;
        }
    }
    return log;
}

void sum_ticks(benchmark::State& state) {
    const auto& t = ticks();
    for (auto _ : state) {
        double sum = 0;
        for (const double p : t) sum += p;
        benchmark::DoNotOptimize(sum);
    }
}

void full_settle(benchmark::State& state, const std::vector<Order>& log) {
    const auto& t = ticks();
    size_t trades = 0, level_exits = 0;
    for (auto _ : state) {
        const TradeBook book = TradeBook::from_log(log, t, t.size());
        trades = book.closed_trades().size();
        level_exits = size_t(std::count_if(book.closed_trades().begin(), book.closed_trades().end(),
                                           [](const ClosedTrade& c) { return c.reason != ExitReason::Order; }));
        benchmark::DoNotOptimize(book.position());
    }
    state.counters["closed_trades"] = double(trades);
    state.counters["level_exits"] = double(level_exits);
}

void full_settle_held(benchmark::State& state) {
    static const std::vector<Order> log = held_log();
    full_settle(state, log);
    if (state.counters["level_exits"] != 0) state.SkipWithError("the held position left at a level");
}

void full_settle_mixed(benchmark::State& state) {
    static const std::vector<Order> log = mixed_log();
    full_settle(state, log);
}

void forward_tick_end(benchmark::State& state) {
    const auto& t = ticks();
    const uint64_t n = t.size();
    const uint64_t start = n - 1000;  // after the log's last order
    TradeBook book = TradeBook::from_log(held_log(), t, start);
    uint64_t cursor = start;
    const model::orders::QuoteUnits units{0.2, 5, 0};
    for (auto _ : state) {
        if (cursor == n) {
            state.PauseTiming();
            book.settle(t, start, true);
            cursor = start;
            state.ResumeTiming();
        }
        ++cursor;
        const SettleResult r = book.settle(t, cursor, false);
        benchmark::DoNotOptimize(exit_report(book.closed_trades(), r.first_new_trade, units));
    }
    if (!book.position().is_open() || book.orders().size() != ORDERS)
        state.SkipWithError("the position or its log changed");
}

BENCHMARK(sum_ticks)->Unit(benchmark::kMicrosecond);
BENCHMARK(full_settle_held)->Unit(benchmark::kMicrosecond);
BENCHMARK(full_settle_mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(forward_tick_end)->Unit(benchmark::kNanosecond);

void print_ratios(const lvbench::RunTimes& t) {
    auto ratio = [&](const std::string& a, const std::string& b, const char* goal) {
        if (auto r = t.ratio(a, b)) std::printf("%-18s / %-16s: %.6f (%s)\n", a.c_str(), b.c_str(), *r, goal);
    };
    ratio("full_settle_held", "sum_ticks", "at most 3");
    ratio("full_settle_mixed", "sum_ticks", "at most 3");
    ratio("forward_tick_end", "full_settle_held", "at most 0.001");
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
