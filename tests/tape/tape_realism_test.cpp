// The carried tape must behave like the real mini-index future: each figure
// below is the real contract's, with the band a teacher would still accept.

#include <gtest/gtest.h>

#include <algorithm>

#include "model/tape.h"
#include "tape_stats.h"

namespace {

const tapegen::RealismStats& stats() {
    static const tapegen::RealismStats s = tapegen::measure(tapegen::decode_records(model::carried_tape_bytes()));
    return s;
}

struct Band {
    const char* what;
    double value;
    double lo, hi;
};

void expect_in(const Band& b) {
    EXPECT_GE(b.value, b.lo) << b.what;
    EXPECT_LE(b.value, b.hi) << b.what;
}

TEST(TapeRealism, DayRanges) {
    const auto& s = stats();
    // Real: median 1,795 points at prices near 120,000, interquartile 1,425-2,370.
    const Band bands[] = {
        {"median day range %", s.median_day_range_pct, 1.35, 1.65},
        {"day range q1 %", s.day_range_q1_pct, 1.05, 1.33},
        {"day range q3 %", s.day_range_q3_pct, 1.80, 2.15},
        {"days under 0.83 %", s.range_share[0], 0.02, 0.08},
        {"days 0.83-1.25 %", s.range_share[1], 0.20, 0.30},
        {"days 1.25-1.67 %", s.range_share[2], 0.25, 0.35},
        {"days 1.67-2.08 %", s.range_share[3], 0.14, 0.24},
        {"days 2.08-2.5 %", s.range_share[4], 0.06, 0.14},
        {"days above 2.5 %", s.range_share[5], 0.07, 0.15},
    };
    for (const Band& b : bands) expect_in(b);
}

TEST(TapeRealism, IntradayVolatilityFollowsTheClock) {
    const auto& s = stats();
    const double real[9] = {0.81, 1.0, 0.85, 0.69, 0.56, 0.58, 0.60, 0.58, 0.48};
    const char* hours[9] = {"09h", "10h", "11h", "12h", "13h", "14h", "15h", "16h", "17h"};
    for (size_t h = 0; h < 9; ++h) expect_in({hours[h], s.hour_ratio[h], real[h] - 0.08, real[h] + 0.08});
    // The 10:00 hour is the busiest; lunch is about half of it.
    EXPECT_EQ(std::max_element(s.hour_ratio.begin(), s.hour_ratio.end()) - s.hour_ratio.begin(), 1);
    expect_in({"13h against 10h", s.hour_ratio[4], 0.45, 0.65});
    // The run into the closing call is quiet but still trades.
    expect_in({"18:00-18:24 against 10h", s.closing_ratio, 0.05, 0.35});
}

TEST(TapeRealism, FiveMinuteBarsHaveFatTailsAndClusters) {
    const auto& s = stats();
    expect_in({"mean 5-min range %", s.mean_5m_range_pct, 0.125, 0.155});
    // A Gaussian walk with the same clock profile tops out near 4x the mean.
    expect_in({"largest 5-min range / mean", s.max_5m_over_mean, 6.0, 40.0});
    // Large bars follow large bars, beyond what the clock explains.
    expect_in({"5-min range clustering", s.range_cluster_corr, 0.2, 0.9});
}

TEST(TapeRealism, OpeningGaps) {
    const auto& s = stats();
    const Band bands[] = {
        {"median |gap| %", s.median_abs_gap_pct, 0.32, 0.48},
        {"gaps up", s.gap_up_share, 0.40, 0.60},
        {"opens inside the previous range", s.open_inside_share, 0.72, 0.84},
    };
    for (const Band& b : bands) expect_in(b);
}

TEST(TapeRealism, TrendAndRangeDaysAndMicrostructure) {
    const auto& s = stats();
    const Band bands[] = {
        {"mean |close - open| / range", s.mean_body_share, 0.44, 0.56},
        // Bid-ask bounce and overshoot: slightly negative, never strongly so.
        {"1-min return autocorrelation", s.minute_return_autocorr, -0.12, -0.01},
        // Candles are not all marubozu: many trade beyond their body both ways.
        {"candles with both wicks", s.both_wicks_share, 0.2, 0.8},
    };
    for (const Band& b : bands) expect_in(b);
}

}  // namespace
