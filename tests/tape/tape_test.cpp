#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/tape.h"
#include "support/test_support.h"
#include "tapegen.h"

namespace {

using model::BarSpan;
using model::TapeCandle;

int64_t civil(int y, int m, int d) { return tapegen::days_from_civil(y, m, d); }

int64_t at(int y, int mo, int d, int h, int mi) { return civil(y, mo, d) * 1440 + h * 60 + mi; }

TapeCandle candle(double o, double h, double l, double c) {
    TapeCandle k;
    k.open = o;
    k.high = h;
    k.low = l;
    k.close = c;
    return k;
}

TapeCandle timed(int64_t minute, double price = 100) {
    TapeCandle k = candle(price, price, price, price);
    k.has_time = true;
    k.minute = minute;
    k.label = model::label_of_minute(minute);
    return k;
}

std::vector<double> ticks_of(const TapeCandle& c, double tick) {
    return model::build_tick_path(std::span<const TapeCandle>(&c, 1), tick);
}

// ---------------------------------------------------------------------------
// The carried tape

class CarriedTape : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tape_ = new model::Tape(model::load_tape()); }
    static void TearDownTestSuite() {
        delete tape_;
        tape_ = nullptr;
    }
    static const model::Tape& tape() { return *tape_; }

private:
    static model::Tape* tape_;
};
model::Tape* CarriedTape::tape_ = nullptr;

TEST_F(CarriedTape, HoldsTheFixedRecordsAndSymbol) {
    EXPECT_EQ(model::carried_tape_bytes().size(), 2'000'000u);
    ASSERT_EQ(tape().candles.size(), 100'000u);
    EXPECT_EQ(tape().symbol, "WINFUT");

    struct Row {
        size_t index;
        int64_t minute;
        const char* label;
        double o, h, l, c;
    };
    const Row rows[] = {
        {0, 29545096, "05/03/2026 10:16", 187035, 187065, 186890, 186950},
        {1, 29545097, "05/03/2026 10:17", 186950, 186950, 186830, 186890},
        {99'999, 29917104, "18/11/2026 18:24", 168820, 168970, 168790, 168970},
    };
    for (const Row& r : rows) {
        const TapeCandle& k = tape().candles[r.index];
        EXPECT_TRUE(k.has_time);
        EXPECT_EQ(k.minute, r.minute) << r.index;
        EXPECT_EQ(k.label.view(), r.label) << r.index;
        EXPECT_EQ(k.open, r.o) << r.index;
        EXPECT_EQ(k.high, r.h) << r.index;
        EXPECT_EQ(k.low, r.l) << r.index;
        EXPECT_EQ(k.close, r.c) << r.index;
    }
}

TEST_F(CarriedTape, PricesSitOnTheGridInsideTheKnownExtremes) {
    double lo = 1e18, hi = -1e18;
    for (const TapeCandle& k : tape().candles) {
        for (double p : {k.open, k.high, k.low, k.close}) {
            ASSERT_EQ(std::fmod(p, 5.0), 0.0) << k.label.view();
        }
        // Stored candles are already consistent: loading widened nothing.
        ASSERT_LE(k.low, std::min(k.open, k.close)) << k.label.view();
        ASSERT_GE(k.high, std::max(k.open, k.close)) << k.label.view();
        lo = std::min(lo, k.low);
        hi = std::max(hi, k.high);
    }
    EXPECT_EQ(lo, 166470);
    EXPECT_EQ(hi, 213385);
    EXPECT_EQ(model::infer_tick_size(tape().candles), 5.0);
    EXPECT_EQ(model::infer_base_timeframe(tape().candles), 1);
    EXPECT_EQ(model::initial_timeframe(model::infer_base_timeframe(tape().candles)), 5);
}

TEST_F(CarriedTape, SessionsAreTheExchangeDaysWithGaplessMinutes) {
    const model::DayList days = model::list_days(tape().candles);
    ASSERT_EQ(days.size(), 178u);
    EXPECT_EQ(days.front(), civil(2026, 3, 5));
    EXPECT_EQ(days.back(), civil(2026, 11, 18));

    const std::vector<int64_t> holidays = {civil(2026, 4, 3),  civil(2026, 4, 21), civil(2026, 5, 1),
                                           civil(2026, 6, 4),  civil(2026, 9, 7),  civil(2026, 10, 12),
                                           civil(2026, 11, 2)};
    // Every weekday between the ends that is not a holiday is a session.
    std::vector<int64_t> expected;
    for (int64_t d = days.front(); d <= days.back(); ++d) {
        const int64_t weekday = (d + 4) % 7;  // 0 = Sunday
        if (weekday != 0 && weekday != 6 && std::find(holidays.begin(), holidays.end(), d) == holidays.end())
            expected.push_back(d);
    }
    EXPECT_EQ(days, expected);

    const auto& c = tape().candles;
    size_t i = 0;
    for (size_t d = 0; d < days.size(); ++d) {
        const size_t first = i;
        while (i < c.size() && model::day_number(c[i].minute) == days[d]) {
            if (i > first) {
                ASSERT_EQ(c[i].minute, c[i - 1].minute + 1) << c[i].label.view();
            }
            ++i;
        }
        const int64_t open = model::minute_of_day(c[first].minute);
        const int64_t close = model::minute_of_day(c[i - 1].minute);
        EXPECT_EQ(close, 18 * 60 + 24) << c[first].label.view();
        if (d == 0) {
            EXPECT_EQ(open, 10 * 60 + 16);
            EXPECT_EQ(i - first, 489u);
        } else {
            EXPECT_TRUE(open == 540 || open == 542 || open == 543) << c[first].label.view();
        }
    }
    EXPECT_EQ(i, c.size());
}

// The committed file, the bytes inside the binary and a fresh run of the
// generator must agree exactly: a change to the model that is not followed by
// regenerating data/ (or the reverse) fails here.
TEST_F(CarriedTape, GeneratorRebuildsTheCommittedFileByteForByte) {
    std::ifstream f(testing_support::source_dir() + "/data/winfut_1m.bin", std::ios::binary);
    ASSERT_TRUE(f) << "data/winfut_1m.bin not found";
    const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> rebuilt = tapegen::encode_records(tapegen::generate_records());
    const auto carried = model::carried_tape_bytes();
    ASSERT_EQ(rebuilt.size(), committed.size());
    EXPECT_TRUE(rebuilt == committed) << "the generator no longer reproduces data/winfut_1m.bin";
    ASSERT_EQ(carried.size(), committed.size());
    EXPECT_TRUE(std::equal(carried.begin(), carried.end(), committed.begin()))
        << "the executable carries a different tape than data/winfut_1m.bin";
}

// ---------------------------------------------------------------------------
// Decoding

TEST(DecodeTape, WidensHighAndLowToCoverOpenAndClose) {
    // A record whose stored high and low sit inside the body.
    const tapegen::Record rec[] = {{29545096, 100, 90, 110, 120}, {29545097, 50, 60, 40, 45}};
    const std::vector<uint8_t> bytes = tapegen::encode_records(rec);
    const auto c = model::decode_tape(bytes);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].high, 120);
    EXPECT_EQ(c[0].low, 100);
    EXPECT_EQ(c[0].open, 100);
    EXPECT_EQ(c[0].close, 120);
    EXPECT_EQ(c[1].high, 60);
    EXPECT_EQ(c[1].low, 40);
}

TEST(DecodeTape, NegativePricesAndMinutesSurviveTheLittleEndianRoundTrip) {
    const tapegen::Record rec[] = {{-1, -5, -5, -5, -5}};
    const auto c = model::decode_tape(tapegen::encode_records(rec));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].minute, -1);
    EXPECT_EQ(c[0].open, -5);
    EXPECT_EQ(c[0].label.view(), "31/12/1969 23:59");
}

TEST(Labels, CalendarAndFloorSemantics) {
    struct Case {
        int64_t minute;
        int64_t day;
        int64_t minute_of_day;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, 0, "01/01/1970 00:00"},
        {-1, -1, 1439, "31/12/1969 23:59"},
        {-1440, -1, 0, "31/12/1969 00:00"},
        {-1441, -2, 1439, "30/12/1969 23:59"},
        {at(2024, 2, 29, 9, 5), civil(2024, 2, 29), 545, "29/02/2024 09:05"},
        {at(2000, 2, 29, 12, 0), civil(2000, 2, 29), 720, "29/02/2000 12:00"},
        {at(1900, 3, 1, 0, 0), civil(1900, 3, 1), 0, "01/03/1900 00:00"},
        {at(2026, 12, 31, 23, 59), civil(2026, 12, 31), 1439, "31/12/2026 23:59"},
        {29917104, civil(2026, 11, 18), 1104, "18/11/2026 18:24"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model::day_number(c.minute), c.day) << c.minute;
        EXPECT_EQ(model::minute_of_day(c.minute), c.minute_of_day) << c.minute;
        EXPECT_EQ(model::label_of_minute(c.minute).view(), c.label) << c.minute;
    }
    // Decoding builds the date once a day; it must agree with the direct form
    // across a day and a month boundary.
    const tapegen::Record rec[] = {{int32_t(at(2026, 3, 31, 18, 24)), 1, 1, 1, 1},
                                   {int32_t(at(2026, 4, 1, 9, 0)), 1, 1, 1, 1}};
    const auto decoded = model::decode_tape(tapegen::encode_records(rec));
    EXPECT_EQ(decoded[0].label.view(), "31/03/2026 18:24");
    EXPECT_EQ(decoded[1].label.view(), "01/04/2026 09:00");
}

// ---------------------------------------------------------------------------
// Tick path

TEST(TickPath, FlatCandleGivesTwelveIdenticalTicks) {
    const auto t = ticks_of(candle(187035, 187035, 187035, 187035), 5);
    ASSERT_EQ(t.size(), model::TICKS_PER_CANDLE);
    for (double p : t) EXPECT_EQ(p, 187035);
}

TEST(TickPath, StepCountsAndRounding) {
    struct Case {
        const char* what;
        TapeCandle c;
        double tick;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        // Legs 5, 35, 5 -> steps 1, 9, 1; the first step up (98.9) rounds to 100.
        {"bullish 100/95/130/125", candle(100, 130, 95, 125), 5,
         {100, 95, 100, 105, 105, 110, 115, 120, 120, 125, 130, 125}},
        // Legs 16, 78, 16 round to 2, 8, 2 = 12: the middle leg is the largest
        // and gives the step back.
        {"sum of twelve", candle(116, 178, 100, 162), 1, {116, 108, 100, 111, 122, 133, 145, 156, 167, 178, 170, 162}},
        // Legs 0, 50, 50 round to 1, 6, 6 = 13 (5.5 rounds away from zero): the two
        // long legs give back one step each (in either order the result is 1, 5, 5).
        {"sum of thirteen", candle(100, 150, 100, 100), 5,
         {100, 100, 110, 120, 130, 140, 150, 140, 130, 120, 110, 100}},
        // Legs 14, 82, 14 round to 1, 8, 1 = 10: the longest leg takes the
        // missing step.
        {"sum of ten", candle(114, 182, 100, 168), 1, {114, 100, 109, 118, 127, 136, 146, 155, 164, 173, 182, 168}},
        // Bearish: open, high, low, close. Legs 10, 30, 10 -> 2, 7, 2.
        {"bearish", candle(100, 110, 80, 90), 5, {100, 105, 110, 105, 100, 95, 95, 90, 85, 80, 85, 90}},
        // A candle opening at its low pauses there for one step.
        {"open at the low", candle(100, 120, 100, 120), 5,
         {100, 100, 100, 105, 105, 110, 110, 115, 115, 120, 120, 120}},
        // Off-grid prices land on the grid, open and close included.
        {"off grid", candle(101, 101, 101, 101), 5, std::vector<double>(12, 100)},
    };
    for (const Case& c : cases) EXPECT_EQ(ticks_of(c.c, c.tick), c.ticks) << c.what;
}

// Rounding to the grid is half away from zero, exactly as std::round, also at
// the awkward edges of double precision.
TEST(TickPath, GridRoundingMatchesHalfAwayFromZero) {
    const double values[] = {0.5,  -0.5, 2.5, -2.5, 1.4999999999999998, 0.49999999999999994, -0.49999999999999994,
                             2251799813685248.5,  // 2^51 + 0.5
                             4503599627370495.5,  // 2^52 - 0.5
                             4503599627370497.0,  // above 2^52: already whole
                             1e300, -1e300, 187032.5, 186887.49999999997};
    for (double v : values) {
        const auto t = ticks_of(candle(v, v, v, v), 1.0);
        EXPECT_EQ(t[0], std::round(v)) << std::to_string(v);
        EXPECT_EQ(t[11], std::round(v)) << std::to_string(v);
    }
}

TEST(TickPath, LaysCandlesEndToEnd) {
    const std::vector<TapeCandle> c = {candle(100, 130, 95, 125), candle(125, 125, 125, 125)};
    const auto t = model::build_tick_path(c, 5);
    ASSERT_EQ(t.size(), 24u);
    EXPECT_EQ(t[0], 100);
    EXPECT_EQ(t[11], 125);
    EXPECT_EQ(t[12], 125);
    EXPECT_EQ(t[23], 125);
    EXPECT_TRUE(model::build_tick_path({}, 5).empty());
}

// ---------------------------------------------------------------------------
// Bars

std::vector<BarSpan> spans(std::initializer_list<std::pair<size_t, size_t>> l) {
    std::vector<BarSpan> v;
    for (auto [a, b] : l) v.push_back({a, b});
    return v;
}

TEST(GroupBars, BucketsAlignToTheClock) {
    const int64_t d = civil(2026, 3, 9);
    std::vector<TapeCandle> hour;
    for (int m = 0; m <= 65; ++m) hour.push_back(timed(d * 1440 + 9 * 60 + m));  // 09:00 .. 10:05
    std::vector<TapeCandle> late_open;
    for (int m = 3; m <= 11; ++m) late_open.push_back(timed(d * 1440 + 9 * 60 + m));  // 09:03 .. 09:11
    const std::vector<TapeCandle> midnight = {timed(d * 1440 - 2), timed(d * 1440 - 1), timed(d * 1440),
                                              timed(d * 1440 + 1)};
    const std::vector<TapeCandle> gap = {timed(d * 1440 + 600), timed(d * 1440 + 601), timed(d * 1440 + 620),
                                         timed(d * 1440 + 621)};
    std::vector<TapeCandle> untimed = {timed(d * 1440 + 600), timed(d * 1440 + 601), candle(1, 1, 1, 1),
                                       timed(d * 1440 + 602), candle(1, 1, 1, 1), candle(1, 1, 1, 1)};
    const std::vector<TapeCandle> before_1970 = {timed(-7), timed(-6), timed(-5), timed(-1)};

    struct Case {
        const char* what;
        const std::vector<TapeCandle>* candles;
        int64_t tf;
        std::vector<BarSpan> bars;
    };
    const Case cases[] = {
        {"60 min: 09:00-09:59 then 10:00", &hour, 60, spans({{0, 60}, {60, 66}})},
        {"15 min", &hour, 15, spans({{0, 15}, {15, 30}, {30, 45}, {45, 60}, {60, 66}})},
        {"09:03 day: first 5-min bar is 09:03-09:04", &late_open, 5, spans({{0, 2}, {2, 7}, {7, 9}})},
        {"1 min: one bar per candle", &late_open, 1,
         spans({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}})},
        {"below 2 treated as 1", &gap, 0, spans({{0, 1}, {1, 2}, {2, 3}, {3, 4}})},
        {"no bar spans midnight", &midnight, 60, spans({{0, 2}, {2, 4}})},
        {"a gap ends the bar early, no padding", &gap, 15, spans({{0, 2}, {2, 4}})},
        {"untimed candles stand alone", &untimed, 5, spans({{0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}})},
        {"floor buckets before 1970", &before_1970, 5, spans({{0, 2}, {2, 4}})},
    };
    for (const Case& c : cases) EXPECT_EQ(model::group_bars(*c.candles, c.tf), c.bars) << c.what;
}

TEST_F(CarriedTape, FiveMinuteBarsCoverTheTapeWithinDays) {
    const auto& c = tape().candles;
    const auto bars = model::group_bars(c, 5);
    ASSERT_FALSE(bars.empty());
    size_t next = 0;
    for (const BarSpan& b : bars) {
        ASSERT_EQ(b.first, next);
        ASSERT_GT(b.end, b.first);
        ASSERT_LE(b.end - b.first, 5u);
        EXPECT_EQ(model::day_number(c[b.first].minute), model::day_number(c[b.end - 1].minute));
        EXPECT_EQ(c[b.first].minute / 5, c[b.end - 1].minute / 5);
        next = b.end;
    }
    EXPECT_EQ(next, c.size());
    // Every session except the first opens at 09:00, 09:02 or 09:03, so its
    // first bar holds five, three or two candles.
    for (size_t i = 1; i < bars.size(); ++i) {
        if (model::day_number(c[bars[i].first].minute) == model::day_number(c[bars[i - 1].first].minute)) continue;
        const int64_t open = model::minute_of_day(c[bars[i].first].minute);
        EXPECT_EQ(bars[i].end - bars[i].first, size_t(5 - open % 5)) << c[bars[i].first].label.view();
    }
}

TEST(BarOfCandle, FindsTheBarWhoseEndIsPastTheCandle) {
    const auto bars = spans({{0, 2}, {2, 7}, {7, 9}});
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {500, 2}};
    for (auto [candle_index, bar] : cases) EXPECT_EQ(model::bar_of_candle(bars, candle_index), bar) << candle_index;
    EXPECT_EQ(model::bar_of_candle({}, 3), 0u);
}

TEST(AggregateBar, GrowsWithTheRevealedTicks) {
    std::vector<TapeCandle> c = {timed(at(2026, 3, 9, 9, 3)), timed(at(2026, 3, 9, 9, 4))};
    c[0].open = 100, c[0].high = 130, c[0].low = 95, c[0].close = 125;
    c[1].open = 125, c[1].high = 126, c[1].low = 88, c[1].close = 90;
    const auto ticks = model::build_tick_path(c, 5);
    const BarSpan span{0, 2};

    // Nothing revealed yet: no bar.
    EXPECT_FALSE(model::aggregate_bar(c, ticks, span, 0).has_value());
    // One tick: a bar at the open.
    auto one = model::aggregate_bar(c, ticks, span, 1);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->open, 100);
    EXPECT_EQ(one->high, 100);
    EXPECT_EQ(one->low, 100);
    EXPECT_EQ(one->close, 100);
    EXPECT_EQ(one->label.view(), "09/03/2026 09:03");
    EXPECT_EQ(one->minute, c[0].minute);
    // Through the first candle's high (tick 10 = 130).
    auto part = model::aggregate_bar(c, ticks, span, 11);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->high, 130);
    EXPECT_EQ(part->low, 95);
    EXPECT_EQ(part->close, 130);
    // Fully revealed, and a limit past the bar is clipped to the bar: the
    // extremes are the rounded ones (126 -> 125, 88 -> 90).
    for (size_t limit : {size_t(24), size_t(1000)}) {
        auto full = model::aggregate_bar(c, ticks, span, limit);
        ASSERT_TRUE(full.has_value()) << limit;
        EXPECT_EQ(full->open, 100);
        EXPECT_EQ(full->high, 130);
        EXPECT_EQ(full->low, 90);
        EXPECT_EQ(full->close, 90);
    }
    // The second candle alone, before any of its ticks: nothing.
    EXPECT_FALSE(model::aggregate_bar(c, ticks, BarSpan{1, 2}, 12).has_value());
    // A tick path shorter than the span claims: nothing rather than a read
    // past its end.
    EXPECT_FALSE(model::aggregate_bar(c, std::span<const double>(ticks).first(20), span, 24).has_value());
}

// ---------------------------------------------------------------------------
// Inference and time frames

// Regression: with no gap among the prices the grid used to be 1e9, and rounding to it
// turned every tick of the path into 0. A flat tape keeps its prices.
TEST(Inference, FlatTapeFallsBackToAWholePointGrid) {
    const std::vector<TapeCandle> flat = {candle(187035, 187035, 187035, 187035),
                                          candle(187035, 187035, 187035, 187035),
                                          candle(187035, 187035, 187035, 187035)};
    const double tick = model::infer_tick_size(flat);
    EXPECT_EQ(tick, 1.0);
    EXPECT_EQ(model::build_tick_path(flat, tick), std::vector<double>(36, 187035));
    EXPECT_EQ(model::infer_tick_size(std::vector<TapeCandle>{candle(7, 7, 7, 7)}), 1.0);
    EXPECT_EQ(model::infer_tick_size({}), 1.0);
}

TEST(Inference, TickSizeFromTheFirstCandles) {
    std::vector<TapeCandle> quarter = {candle(100.25, 100.5, 100, 100.25), candle(100.5, 101, 100.5, 101)};
    EXPECT_DOUBLE_EQ(model::infer_tick_size(quarter), 0.25);
    // Gaps wider than the cap are capped.
    EXPECT_EQ(model::infer_tick_size(std::vector<TapeCandle>{candle(1, 1, 1, 1), candle(4e9, 4e9, 4e9, 4e9)}),
              1'000'000'000.0);
    // Only the first 500 candles count: a finer price later is not seen.
    std::vector<TapeCandle> late(500, candle(100, 110, 100, 110));
    late.push_back(candle(100, 101, 100, 101));
    EXPECT_EQ(model::infer_tick_size(late), 10.0);
    late[499] = candle(100, 101, 100, 101);
    EXPECT_EQ(model::infer_tick_size(late), 1.0);
}

TEST(Inference, BaseTimeframeFromTheFirstPairs) {
    const int64_t t0 = at(2026, 3, 9, 9, 0);
    std::vector<TapeCandle> five;
    for (int i = 0; i < 300; ++i) five.push_back(timed(t0 + 5 * i));
    EXPECT_EQ(model::infer_base_timeframe(five), 5);

    // A closer pair beyond the first 200 pairs is not looked at; one inside is.
    std::vector<TapeCandle> far = five;
    far[250].minute = far[249].minute + 1;
    EXPECT_EQ(model::infer_base_timeframe(far), 5);
    std::vector<TapeCandle> near = five;
    near[200].minute = near[199].minute + 2;
    EXPECT_EQ(model::infer_base_timeframe(near), 2);

    // Pairs going back in time or with an untimed candle do not count; with
    // nothing usable the base is one minute.
    std::vector<TapeCandle> odd = {timed(t0 + 10), timed(t0), candle(1, 1, 1, 1), timed(t0 + 30), timed(t0 + 45)};
    EXPECT_EQ(model::infer_base_timeframe(odd), 15);
    const std::vector<TapeCandle> no_times(10, candle(1, 1, 1, 1));
    EXPECT_EQ(model::infer_base_timeframe(no_times), 1);
    EXPECT_EQ(model::infer_base_timeframe({}), 1);
}

TEST(Timeframes, InitialAndAllowedChanges) {
    const std::pair<int64_t, int64_t> initial[] = {{1, 5}, {5, 5}, {2, 2}, {3, 3}, {4, 4}, {10, 10}, {15, 15}};
    for (auto [base, tf] : initial) EXPECT_EQ(model::initial_timeframe(base), tf) << base;

    EXPECT_EQ(model::timeframe_minutes(0), 1);
    EXPECT_EQ(model::timeframe_minutes(3), 60);
    EXPECT_EQ(model::timeframe_minutes(7), 60);

    struct Case {
        int64_t tf, base;
        bool first_has_time, allowed;
    };
    const Case cases[] = {
        {1, 1, true, true},    // one minute on a one-minute tape
        {1, 5, true, false},   // finer than the data
        {15, 5, true, true},   // a multiple of the base
        {60, 5, true, true},   //
        {5, 15, true, false},  //
        {5, 2, true, false},   // not a multiple
        {15, 5, false, false}, // no times to build buckets from
        {5, 5, false, true},   // the base itself always works
    };
    for (const Case& c : cases)
        EXPECT_EQ(model::timeframe_allowed(c.tf, c.base, c.first_has_time), c.allowed) << c.tf << " on " << c.base;
}

TEST(ListDays, SkipsUntimedCandlesAndOnlyConsecutiveRepeats) {
    const int64_t a = civil(2026, 3, 9), b = civil(2026, 3, 10);
    const std::vector<TapeCandle> c = {timed(a * 1440 + 600), candle(1, 1, 1, 1), timed(a * 1440 + 601),
                                       timed(b * 1440 + 540), timed(a * 1440 + 700), timed(-1)};
    EXPECT_EQ(model::list_days(c), (model::DayList{a, b, a, -1}));
    const std::vector<TapeCandle> none(3, candle(1, 1, 1, 1));
    EXPECT_TRUE(model::list_days(none).empty());
}

}  // namespace
