#pragma once
// Measures of how a tape of minute candles behaves, in the units traders use
// (percent of price, shares of days): what the realism checks compare with the
// real contract's figures.

#include "tapegen.h"

#include <array>
#include <span>
#include <string>

namespace tapegen {

struct RealismStats {
    size_t sessions = 0;
    // Day range (high - low) in percent of the day's open.
    double median_day_range_pct = 0;
    double day_range_q1_pct = 0;
    double day_range_q3_pct = 0;
    // Share of days with a range below 0.83 %, 0.83-1.25, 1.25-1.67, 1.67-2.08,
    // 2.08-2.5 and above 2.5 % of price.
    std::array<double, 6> range_share{};
    // Mean high - low of the hours starting 09 .. 17, relative to the 10:00 hour.
    std::array<double, 9> hour_ratio{};
    // Mean high - low of 18:00-18:24, relative to the 10:00 hour.
    double closing_ratio = 0;
    // 5-minute bars: mean range in percent of price, largest over mean, and the
    // correlation of consecutive bars' ranges once the time-of-day profile is
    // taken out (volatility clustering).
    double mean_5m_range_pct = 0;
    double max_5m_over_mean = 0;
    double range_cluster_corr = 0;
    // Opening gaps against the previous close.
    double median_abs_gap_pct = 0;
    double gap_up_share = 0;
    double open_inside_share = 0;
    // Mean |close - open| / range of the day.
    double mean_body_share = 0;
    // Lag-one autocorrelation of one-minute close-to-close returns within days.
    double minute_return_autocorr = 0;
    // Share of candles with both a high above and a low below their body.
    double both_wicks_share = 0;
};

RealismStats measure(std::span<const Record> records);

// Several lines, one figure each, for the tool's report.
std::string describe(const RealismStats& s);

}  // namespace tapegen
