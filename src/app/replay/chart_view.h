#pragma once
// The geometry of the Replay chart: where bars and prices sit inside the chart
// rectangle, and how the view scrolls, zooms, pans and follows the replay.
// Free functions over the view record and the revealed data; nothing here
// paints or knows the rest of the program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "model/tape.h"

namespace app {

inline constexpr uint64_t MIN_VISIBLE_BARS = 15;
inline constexpr uint64_t MAX_VISIBLE_BARS = 240;
inline constexpr uint64_t DEFAULT_VISIBLE_BARS = 60;
inline constexpr double MIN_ZOOM_Y = 0.25;
inline constexpr double MAX_ZOOM_Y = 6.0;

// The part of the Replay that says what the chart shows and where.
struct ChartView {
    uint64_t first_visible = 0;                   // leftmost bar on the chart
    uint64_t visible_count = DEFAULT_VISIBLE_BARS;  // bars across the chart, 15..240
    double price_min = 0.0;                       // price at the plot's bottom edge
    double price_max = 1.0;                       // price at the plot's top edge
    double zoom_y = 1.0;                          // vertical zoom, 0.25..6 (above 1 shrinks the candles)
    double offset_y = 0.0;                        // vertical pan in plot heights
    bool following = true;                        // the current bar is on screen and the view follows it
    base::RectF chart_rect;                       // chart area in overlay pixels
    double tick_size = 1.0;                       // price grid
    int price_decimals = 0;                       // decimals of every price shown (those of the source)
    // Bars at the plot's right edge under the order ticket: while following, the view moves
    // on before the current bar reaches them (at most half the bars across).
    uint64_t right_reserved = 0;
};

// The data the view is built from: the whole tape, its tick path, the bars of
// the current time frame and the number of ticks revealed (at least 1 once a
// Replay is open).
struct ChartSeries {
    std::span<const model::TapeCandle> candles;
    std::span<const double> ticks;
    std::span<const model::BarSpan> bars;
    uint64_t cursor = 0;
};

// The plot inside the chart rectangle: 8·s in from the left, 32·s from the
// top (header band), 76·s from the right (price strip) and 20·s from the
// bottom (numbers and date line).
struct PlotRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
};
PlotRect plot_rect(const base::RectF& chart_rect, float scale);

// Width of one bar's slot (visible count taken as at least 1).
float slot_width(const PlotRect& plot, uint64_t visible_count);
// Centre x of the k-th bar on screen (k = 0 for the first visible bar).
float bar_centre_x(const PlotRect& plot, float slot, double k);

// Price → pixel y, and pixel y → price on the tick grid.
float y_of_price(const ChartView& view, const PlotRect& plot, double price);
double price_at_y(const ChartView& view, const PlotRect& plot, float y);
// A price rounded to the grid of `tick` (tick taken as at least 1e-9).
double round_to_tick(double price, double tick);

// Index of the bar holding the current candle ((cursor − 1) / 12).
size_t current_bar(const ChartSeries& series);

// The bars from first_visible to min(current bar, first_visible + visible − 1),
// each built from the revealed ticks only.
std::vector<model::TapeCandle> visible_bars(const ChartView& view, const ChartSeries& series);

// Fits the vertical range to the visible bars with 15 % padding, then applies
// the vertical zoom and pan.
void fit_price_range(ChartView& view, const ChartSeries& series);
// Moves the leftmost bar to n, clamped so the current bar never goes left of
// the middle; following is on when the current bar is on screen.
void set_first_visible(ChartView& view, const ChartSeries& series, int64_t n);
// After a cursor move: half a screen jump when the replay runs off the right
// edge, back to the current bar when it is left of the view, and a refit when
// the newest bar leaves the price range.
void keep_current_in_view(ChartView& view, const ChartSeries& series);

enum class ScrollDirection : uint8_t { Back = 0, Forward = 1 };
// A quarter screen back or forward (at least one bar).
void scroll(ChartView& view, const ChartSeries& series, ScrollDirection direction);

enum class ZoomDirection : uint8_t { Out = 0, In = 1 };
// Fewer or more bars by a factor 1.5, clamped to 15..240, keeping the right edge.
void zoom(ChartView& view, const ChartSeries& series, ZoomDirection direction);
// Back to the current candle three quarters across, zoom 1, no vertical pan.
void recenter(ChartView& view, const ChartSeries& series);

// A drag on the chart with the hand tool (or the middle button): what it
// started from.
struct PanDrag {
    base::Point start;
    uint64_t first_visible = 0;
    double offset_y = 0;
    double zoom_y = 1;
    bool price_strip = false;  // started right of the plot: scales the price range
};
PanDrag begin_pan(const ChartView& view, const PlotRect& plot, base::Point pointer);
// Applies the drag at `pointer`; true when the view changed.
bool pan_to(ChartView& view, const ChartSeries& series, const PlotRect& plot, const PanDrag& drag,
            base::Point pointer);

// Money per point per contract of a symbol: the first of WIN, WDO, IND, DOL
// that occurs in it, else 1.
double initial_point_value(std::string_view symbol);
// The next value of the cycle 0.2 → 1 → 10 → 50 → 100 → 0.2; any other value
// goes to 0.2.
double next_point_value(double point_value);

// Seconds left in the forming bar at the replayed time of the current tick,
// or nothing when the current candle has no time.
std::optional<int64_t> bar_seconds_left(const ChartSeries& series, int64_t base_timeframe, int64_t timeframe);
// A tape of one row a day (or longer): its bars have a date but no time of day, no
// countdown and no number within their day.
inline bool daily_tape(int64_t base_timeframe) { return base_timeframe >= 1440; }
// "mm:ss".
std::string countdown_text(int64_t seconds);
// "DD/MM/YYYY HH:MM:SS" of the current tick, or the candle's whole label when
// it has no time.
std::string replay_time_text(const ChartSeries& series, int64_t base_timeframe);

// Every n-th candle number is written, n the first of 1, 2, 5, 10, 20, 50, 100
// for which `label_width` (three digits plus a gap) fits into n slots.
uint64_t numbering_step(float slot, float label_width);
// Ordinal of a bar within its day (1 for the day's first bar); a run of bars
// without a time counts as one session.
uint64_t bar_number_in_day(std::span<const model::TapeCandle> candles, std::span<const model::BarSpan> bars,
                           size_t bar);
// Index of the first bar of the day that holds `bar` (a scan back over at
// most one day's bars).
size_t first_bar_of_day(std::span<const model::TapeCandle> candles, std::span<const model::BarSpan> bars,
                        size_t bar);

}  // namespace app
