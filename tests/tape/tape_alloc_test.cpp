// Opening a Replay decodes 100,000 candles and builds 1.2 million ticks: each
// list must be allocated once, never once per candle (an allocating label or
// a growing list would turn into 100,000 allocations here).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "model/tape.h"

namespace {
std::atomic<size_t> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(TapeAllocations, OneAllocationPerList) {
    size_t before = g_allocations.load();
    model::Tape tape = model::load_tape();
    EXPECT_LE(g_allocations.load() - before, 2u) << "load_tape";  // the candle list (and at most the symbol)

    before = g_allocations.load();
    const auto ticks = model::build_tick_path(tape.candles, 5.0);
    EXPECT_EQ(g_allocations.load() - before, 1u) << "build_tick_path";

    before = g_allocations.load();
    const auto bars = model::group_bars(tape.candles, 5);
    EXPECT_EQ(g_allocations.load() - before, 1u) << "group_bars";

    before = g_allocations.load();
    const auto days = model::list_days(tape.candles);
    EXPECT_LE(g_allocations.load() - before, 10u) << "list_days";  // a growing list of 178 days

    EXPECT_EQ(ticks.size(), 1'200'000u);
    EXPECT_EQ(days.size(), 178u);
    EXPECT_FALSE(bars.empty());
}

}  // namespace
