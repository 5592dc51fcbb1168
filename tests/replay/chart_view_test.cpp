// The chart view: prices and bars mapped to pixels, the vertical fit, and how
// scrolling, zooming, panning and following keep the current bar in sight.

#include <gtest/gtest.h>

#include <cmath>

#include "app/replay/chart_view.h"
#include "model/tape.h"

namespace {

using app::ChartSeries;
using app::ChartView;
using model::TICKS_PER_CANDLE;

// Days of one-minute candles from 09:00, a slow zig-zag on a 5-point grid.
struct Fixture {
    std::vector<model::TapeCandle> candles;
    std::vector<double> ticks;
    std::vector<model::BarSpan> bars;

    Fixture(int days, int candles_per_day, int64_t timeframe = 1) {
        const int64_t first_day = 20517;  // 05/03/2026
        double price = 180000;
        for (int d = 0; d < days; ++d) {
            for (int i = 0; i < candles_per_day; ++i) {
                int64_t minute = (first_day + d) * 1440 + 9 * 60 + i;
                double step = (i / 10) % 2 == 0 ? 25 : -20;
                model::TapeCandle c{.has_time = true, .minute = minute, .label = model::label_of_minute(minute)};
                c.open = price;
                c.close = price + step;
                c.high = std::max(c.open, c.close) + 10;
                c.low = std::min(c.open, c.close) - 10;
                price = c.close;
                candles.push_back(c);
            }
        }
        ticks = model::build_tick_path(candles, 5);
        bars = model::group_bars(candles, timeframe);
    }
    // The cursor at the end of bar b (the bar complete).
    uint64_t end_of_bar(size_t b) const { return bars[b].end * TICKS_PER_CANDLE; }
    ChartSeries series(uint64_t cursor) const { return {candles, ticks, bars, cursor}; }
};

ChartView view_at(const base::RectF& rect = {100, 50, 884, 552}) {
    ChartView v;
    v.chart_rect = rect;
    v.tick_size = 5;
    return v;
}

TEST(ChartGeometry, PlotSlotsAndPricesOnTheTickGrid) {
    auto plot = app::plot_rect({100, 50, 884, 552}, 1);
    EXPECT_EQ(plot.left, 108);
    EXPECT_EQ(plot.top, 82);
    EXPECT_EQ(plot.width, 800);
    EXPECT_EQ(plot.height, 500);
    auto scaled = app::plot_rect({0, 0, 1000, 600}, 2);
    EXPECT_EQ(scaled.left, 16);
    EXPECT_EQ(scaled.width, 1000 - 168);
    float slot = app::slot_width(plot, 80);
    EXPECT_FLOAT_EQ(slot, 10);
    EXPECT_FLOAT_EQ(app::bar_centre_x(plot, slot, 0), 113);
    EXPECT_FLOAT_EQ(app::slot_width(plot, 0), 800);  // no division by zero

    ChartView v = view_at();
    v.price_min = 1000;
    v.price_max = 1500;
    EXPECT_FLOAT_EQ(app::y_of_price(v, plot, 1500), 82);
    EXPECT_FLOAT_EQ(app::y_of_price(v, plot, 1000), 582);
    EXPECT_FLOAT_EQ(app::y_of_price(v, plot, 1250), 332);
    EXPECT_EQ(app::price_at_y(v, plot, 332), 1250);
    EXPECT_EQ(app::price_at_y(v, plot, 333.5f), 1250);  // 1248.5 on the 5-point grid
    EXPECT_EQ(app::price_at_y(v, plot, 336), 1245);     // 1246
    v.tick_size = 0;                                     // taken as 1e-9, never a division by zero
    EXPECT_NEAR(app::price_at_y(v, plot, 336), 1246, 1e-6);

    app::PlotRect flat{0, 0, 100, 0};
    v.price_min = v.price_max = 5;  // a degenerate range still gives a finite y
    EXPECT_TRUE(std::isfinite(app::y_of_price(v, flat, 5)));
    EXPECT_TRUE(std::isfinite(app::price_at_y(v, flat, 3)));
}

TEST(ChartFit, PaddedRangeWithZoomAndOffset) {
    Fixture f(1, 100);
    auto series = f.series(f.end_of_bar(29));
    ChartView v = view_at();
    app::fit_price_range(v, series);
    double lo = 1e18, hi = -1e18;
    for (const auto& b : app::visible_bars(v, series)) {
        lo = std::min(lo, b.low);
        hi = std::max(hi, b.high);
    }
    EXPECT_EQ(app::visible_bars(v, series).size(), 30u);
    EXPECT_NEAR(v.price_max - v.price_min, (hi - lo) * 1.3, 1e-6);  // data fill 1 / 1.3 of the height
    EXPECT_NEAR((v.price_max + v.price_min) / 2, (hi + lo) / 2, 1e-6);

    ChartView zoomed = v;
    zoomed.zoom_y = 2;
    zoomed.offset_y = 0.25;
    app::fit_price_range(zoomed, series);
    EXPECT_NEAR(zoomed.price_max - zoomed.price_min, 2 * (v.price_max - v.price_min), 1e-6);
    EXPECT_NEAR(zoomed.price_min - (hi + lo) / 2, -(hi - lo) * 1.3 + (hi - lo) * 1.3 * 0.5, 1e-6);

    // A flat bar still gets a range around its price.
    model::TapeCandle flat{.has_time = true, .minute = 0, .label = {}, .open = 5000, .high = 5000, .low = 5000,
                           .close = 5000};
    std::vector<model::TapeCandle> one{flat};
    auto ticks = model::build_tick_path(one, 5);
    std::vector<model::BarSpan> bars{{0, 1}};
    ChartView fv = view_at();
    app::fit_price_range(fv, {one, ticks, bars, 12});
    EXPECT_GT(fv.price_max, 5000);
    EXPECT_LT(fv.price_min, 5000);
    EXPECT_NEAR(fv.price_max - fv.price_min, 5000 * 1e-4 * 0.3, 1e-9);
}

TEST(ChartFit, NothingVisibleKeepsTheRange) {
    Fixture f(1, 100);
    ChartView v = view_at();
    v.price_min = 10;
    v.price_max = 20;
    v.first_visible = 50;  // past the current bar: no visible bar
    app::fit_price_range(v, f.series(f.end_of_bar(29)));
    EXPECT_EQ(v.price_min, 10);
    EXPECT_EQ(v.price_max, 20);
}

TEST(ChartScroll, FirstVisibleClampsAndFollowing) {
    Fixture f(1, 300);
    auto series = f.series(f.end_of_bar(99));  // 100 bars revealed
    struct Case {
        int64_t request;
        uint64_t first;
        bool following;
    };
    const Case cases[] = {
        {-5, 0, false},   // negative requests stop at the first bar
        {39, 39, false},  // the current bar (99) is just off the right edge
        {40, 40, true},   // 40..99: the current bar is the last one on screen
        {70, 70, true},   // the current bar may reach the middle
        {71, 70, true},   // ... and no further left
        {500, 70, true},
    };
    for (const auto& c : cases) {
        ChartView v = view_at();
        v.first_visible = 10;
        app::set_first_visible(v, series, c.request);
        EXPECT_EQ(v.first_visible, c.first) << c.request;
        EXPECT_EQ(v.following, c.following) << c.request;
    }

    // Scrolling forward with the current bar already in the middle does not move the chart.
    ChartView mid = view_at();
    mid.first_visible = 70;
    app::scroll(mid, series, app::ScrollDirection::Forward);
    EXPECT_EQ(mid.first_visible, 70u);
    app::scroll(mid, series, app::ScrollDirection::Back);
    EXPECT_EQ(mid.first_visible, 55u);  // a quarter of 60

    ChartView narrow = view_at();  // below the usual minimum, as a caller could set it
    narrow.visible_count = 3;
    narrow.first_visible = 50;
    app::scroll(narrow, series, app::ScrollDirection::Back);
    EXPECT_EQ(narrow.first_visible, 49u);
}

TEST(ChartScroll, KeepCurrentInViewJumpsHalfAScreen) {
    Fixture f(1, 300);
    ChartView v = view_at();
    auto series = f.series(f.end_of_bar(59));
    app::fit_price_range(v, series);
    app::keep_current_in_view(v, series);
    EXPECT_EQ(v.first_visible, 0u);  // bar 59 is the last on screen
    series = f.series(f.end_of_bar(59) + 1);  // the first tick of bar 60
    app::keep_current_in_view(v, series);
    EXPECT_EQ(v.first_visible, 31u);  // 60 − 30 + 1: the current bar lands past the middle
    EXPECT_TRUE(v.following);

    // Not following: the replay runs off the edge and the view stays.
    ChartView back = view_at();
    app::set_first_visible(back, series, 0);
    EXPECT_FALSE(back.following);
    app::keep_current_in_view(back, f.series(f.end_of_bar(80)));
    EXPECT_EQ(back.first_visible, 0u);
    // A cursor left of the view brings it back, following.
    ChartView ahead = view_at();
    ahead.first_visible = 90;
    app::keep_current_in_view(ahead, f.series(f.end_of_bar(40)));
    EXPECT_EQ(ahead.first_visible, 10u);
    EXPECT_TRUE(ahead.following);

    // A new high above the range refits; a tick inside it does not.
    ChartView fitted = view_at();
    app::fit_price_range(fitted, f.series(f.end_of_bar(20)));
    ChartView inside = fitted;
    inside.price_max += 1e6;
    app::keep_current_in_view(inside, f.series(f.end_of_bar(21)));
    EXPECT_EQ(inside.price_max, fitted.price_max + 1e6);
    ChartView outside = fitted;
    outside.price_max = outside.price_min + 1;
    app::keep_current_in_view(outside, f.series(f.end_of_bar(21)));
    EXPECT_GT(outside.price_max, outside.price_min + 1);
}

TEST(ChartScroll, TheChartRefitsOnANewLow) {
    // The mirror of the new high: bar 21 stays under the fitted top but reaches below a
    // raised bottom, and the range follows it down.
    Fixture f(1, 300);
    ChartView fitted = view_at();
    app::fit_price_range(fitted, f.series(f.end_of_bar(20)));
    const auto bar = model::aggregate_bar(f.candles, f.ticks, f.bars[21], f.end_of_bar(21));
    ASSERT_TRUE(bar);
    ASSERT_LT(bar->high, fitted.price_max);
    ChartView low = fitted;
    low.price_min = bar->low + 1;
    app::keep_current_in_view(low, f.series(f.end_of_bar(21)));
    EXPECT_LT(low.price_min, bar->low);
}

TEST(ChartScroll, VisibleBarsAreExactlyTheVisibleCountWhenScrolledBack) {
    Fixture f(1, 300);
    const auto series = f.series(f.end_of_bar(99));
    ChartView v = view_at();
    app::set_first_visible(v, series, 10);
    ASSERT_FALSE(v.following);
    const auto bars = app::visible_bars(v, series);
    ASSERT_EQ(bars.size(), v.visible_count);
    EXPECT_EQ(bars.front().minute, f.candles[10].minute);
    EXPECT_EQ(bars.back().minute, f.candles[10 + v.visible_count - 1].minute);
}

TEST(ChartZoom, ClampedCountsKeepTheRightEdge) {
    Fixture f(1, 400);
    auto series = f.series(f.end_of_bar(299));
    struct Case {
        uint64_t count;
        app::ZoomDirection direction;
        uint64_t expected;
    };
    const Case cases[] = {
        {20, app::ZoomDirection::In, 15},    // round(13.33) = 13, clamped
        {200, app::ZoomDirection::Out, 240},  // 300, clamped
        {60, app::ZoomDirection::In, 40},
        {60, app::ZoomDirection::Out, 90},
        {15, app::ZoomDirection::In, 15},
    };
    for (const auto& c : cases) {
        ChartView v = view_at();
        v.visible_count = c.count;
        v.first_visible = 300 - c.count;  // the current bar 299 at the right edge
        app::zoom(v, series, c.direction);
        EXPECT_EQ(v.visible_count, c.expected) << c.count;
        EXPECT_EQ(v.first_visible + v.visible_count - 1, 299u) << c.count;
        EXPECT_TRUE(v.following);
    }
    // Scrolled back: the last visible bar stays the last one.
    ChartView back = view_at();
    back.first_visible = 100;
    app::zoom(back, series, app::ZoomDirection::In);
    EXPECT_EQ(back.first_visible + back.visible_count - 1, 159u);
    EXPECT_FALSE(back.following);

    ChartView near_start = view_at();
    near_start.visible_count = 200;
    app::zoom(near_start, f.series(f.end_of_bar(9)), app::ZoomDirection::In);
    EXPECT_EQ(near_start.first_visible, 0u);

    app::recenter(back, series);
    EXPECT_EQ(back.first_visible, 300u - 40u * 3 / 4);
    EXPECT_TRUE(back.following);
    EXPECT_EQ(back.zoom_y, 1);
}

TEST(ChartPan, PriceStripScalesAndPlotDragsBars) {
    Fixture f(1, 400);
    auto series = f.series(f.end_of_bar(199));
    ChartView v = view_at();
    v.first_visible = 140;
    app::fit_price_range(v, series);
    auto plot = app::plot_rect(v.chart_rect, 1);
    base::Point on_strip{plot.right() + 20, 300};

    auto drag = app::begin_pan(v, plot, on_strip);
    ASSERT_TRUE(drag.price_strip);
    double span = v.price_max - v.price_min;
    EXPECT_TRUE(app::pan_to(v, series, plot, drag, {on_strip.x, on_strip.y + plot.height}));
    EXPECT_DOUBLE_EQ(v.zoom_y, 4);
    EXPECT_NEAR(v.price_max - v.price_min, 4 * span, 1e-6);
    EXPECT_TRUE(app::pan_to(v, series, plot, drag, {on_strip.x, on_strip.y - 2 * plot.height}));
    EXPECT_DOUBLE_EQ(v.zoom_y, 0.25);  // 1/16, clamped
    EXPECT_FALSE(app::pan_to(v, series, plot, drag, {on_strip.x, on_strip.y - 3 * plot.height}));
    EXPECT_TRUE(app::pan_to(v, series, plot, drag, on_strip));
    EXPECT_DOUBLE_EQ(v.zoom_y, 1);

    // On the plot: three slots to the right scroll three bars back; the candles follow the pointer down.
    float slot = app::slot_width(plot, v.visible_count);
    base::Point start{plot.left + 200, 300};
    auto grab = app::begin_pan(v, plot, start);
    ASSERT_FALSE(grab.price_strip);
    EXPECT_TRUE(app::pan_to(v, series, plot, grab, {start.x + 3 * slot, start.y + 40}));
    EXPECT_EQ(v.first_visible, 137u);
    // The price range was refitted for bars 137.., so compare one bar's price against the fit alone.
    ChartView unshifted = v;
    unshifted.offset_y = 0;
    app::fit_price_range(unshifted, series);
    EXPECT_NEAR(app::y_of_price(v, plot, 180000) - app::y_of_price(unshifted, plot, 180000), 40, 1e-3);
}

TEST(ChartPointValue, SymbolTableAndCycle) {
    struct SymbolCase {
        const char* symbol;
        double value;
    };
    const SymbolCase symbols[] = {{"WINFUT", 0.2}, {"WDOFUT", 10}, {"INDFUT", 1}, {"DOLFUT", 50},
                                  {"WDO+WIN", 0.2}, {"PETR4", 1}, {"", 1}};
    for (const auto& c : symbols) EXPECT_EQ(app::initial_point_value(c.symbol), c.value) << c.symbol;

    double v = 0.2;
    const double cycle[] = {1, 10, 50, 100, 0.2};
    for (double want : cycle) {
        v = app::next_point_value(v);
        EXPECT_EQ(v, want);
    }
    EXPECT_EQ(app::next_point_value(7), 0.2);
    EXPECT_EQ(app::next_point_value(10 + 1e-12), 50);
}

TEST(ChartTexts, CountdownDateLineAndNumbering) {
    Fixture f(2, 120, 5);
    // Candle 7 (09:07) with its fourth tick revealed: 09:07:15 replayed, 2:45 left in the 09:05 bar.
    auto series = f.series(7 * TICKS_PER_CANDLE + 4);
    EXPECT_EQ(app::bar_seconds_left(series, 1, 5), 165);
    EXPECT_EQ(app::countdown_text(*app::bar_seconds_left(series, 1, 5)), "02:45");
    EXPECT_EQ(app::bar_seconds_left(series, 1, 1), 45);
    EXPECT_EQ(app::bar_seconds_left(series, 1, 60), 60 * 60 - 7 * 60 - 15);
    EXPECT_EQ(app::replay_time_text(series, 1), "05/03/2026 09:07:15");
    EXPECT_EQ(app::countdown_text(3671), "61:11");

    std::vector<model::TapeCandle> untimed = f.candles;
    untimed[7].has_time = false;
    untimed[7].label = {};
    ChartSeries no_time{untimed, f.ticks, f.bars, series.cursor};
    EXPECT_FALSE(app::bar_seconds_left(no_time, 1, 5));

    struct StepCase {
        float slot;
        uint64_t step;
    };
    const StepCase steps[] = {{30, 1}, {12, 2}, {10, 5}, {1, 50}, {0.1f, 100}};
    for (const auto& c : steps) EXPECT_EQ(app::numbering_step(c.slot, 22), c.step) << c.slot;

    // 24 five-minute bars a day: the second day's bars count from 1 again.
    ASSERT_EQ(f.bars.size(), 48u);
    EXPECT_EQ(app::bar_number_in_day(f.candles, f.bars, 0), 1u);
    EXPECT_EQ(app::bar_number_in_day(f.candles, f.bars, 23), 24u);
    EXPECT_EQ(app::bar_number_in_day(f.candles, f.bars, 24), 1u);
    EXPECT_EQ(app::first_bar_of_day(f.candles, f.bars, 40), 24u);
}

}  // namespace
