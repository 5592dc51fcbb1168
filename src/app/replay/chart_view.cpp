/*
 * Holds the chart's view logic: mapping bars and prices to pixels and back, choosing which bars
 * are visible, fitting the price range to them, and scrolling, zooming, panning and recentering.
 * Each function that changes first_visible, visible_count, zoom_y or offset_y then calls
 * fit_price_range, which recomputes price_min and price_max from the bars now visible. The current
 * bar, derived from the series cursor, bounds how far the view may move. Clock helpers turn the
 * cursor into a replayed time, a countdown to the bar's close and day-relative bar numbers.
 */
#include "app/replay/chart_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <limits>

namespace app {

namespace {

using model::TICKS_PER_CANDLE;

// Rounds toward negative infinity, unlike C++ truncation: floor_div(-1, 60) is -1, not 0, so times
// before the epoch still fall in the right minute and frame.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Used as a divisor: heights below 1 become 1, so a collapsed plot cannot divide by zero.
float positive(float v) { return v > 1.0f ? v : 1.0f; }

// Bars from the first up to and including the current one; later bars are not yet revealed.
int64_t revealed_bars(const ChartSeries& series) {
    return series.bars.empty() ? 0 : int64_t(current_bar(series)) + 1;
}

// Undated candles all count as one session; a dated and an undated candle never do.
bool same_session(const model::TapeCandle& a, const model::TapeCandle& b) {
    if (a.has_time != b.has_time) return false;
    return !a.has_time || model::day_number(a.minute) == model::day_number(b.minute);
}

}  // namespace

PlotRect plot_rect(const base::RectF& chart_rect, float scale) {
    // 8 × s on the left, 76 × s on the right for price labels, 32 × s on top for the header and 20
    // × s at the bottom for the time.
    return {chart_rect.x + 8 * scale, chart_rect.y + 32 * scale, chart_rect.width - 84 * scale,
            chart_rect.height - 52 * scale};
}

float slot_width(const PlotRect& plot, uint64_t visible_count) {
    // A visible count of zero is treated as one so the division stays finite.
    return plot.width / float(std::max<uint64_t>(visible_count, 1));
}

float bar_centre_x(const PlotRect& plot, float slot, double k) { return float(plot.left + (k + 0.5) * slot); }

float y_of_price(const ChartView& view, const PlotRect& plot, double price) {
    double span = view.price_max - view.price_min;
    if (!(span > 0)) return plot.top + plot.height / 2;
    // price_max maps to plot.top and price_min to the bottom; a zero or NaN range puts every price
    // at the middle.
    return float(plot.top + (view.price_max - price) / span * plot.height);
}

double round_to_tick(double price, double tick) {
    // A tick of zero or less is raised to 1e-9 so the division stays finite.
    tick = std::max(tick, 1e-9);
    return std::round(price / tick) * tick;
}

double price_at_y(const ChartView& view, const PlotRect& plot, float y) {
    // Inverse of y_of_price, then snapped to the nearest tick.
    double price = view.price_max - (view.price_max - view.price_min) * (y - plot.top) / positive(plot.height);
    return round_to_tick(price, view.tick_size);
}

size_t current_bar(const ChartSeries& series) {
    // The cursor counts replayed ticks, so the current tick is cursor − 1; at cursor 0 the first
    // candle is used.
    size_t candle = series.cursor > 0 ? size_t((series.cursor - 1) / TICKS_PER_CANDLE) : 0;
    return model::bar_of_candle(series.bars, candle);
}

std::vector<model::TapeCandle> visible_bars(const ChartView& view, const ChartSeries& series) {
    std::vector<model::TapeCandle> out;
    if (series.bars.empty() || view.visible_count == 0) return out;
    // The view ends at the current bar even when it has room for more.
    size_t last = std::min<size_t>(current_bar(series), view.first_visible + view.visible_count - 1);
    if (view.first_visible > last) return out;
    out.reserve(last - view.first_visible + 1);
    for (size_t b = view.first_visible; b <= last; ++b) {
        if (auto bar = model::aggregate_bar(series.candles, series.ticks, series.bars[b], series.cursor)) {
            out.push_back(*bar);
        }
    }
    return out;
}

void fit_price_range(ChartView& view, const ChartSeries& series) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const auto& bar : visible_bars(view, series)) {
        lo = std::min(lo, bar.low);
        hi = std::max(hi, bar.high);
    }
    // Nothing on screen to fit to: keep the range rather than turn it into NaN.
    if (!(lo <= hi)) return;
    // The span is at least 1e-4 of |hi| so a flat range still has height, then padded 15% on each
    // side. E.g. lo 100, hi 110, zoom_y 1, offset_y 0: pad 1.5, range 98.5..111.5.
    double r = std::fabs(hi) * 1e-4;
    if (hi - lo > r) r = hi - lo;
    double pad = std::max(r, 1e-9) * 0.15;
    double centre = ((lo - pad) + (hi + pad)) / 2;
    double half = ((hi + pad) - (lo - pad)) / 2 * view.zoom_y;
    // offset_y raises both bounds by that fraction of the range's height, so 0.5 shifts by half a
    // screen.
    double shift = 2 * half * view.offset_y;
    view.price_min = centre - half + shift;
    view.price_max = centre + half + shift;
}

void set_first_visible(ChartView& view, const ChartSeries& series, int64_t n) {
    int64_t revealed = revealed_bars(series);
    int64_t visible = int64_t(view.visible_count);
    // At most half the view may lie past the current bar, and following holds while the current
    // bar is still inside the view. E.g. 100 revealed, 40 visible: first_visible at most 80,
    // following from 60 on.
    int64_t largest = std::max<int64_t>(0, revealed - visible / 2);
    int64_t value = std::clamp<int64_t>(n, 0, largest);
    view.following = value >= std::max<int64_t>(0, revealed - visible);
    if (uint64_t(value) != view.first_visible) {
        view.first_visible = uint64_t(value);
        fit_price_range(view, series);
    }
}

void keep_current_in_view(ChartView& view, const ChartSeries& series) {
    if (series.bars.empty()) return;
    int64_t a = int64_t(current_bar(series));
    int64_t first = int64_t(view.first_visible);
    int64_t visible = int64_t(view.visible_count);
    if (a < first) {
        // The current bar lies left of the view, so it is put at the middle and following resumes.
        view.first_visible = uint64_t(std::max<int64_t>(0, a - visible / 2));
        view.following = true;
        fit_price_range(view, series);
        return;
    }
    // E.g. 40 visible, right_reserved 10: usable 30; once the current bar reaches index 30, first
    // moves so it sits at index 19.
    const int64_t usable = std::max(visible / 2 + 1, visible - int64_t(view.right_reserved));
    if (view.following && a >= first + usable) {
        view.first_visible = uint64_t(std::max<int64_t>(0, a - visible / 2 + 1));
        fit_price_range(view, series);
        return;
    }
    // Otherwise the range is refitted only when the newest visible bar has grown past it; it is
    // never narrowed here.
    size_t newest = size_t(std::min<int64_t>(a, first + visible - 1));
    auto bar = model::aggregate_bar(series.candles, series.ticks, series.bars[newest], series.cursor);
    if (bar && (bar->high > view.price_max || bar->low < view.price_min)) fit_price_range(view, series);
}

void scroll(ChartView& view, const ChartSeries& series, ScrollDirection direction) {
    // A quarter of the view, at least one bar, through set_first_visible so its limits apply.
    int64_t step = std::max<int64_t>(int64_t(view.visible_count) / 4, 1);
    int64_t first = int64_t(view.first_visible);
    switch (direction) {
        case ScrollDirection::Back: set_first_visible(view, series, first - step); return;
        case ScrollDirection::Forward: set_first_visible(view, series, first + step); return;
    }
    std::unreachable();
}

void zoom(ChartView& view, const ChartSeries& series, ZoomDirection direction) {
    double count = double(view.visible_count);
    double wanted = 0;
    switch (direction) {
        // Each step changes the count by a factor of 1.5, e.g. 60 becomes 40 in and 90 out, then
        // is clamped to MIN_VISIBLE_BARS..MAX_VISIBLE_BARS.
        case ZoomDirection::In: wanted = std::round(count / 1.5); break;
        case ZoomDirection::Out: wanted = std::round(count * 1.5); break;
    }
    int64_t new_count = std::clamp<int64_t>(int64_t(wanted), MIN_VISIBLE_BARS, MAX_VISIBLE_BARS);
    int64_t revealed = revealed_bars(series);
    // The last visible bar, capped at the current bar, keeps its place and the view is rebuilt
    // ending there; with nothing revealed last is -1 and first becomes 0.
    int64_t last = std::min<int64_t>(revealed - 1, int64_t(view.first_visible + view.visible_count) - 1);
    view.visible_count = uint64_t(new_count);
    view.first_visible = uint64_t(std::max<int64_t>(0, last + 1 - new_count));
    view.following = int64_t(view.first_visible) >= std::max<int64_t>(0, revealed - new_count);
    fit_price_range(view, series);
}

void recenter(ChartView& view, const ChartSeries& series) {
    view.zoom_y = 1;
    view.offset_y = 0;
    view.following = true;
    int64_t revealed = revealed_bars(series);
    // The last revealed bar ends three quarters across. E.g. 40 visible, 100 revealed: first 70,
    // bars 70..99 fill 30 of 40 slots.
    view.first_visible = uint64_t(std::max<int64_t>(0, revealed - int64_t(view.visible_count * 3 / 4)));
    fit_price_range(view, series);
}

PanDrag begin_pan(const ChartView& view, const PlotRect& plot, base::Point pointer) {
    // A press at or right of the plot's right edge, on the price labels, starts a vertical price
    // zoom instead of a pan; the view at press time is kept so each move is measured from it.
    return {.start = pointer,
            .first_visible = view.first_visible,
            .offset_y = view.offset_y,
            .zoom_y = view.zoom_y,
            .price_strip = pointer.x >= plot.right()};
}

bool pan_to(ChartView& view, const ChartSeries& series, const PlotRect& plot, const PanDrag& drag,
            base::Point pointer) {
    double height = positive(plot.height);
    double dy = double(pointer.y) - drag.start.y;
    if (drag.price_strip) {
        // Each plot height of downward drag multiplies the starting zoom_y by 4, upward divides
        // it, within MIN_ZOOM_Y..MAX_ZOOM_Y.
        double zoom_y = std::clamp(drag.zoom_y * std::exp2(2 * dy / height), MIN_ZOOM_Y, MAX_ZOOM_Y);
        if (zoom_y == view.zoom_y) return false;
        view.zoom_y = zoom_y;
        fit_price_range(view, series);
        return true;
    }
    uint64_t old_first = view.first_visible;
    double old_offset = view.offset_y;
    float slot = slot_width(plot, view.visible_count);
    // Dragging left by one slot shows one bar later; rounding snaps to whole bars.
    double bars = slot > 0 ? std::round((drag.start.x - pointer.x) / slot) : 0.0;
    view.offset_y = drag.offset_y + dy / height;
    set_first_visible(view, series, int64_t(drag.first_visible) + int64_t(bars));
    bool changed = view.first_visible != old_first || view.offset_y != old_offset;
    // set_first_visible fits only when first_visible changes, so a purely vertical drag needs this
    // fit.
    if (changed) fit_price_range(view, series);
    return changed;
}

double initial_point_value(std::string_view symbol) {
    struct Row {
        std::string_view code;
        double value;
    };
    // The first row whose code appears anywhere in the symbol wins; any other symbol gets 1.
    static constexpr std::array<Row, 4> TABLE = {{{"WIN", 0.2}, {"WDO", 10.0}, {"IND", 1.0}, {"DOL", 50.0}}};
    for (const auto& row : TABLE) {
        if (symbol.find(row.code) != std::string_view::npos) return row.value;
    }
    return 1.0;
}

double next_point_value(double point_value) {
    static constexpr std::array<double, 5> CYCLE = {0.2, 1.0, 10.0, 50.0, 100.0};
    for (size_t i = 0; i < CYCLE.size(); ++i) {
        // A value outside the cycle restarts at its first entry; the last entry wraps to the
        // first.
        if (std::fabs(point_value - CYCLE[i]) <= 1e-9) return CYCLE[(i + 1) % CYCLE.size()];
    }
    return CYCLE[0];
}

namespace {

// Replayed time of the current tick in seconds since 1970-01-01 local time.
std::optional<int64_t> tick_seconds(const ChartSeries& series, int64_t base_timeframe) {
    if (series.cursor == 0) return std::nullopt;
    size_t candle = size_t((series.cursor - 1) / TICKS_PER_CANDLE);
    if (candle >= series.candles.size() || !series.candles[candle].has_time) return std::nullopt;
    int64_t within = int64_t((series.cursor - 1) % TICKS_PER_CANDLE);
    // The ticks of a candle split its base time frame into equal shares of time after the candle's
    // minute.
    return series.candles[candle].minute * 60 + within * base_timeframe * 60 / int64_t(TICKS_PER_CANDLE);
}

}  // namespace

std::optional<int64_t> bar_seconds_left(const ChartSeries& series, int64_t base_timeframe, int64_t timeframe) {
    if (daily_tape(base_timeframe)) return std::nullopt;
    auto t = tick_seconds(series, base_timeframe);
    if (!t) return std::nullopt;
    int64_t frame = std::max<int64_t>(timeframe, 1);
    // Seconds to the end of the timeframe-minute frame holding t. E.g. t = 09:03:20 (32600 s),
    // frame 5: minute 543, frame 108 ends at 109 × 300 = 32700, so 100 s left, shown as "01:40".
    int64_t left = frame * 60 * (floor_div(floor_div(*t, 60), frame) + 1) - *t;
    return std::max<int64_t>(left, 0);
}

std::string countdown_text(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string replay_time_text(const ChartSeries& series, int64_t base_timeframe) {
    if (series.cursor == 0) return {};
    size_t candle = size_t((series.cursor - 1) / TICKS_PER_CANDLE);
    if (candle >= series.candles.size()) return {};
    const auto& c = series.candles[candle];
    auto t = tick_seconds(series, base_timeframe);
    // A candle without time shows its whole label.
    if (!t) return c.label.str();
    std::string_view label = c.label.view();
    // Dated labels are split at the first space; a daily tape shows only the date before it.
    if (daily_tape(base_timeframe)) return std::string(label.substr(0, label.find(' ')));
    std::string_view date = label.substr(0, label.find(' '));
    // Seconds into the day, kept non-negative for times before the epoch by floor_div.
    int64_t of_day = *t - floor_div(*t, 86400) * 86400;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(of_day / 3600), int(of_day / 60 % 60), int(of_day % 60));
    return std::string(date) + " " + time;
}

uint64_t numbering_step(float slot, float label_width) {
    static constexpr std::array<uint64_t, 7> STEPS = {1, 2, 5, 10, 20, 50, 100};
    for (uint64_t n : STEPS) {
        // E.g. slot 8, label 20: 1 × 8 and 2 × 8 are too narrow, 5 × 8 fits, so every fifth bar is
        // numbered.
        if (label_width <= float(n) * slot) return n;
    }
    return STEPS.back();
}

size_t first_bar_of_day(std::span<const model::TapeCandle> candles, std::span<const model::BarSpan> bars,
                        size_t bar) {
    if (bars.empty()) return 0;
    // An index past the end is clamped to the last bar.
    bar = std::min(bar, bars.size() - 1);
    const auto& here = candles[bars[bar].first];
    size_t first = bar;
    while (first > 0 && same_session(candles[bars[first - 1].first], here)) --first;
    return first;
}

uint64_t bar_number_in_day(std::span<const model::TapeCandle> candles, std::span<const model::BarSpan> bars,
                           size_t bar) {
    if (bars.empty()) return 0;
    bar = std::min(bar, bars.size() - 1);
    // 1-based: the first bar of a day is number 1.
    return uint64_t(bar - first_bar_of_day(candles, bars, bar)) + 1;
}

}  // namespace app
