/*
 * Measures how a run of minute records behaves, for comparison with a real contract's figures.
 * measure first splits the records into runs of the same day (minute divided by 1440, rounded
 * down). It then walks each day once, filling a running Ohlc for the day, one for each hour from 9
 * to 18, and one for each 5-minute bar, and gathering minute returns. The gathered lists are then
 * reduced to medians, quantiles, shares and correlations. Records are expected grouped by day in
 * time order; a day split into two runs counts as two sessions.
 */
#include "tape_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace tapegen {

namespace {

// C++ division truncates toward zero, so the quotient is lowered by one when there is a remainder
// and the signs differ. For example floor_div(-1, 1440) gives 0 - 1 = -1, putting minute -1 in day
// -1 rather than day 0.
int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Taken by value so it can sort its own copy. An empty list gives 0, and an even count averages
// the two middle values: {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Interpolates linearly at position q*(n-1). With 4 values and q = 0.25, pos = 0.75, i = 0 and f =
// 0.75, so the result is 0.25*v[0] + 0.75*v[1]. An empty list gives 0.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const size_t i = size_t(pos);
    const double f = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

// Pearson correlation over a.size() pairs, so b must be at least that long. Fewer than two pairs,
// or a series with no spread, gives 0 instead of dividing by zero.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = a.size();
    if (n < 2) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// The first add sets open and seeds high and low; later adds only widen the extremes and move
// close. any tells callers whether anything was added.
struct Ohlc {
    double open = 0, high = 0, low = 0, close = 0;
    bool any = false;
    void add(const Record& r) {
        if (!any) {
            open = r.open;
            high = r.high;
            low = r.low;
            any = true;
        }
        high = std::max(high, double(r.high));
        low = std::min(low, double(r.low));
        close = r.close;
    }
};

}  // namespace

RealismStats measure(std::span<const Record> records) {
    RealismStats s;
    // Split into days.
    std::vector<std::pair<size_t, size_t>> days;
    // Each pass takes the longest run of consecutive records with the same day index; j ends the
    // run and starts the next.
    for (size_t i = 0; i < records.size();) {
        const int64_t d = floor_div(records[i].minute, 1440);
        size_t j = i;
        while (j < records.size() && floor_div(records[j].minute, 1440) == d) ++j;
        days.emplace_back(i, j);
        i = j;
    }
    s.sessions = days.size();
    if (days.empty()) return s;

    std::vector<Ohlc> day_bar(days.size());
    std::vector<double> day_range_pct, body_share, abs_gap_pct;
    // Slots 0..9 stand for the hours starting 9 through 18.
    std::array<double, 10> hour_sum{};
    std::array<int, 10> hour_n{};
    size_t gaps_up = 0, gaps_nonzero = 0, inside = 0;

    std::vector<double> bar_range_pct, bar_slot;
    std::vector<int> bar_day;
    std::vector<double> ret_prev, ret_next;
    size_t both_wicks = 0;

    for (size_t d = 0; d < days.size(); ++d) {
        const auto [b, e] = days[d];
        Ohlc& day = day_bar[d];
        std::array<Ohlc, 10> hours{};
        Ohlc bar;
        int64_t bar_key = 0;
        // Stores the finished 5-minute bar's range as a percent of its open, its key (minute/5)
        // and its day index. Nothing happens when no bar is open, which covers the first record of
        // each day.
        const auto flush_bar = [&] {
            if (!bar.any) return;
            bar_range_pct.push_back((bar.high - bar.low) / bar.open * 100.0);
            bar_slot.push_back(double(bar_key));
            bar_day.push_back(int(d));
        };
        for (size_t i = b; i < e; ++i) {
            const Record& r = records[i];
            day.add(r);
            // The minute of day is kept in 0..1439 even for negative minutes. Hours outside 9..18
            // still count for the day and its bars, but not for the hour profile.
            const int64_t mod = r.minute - floor_div(r.minute, 1440) * 1440;
            const int64_t hour = mod / 60;
            if (hour >= 9 && hour <= 18) hours[size_t(hour - 9)].add(r);
            // Minutes 600 to 604 share key 120, so they build one bar; a new key flushes the old
            // bar and starts another.
            const int64_t key = floor_div(r.minute, 5);
            if (!bar.any || key != bar_key) {
                flush_bar();
                bar = {};
                bar_key = key;
            }
            bar.add(r);
            if (r.high > std::max(r.open, r.close) && r.low < std::min(r.open, r.close)) ++both_wicks;
            // A return pair needs the two previous records from the same day, so no pair spans a
            // night.
            if (i >= b + 2) {
                ret_prev.push_back(double(records[i - 1].close) - records[i - 2].close);
                ret_next.push_back(double(r.close) - records[i - 1].close);
            }
        }
        flush_bar();
        const double range = day.high - day.low;
        day_range_pct.push_back(range / day.open * 100.0);
        // Days with zero range are left out of the body share to avoid a division by zero.
        if (range > 0) body_share.push_back(std::fabs(day.close - day.open) / range);
        for (size_t h = 0; h < hours.size(); ++h) {
            if (!hours[h].any) continue;
            hour_sum[h] += (hours[h].high - hours[h].low) / hours[h].open;
            ++hour_n[h];
        }
        // The first day has no gap. A day's open counts as inside when it lies within the previous
        // day's low..high, edges included.
        if (d > 0) {
            const Ohlc& prev = day_bar[d - 1];
            const double gap = day.open - prev.close;
            abs_gap_pct.push_back(std::fabs(gap) / prev.close * 100.0);
            if (gap != 0) {
                ++gaps_nonzero;
                if (gap > 0) ++gaps_up;
            }
            if (day.open >= prev.low && day.open <= prev.high) ++inside;
        }
    }

    s.median_day_range_pct = median(day_range_pct);
    s.day_range_q1_pct = quantile(day_range_pct, 0.25);
    s.day_range_q3_pct = quantile(day_range_pct, 0.75);
    // k is the number of edges at or below the range. A day of 1.5 % passes 0.83 and 1.25, so it
    // lands in share[2], the 1.25-1.67 bucket. Each day adds 1/count, so the shares sum to 1.
    const std::array<double, 5> edges = {0.83, 1.25, 1.67, 2.08, 2.5};
    for (double r : day_range_pct) {
        size_t k = 0;
        while (k < edges.size() && r >= edges[k]) ++k;
        s.range_share[k] += 1.0 / double(day_range_pct.size());
    }
    // Slot 1 is the 10:00 hour and serves as the baseline. Without it the baseline is 1.0, so the
    // ratios are raw means; an hour with no data gets 0.
    const double hour10 = hour_n[1] ? hour_sum[1] / hour_n[1] : 1.0;
    for (size_t h = 0; h < 9; ++h) s.hour_ratio[h] = hour_n[h] ? hour_sum[h] / hour_n[h] / hour10 : 0;
    // Slot 9 holds hour 18, compared with the same 10:00 baseline.
    s.closing_ratio = hour_n[9] ? hour_sum[9] / hour_n[9] / hour10 : 0;

    double sum5 = 0, max5 = 0;
    for (double r : bar_range_pct) {
        sum5 += r;
        max5 = std::max(max5, r);
    }
    s.mean_5m_range_pct = bar_range_pct.empty() ? 0 : sum5 / double(bar_range_pct.size());
    s.max_5m_over_mean = s.mean_5m_range_pct > 0 ? max5 / s.mean_5m_range_pct : 0;
    // Take the time-of-day profile out before looking at clustering, or the
    // profile alone would look like clustering.
    std::map<int64_t, std::pair<double, int>> slot_mean;
    // There are 288 five-minute slots in a 1440-minute day, so key % 288 is the bar's slot of the
    // day, and each slot gathers the sum and count of its ranges.
    for (size_t i = 0; i < bar_range_pct.size(); ++i) {
        auto& [sum, n] = slot_mean[int64_t(bar_slot[i]) % 288];
        sum += bar_range_pct[i];
        ++n;
    }
    std::vector<double> a, b;
    // Only bars adjacent within the same day are paired. Each range is divided by its slot's mean
    // range before the pair is correlated, and slots with no range are skipped.
    for (size_t i = 1; i < bar_range_pct.size(); ++i) {
        if (bar_day[i] != bar_day[i - 1]) continue;
        const auto& p = slot_mean[int64_t(bar_slot[i - 1]) % 288];
        const auto& q = slot_mean[int64_t(bar_slot[i]) % 288];
        if (p.first <= 0 || q.first <= 0) continue;
        a.push_back(bar_range_pct[i - 1] / (p.first / p.second));
        b.push_back(bar_range_pct[i] / (q.first / q.second));
    }
    s.range_cluster_corr = correlation(a, b);

    s.median_abs_gap_pct = median(abs_gap_pct);
    s.gap_up_share = gaps_nonzero ? double(gaps_up) / double(gaps_nonzero) : 0;
    // The opening gap and inside share are over the days.size() - 1 days that have a previous day.
    s.open_inside_share = days.size() > 1 ? double(inside) / double(days.size() - 1) : 0;
    double bs = 0;
    for (double v : body_share) bs += v;
    s.mean_body_share = body_share.empty() ? 0 : bs / double(body_share.size());
    s.minute_return_autocorr = correlation(ret_prev, ret_next);
    // This share is over every record, not over days.
    s.both_wicks_share = records.empty() ? 0 : double(both_wicks) / double(records.size());
    return s;
}

std::string describe(const RealismStats& s) {
    // The result is capped at the 1600-byte buffer, since snprintf truncates anything longer. The
    // arguments must follow the format's order: six range shares, nine hour ratios, then the rest.
    char buf[1600];
    std::snprintf(buf, sizeof buf,
                  "sessions                  %zu\n"
                  "day range median          %.3f %% (q1 %.3f, q3 %.3f)\n"
                  "day range shares          <0.83 %.3f | <1.25 %.3f | <1.67 %.3f | <2.08 %.3f | <2.5 %.3f | "
                  ">2.5 %.3f\n"
                  "hour ratios 09..17        %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n"
                  "closing 18:00-18:24       %.2f\n"
                  "5-min range mean          %.4f %% (max %.1f x mean, clustering corr %.3f)\n"
                  "gap |median|              %.3f %% (up %.3f, open inside previous range %.3f)\n"
                  "|close-open|/range mean   %.3f\n"
                  "1-min return autocorr     %.4f\n"
                  "candles with both wicks   %.3f\n",
                  s.sessions, s.median_day_range_pct, s.day_range_q1_pct, s.day_range_q3_pct, s.range_share[0],
                  s.range_share[1], s.range_share[2], s.range_share[3], s.range_share[4], s.range_share[5],
                  s.hour_ratio[0], s.hour_ratio[1], s.hour_ratio[2], s.hour_ratio[3], s.hour_ratio[4],
                  s.hour_ratio[5], s.hour_ratio[6], s.hour_ratio[7], s.hour_ratio[8], s.closing_ratio,
                  s.mean_5m_range_pct, s.max_5m_over_mean, s.range_cluster_corr, s.median_abs_gap_pct,
                  s.gap_up_share, s.open_inside_share, s.mean_body_share, s.minute_return_autocorr,
                  s.both_wicks_share);
    return buf;
}

}  // namespace tapegen
