// The setups, the trend and the stop rules, each shown on a small bar list built
// for the rule's edge. Prices are on a 5-point grid (tick 5), as on the carried tape.

#include <gtest/gtest.h>

#include <vector>

#include "model/bot_rules.h"

namespace {

using model::BotSettings;
using model::Setup;
using model::Signal;
using model::SignalSide;
using model::StopMode;
using model::TapeCandle;
using model::Trend;

constexpr double TICK = 5;
constexpr int64_t DAY = 20522;  // 10/03/2026
constexpr int64_t AT_15H = DAY * 1440 + 15 * 60;

struct Px {
    double o, h, l, c;
};

// Five-minute bars ending at `last_minute`; only the last `today` bars lie on
// the signal bar's day, the ones before on the day before.
std::vector<TapeCandle> timed(const std::vector<Px>& px, int64_t last_minute = AT_15H, size_t today = 1000) {
    std::vector<TapeCandle> out;
    const size_t n = px.size();
    for (size_t i = 0; i < n; ++i) {
        TapeCandle b;
        b.has_time = true;
        b.minute = last_minute - int64_t(5 * (n - 1 - i)) - (n - i > today ? 1440 : 0);
        b.label = model::label_of_minute(b.minute);
        b.open = px[i].o;
        b.high = px[i].h;
        b.low = px[i].l;
        b.close = px[i].c;
        out.push_back(b);
    }
    return out;
}

// The mirror image of a bar list: what rises falls, highs become lows.
std::vector<TapeCandle> mirrored(std::vector<TapeCandle> bars, double around) {
    for (TapeCandle& b : bars) {
        const double h = b.high;
        b.open = around - b.open;
        b.close = around - b.close;
        b.high = around - b.low;
        b.low = around - h;
    }
    return bars;
}

// `count` bars rising 20 points each, the last one open 1260 close 1280 high 1285.
std::vector<Px> rising(size_t count) {
    std::vector<Px> px;
    for (size_t i = 0; i < count; ++i) {
        const double o = 1260 - 20.0 * double(count - 1 - i);
        px.push_back({o, o + 25, o - 5, o + 20});
    }
    return px;
}

std::vector<Px> repeat(Px p, size_t n) { return std::vector<Px>(n, p); }

std::vector<Px> operator+(std::vector<Px> a, const std::vector<Px>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::optional<Signal> eval(const std::vector<TapeCandle>& bars, BotSettings s = {}) {
    return model::evaluate(bars, s, TICK);
}

// ---------------------------------------------------------------------------
// Trend

TEST(BotTrend, NeedsTwentyFiveBarsAndARisingOrFallingAverage) {
    const Px flat{1000, 1010, 990, 1000};
    const Px high{1100, 1105, 1095, 1100};
    const std::vector<Px> equal_averages = repeat(high, 5) + repeat(flat, 15) + repeat(high, 5);
    struct Case {
        const char* what;
        std::vector<TapeCandle> bars;
        Trend want;
    };
    const Case cases[] = {
        {"24 rising bars", timed(rising(24)), Trend::Lateral},
        {"25 rising bars", timed(rising(25)), Trend::Alta},
        {"25 falling bars", mirrored(timed(rising(25)), 3000), Trend::Baixa},
        {"25 flat bars", timed(repeat(flat, 25)), Trend::Lateral},
        // Rising average but the last close back under it.
        {"close under the average", timed(rising(24) + std::vector<Px>{{1280, 1285, 1000, 1000}}), Trend::Lateral},
        // The two averages equal (1025), the close above or below both: no trend either way.
        {"equal averages, close above", timed(equal_averages), Trend::Lateral},
        {"equal averages, close below", mirrored(timed(equal_averages), 3000), Trend::Lateral},
    };
    for (const Case& c : cases) EXPECT_EQ(model::trend(c.bars), c.want) << c.what;
}

// ---------------------------------------------------------------------------
// Rompimento

// A rise to a swing high at bar 13 (high 1285, body top 1280), ten quieter bars
// under it and a signal bar closing 45 points above it in the top of its range.
std::vector<Px> breakout_bars() {
    return rising(14) + repeat({1250, 1270, 1240, 1260}, 10) + std::vector<Px>{{1260, 1335, 1255, 1330}};
}

TEST(BotRompimento, BuyInAnUpTrendWithZoneFromBodyTopToTheHigh) {
    const auto bars = timed(breakout_bars());
    ASSERT_EQ(model::trend(bars), Trend::Alta);
    const Signal want{.reference_bar = 13,
                      .zone_low = 1280,
                      .zone_high = 1285,
                      .stop = 1255 - 2 * TICK,
                      .target = 1430,
                      .setup = Setup::Rompimento,
                      .side = SignalSide::Buy};
    EXPECT_EQ(eval(bars), want);
}

TEST(BotRompimento, SellZoneRunsFromThePivotLowToItsBodyBottom) {
    // The same market upside down around 3000: the pivot bar opens 1740, closes
    // 1720 and reaches down to 1715; the signal bar closes 1670 with a high of 1745.
    const auto bars = mirrored(timed(breakout_bars()), 3000);
    ASSERT_EQ(model::trend(bars), Trend::Baixa);
    const Signal want{.reference_bar = 13,
                      .zone_low = 1715,
                      .zone_high = 1720,
                      .stop = 1745 + 2 * TICK,
                      .target = 1570,
                      .setup = Setup::Rompimento,
                      .side = SignalSide::Sell};
    EXPECT_EQ(eval(bars), want);
}

TEST(BotRompimento, TwentyFourBarsHaveNoTrendSoOnlyViolinadasAreTried) {
    auto px = breakout_bars();
    px.erase(px.begin());
    EXPECT_EQ(eval(timed(px)), std::nullopt);
}

TEST(BotRompimento, NeedsSixTicksBeyondTheMostRecentSwingHigh) {
    // Swing highs at bar 10 (1300) and bar 17 (1320, closing 1295 under the older
    // one). A close 25 points above the recent one ends the search without a
    // signal, although it lies 45 points above the older one.
    const auto with_close = [](double close) {
        const Px quiet{1270, 1290, 1260, 1280};
        return timed(rising(10) + std::vector<Px>{{1280, 1300, 1275, 1290}} + repeat(quiet, 6) +
                     std::vector<Px>{{1280, 1320, 1275, 1295}} + repeat(quiet, 6) +
                     std::vector<Px>{{1290, close + 5, 1285, close}});
    };
    ASSERT_EQ(model::trend(with_close(1345)), Trend::Alta);
    EXPECT_EQ(eval(with_close(1345)), std::nullopt) << "25 points = 5 ticks";
    const auto s = eval(with_close(1350));
    ASSERT_TRUE(s) << "30 points = 6 ticks";
    EXPECT_EQ(s->setup, Setup::Rompimento);
    EXPECT_EQ(s->reference_bar, 17u);
    EXPECT_EQ(s->zone_low, 1295);
    EXPECT_EQ(s->zone_high, 1320);
}

TEST(BotRompimento, CloseMustLieInTheTopThirtyPercentOfTheBar) {
    struct Case {
        double low;
        bool signals;
    } cases[] = {
        {1230, true},   // (1330 - 1230) / 105 = 0.95
        {1300, true},   // 30 / 35 = 0.86
    };
    for (const Case& c : cases) {
        auto px = breakout_bars();
        px.back().l = c.low;
        EXPECT_EQ(eval(timed(px)).has_value(), c.signals) << c.low;
    }
    // A long upper wick: close 1330, high 1400, low 1255 -> 75 / 145 = 0.52.
    auto px = breakout_bars();
    px.back().h = 1400;
    EXPECT_EQ(eval(timed(px)), std::nullopt);
    // An earlier close above the swing high means the break already happened.
    px = breakout_bars();
    px[20] = {1250, 1295, 1240, 1290};
    EXPECT_EQ(eval(timed(px)), std::nullopt);
}

// ---------------------------------------------------------------------------
// Teste do rompimento and the first bars of the day

// A rise, a swing high (bar `lead`, high 1330, body top 1320), five bars under
// it, the breakout bar, `age - 1` bars holding above the level and its 4-tick
// margin (1350), then the signal bar dipping back to 1345 and closing 1365.
struct Teste {
    size_t age = 5;
    double breakout_open = 1310, breakout_low = 1305;
    double hold_low = 1355;
    double signal_open = 1360, signal_low = 1345;

    std::vector<Px> px() const {
        const size_t lead = age >= 7 ? 14 : 21 - age;  // at least 25 bars for the trend
        std::vector<Px> p = rising(lead) + std::vector<Px>{{1300, 1330, 1295, 1320}} + repeat({1300, 1320, 1290, 1310}, 5);
        if (age > 0) {
            p.push_back({breakout_open, 1365, breakout_low, 1360});
            p = p + repeat({1360, 1380, hold_low, 1370}, age - 1);
        }
        p.push_back({signal_open, 1370, signal_low, 1365});
        return p;
    }
    size_t pivot() const { return age >= 7 ? 14 : 21 - age; }
    // The last six bars on the signal bar's day: the pull-back is tried first.
    std::vector<TapeCandle> early() const { return timed(px(), AT_15H, 6); }
};

TEST(BotTeste, PullBackToARecentBreakoutEarlyInTheDay) {
    const Teste t;
    const auto bars = t.early();
    ASSERT_EQ(model::trend(bars), Trend::Alta);
    const Signal want{.reference_bar = t.pivot(),
                      .zone_low = 1320,
                      .zone_high = 1330,
                      .stop = 1345 - 2 * TICK,
                      .target = 1465,
                      .setup = Setup::TesteDoRompimento,
                      .side = SignalSide::Buy};
    EXPECT_EQ(eval(bars), want);

    // Upside down around 3000: a sell back up to a broken swing low.
    const auto down = mirrored(bars, 3000);
    ASSERT_EQ(model::trend(down), Trend::Baixa);
    const Signal sell{.reference_bar = t.pivot(),
                      .zone_low = 1670,
                      .zone_high = 1680,
                      .stop = 1655 + 2 * TICK,
                      .target = 1535,
                      .setup = Setup::TesteDoRompimento,
                      .side = SignalSide::Sell};
    EXPECT_EQ(eval(down), sell);
}

TEST(BotTeste, MarginGapAndRecencyRules) {
    struct Case {
        const char* what;
        Teste t;
        bool signals;
    };
    const Case cases[] = {
        {"breakout 10 bars before the signal", {.age = 10}, true},
        {"breakout 11 bars before: too old", {.age = 11}, false},
        {"a bar after the breakout dipped into the margin", {.hold_low = 1350}, false},
        {"the breakout bar itself may dip when it opened under the level", {.breakout_low = 1290}, true},
        {"a breakout bar that gapped above must keep out of the margin", {.breakout_open = 1345, .breakout_low = 1340}, false},
        {"a gap breakout that stays above the margin", {.breakout_open = 1360, .breakout_low = 1355}, true},
        {"signal low exactly at the margin", {.signal_low = 1350}, true},
        {"signal low above the margin: no test of the level", {.signal_low = 1355}, false},
        {"the signal bar as breakout bar, opened above the level", {.age = 0, .signal_open = 1335, .signal_low = 1340}, true},
    };
    for (const Case& c : cases) {
        const auto bars = c.t.early();
        ASSERT_EQ(model::trend(bars), Trend::Alta) << c.what;
        const auto s = eval(bars);
        EXPECT_EQ(s.has_value(), c.signals) << c.what;
        if (s && c.signals) {
            EXPECT_EQ(s->setup, Setup::TesteDoRompimento) << c.what;
        }
    }
}

TEST(BotTeste, SignalBarThatBrokeOutFromBelowIsARompimentoNotATeste) {
    // Breakout on the signal bar itself, opened under the level: no pull-back,
    // so the breakout rule takes it.
    const Teste t{.age = 0, .signal_open = 1310, .signal_low = 1305};
    const auto s = eval(t.early());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->setup, Setup::Rompimento);
    EXPECT_EQ(s->reference_bar, t.pivot());
}

TEST(BotTeste, FromTheSeventhBarOfTheDayOnlyTheBreakoutIsTried) {
    const Teste t;
    for (size_t today = 1; today <= 8; ++today) {
        const auto s = eval(timed(t.px(), AT_15H, today));
        EXPECT_EQ(s.has_value(), today <= 6) << today << " bars today";
    }
    // Bars without a time form one long session: past its sixth bar.
    auto untimed = timed(t.px());
    for (TapeCandle& b : untimed) b.has_time = false;
    EXPECT_EQ(eval(untimed), std::nullopt);
    // The breakout itself is still found late in the day.
    for (size_t today : {1u, 6u, 7u, 25u}) {
        const auto s = eval(timed(breakout_bars(), AT_15H, today));
        ASSERT_TRUE(s) << today;
        EXPECT_EQ(s->setup, Setup::Rompimento) << today;
    }
}

// ---------------------------------------------------------------------------
// Violinada, stops and the lunch hour

// Twenty flat bars (no trend) with a swing low of 950 at bar 8 (body bottom 990),
// a move to 1060 at bar 11, and a signal bar breaking to 940 and closing 1000
// with a long lower wick.
std::vector<Px> violinada_bars(Px signal = {995, 1005, 940, 1000}) {
    auto px = repeat({1000, 1010, 990, 1000}, 20);
    px[8] = {1000, 1005, 950, 990};
    px[11] = {1000, 1060, 995, 1050};
    px[19] = signal;
    return px;
}

TEST(BotViolinada, FalseBreakOfASwingLowInASidewaysMarket) {
    const Signal want{.reference_bar = 8,
                      .zone_low = 940,
                      .zone_high = 990,
                      .stop = 930,
                      .target = 1100,
                      .setup = Setup::Violinada,
                      .side = SignalSide::Buy};
    EXPECT_EQ(eval(timed(violinada_bars())), want);

    struct Case {
        const char* what;
        Px signal;
    } misses[] = {
        {"closed under the swing low", {995, 1005, 940, 945}},
        {"did not break the swing low", {995, 1005, 955, 1000}},
        {"lower wick far under half of the bar", {960, 1005, 940, 1000}},
        {"lower wick 30 of 65 points", {970, 1005, 940, 1000}},
    };
    for (const Case& c : misses) EXPECT_EQ(eval(timed(violinada_bars(c.signal))), std::nullopt) << c.what;

    // The swing low must be the lowest from five bars before it: a lower low
    // five bars earlier spoils it, six bars earlier does not.
    auto older_low = violinada_bars();
    older_low[3] = {1000, 1005, 945, 990};
    EXPECT_EQ(eval(timed(older_low)), std::nullopt);
    older_low[3] = {1000, 1010, 990, 1000};
    older_low[2] = {1000, 1005, 945, 990};
    EXPECT_EQ(eval(timed(older_low)), want);

    auto small_move = violinada_bars();
    small_move[11] = {1000, 1045, 995, 1035};  // 95 points away from the low, under the 100-point target
    EXPECT_EQ(eval(timed(small_move)), std::nullopt);
    EXPECT_TRUE(eval(timed(small_move), {.target_points = 50}));

    // A move of exactly the target is enough.
    auto exact_move = violinada_bars();
    exact_move[11] = {1000, 1050, 995, 1040};  // 1050 − 950 = 100
    EXPECT_EQ(eval(timed(exact_move)), want);
}

TEST(BotViolinada, RecentSwingLowWithASmallWickEndsTheSearch) {
    // An older swing low of 950 at bar 6 and a recent one of 960 at bar 13 (its
    // body bottom 985); both meet the swing, break and move rules.
    const auto bars = [](Px signal) {
        auto px = repeat({1000, 1010, 990, 1000}, 20);
        px[6] = {1000, 1005, 950, 990};
        px[13] = {995, 1005, 960, 985};
        px[15] = {1000, 1070, 995, 1060};
        px[19] = signal;
        return timed(px);
    };
    EXPECT_EQ(eval(bars({945, 1005, 940, 1000})), std::nullopt);
    const auto s = eval(bars({995, 1005, 940, 1000}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->reference_bar, 13u) << "the most recent swing low is the pivot";
    EXPECT_EQ(s->zone_high, 985);
}

TEST(BotViolinada, SidewaysMarketTakesTheBuyWhenBothSidesQualify) {
    // A doji from 880 to 1120 sweeps a swing low (940 at bar 8) and a swing
    // high (1060 at bar 10, body top 1010); each has seen a 100-point move away.
    auto px = repeat({1000, 1010, 990, 1000}, 20);
    px[8] = {1000, 1005, 940, 990};
    px[10] = {1000, 1060, 995, 1010};
    px[12] = {1000, 1005, 955, 990};
    px[19] = {1000, 1120, 880, 1000};
    const auto both = eval(timed(px));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->side, SignalSide::Buy);
    EXPECT_EQ(both->reference_bar, 8u);

    px[8] = {1000, 1010, 990, 1000};  // no swing low left: the sell remains
    const Signal sell{.reference_bar = 10,
                      .zone_low = 1010,
                      .zone_high = 1120,
                      .stop = 1130,
                      .target = 900,
                      .setup = Setup::Violinada,
                      .side = SignalSide::Sell};
    EXPECT_EQ(eval(timed(px)), sell);
}

TEST(BotStop, BehindTheWickAtMostTwiceTheTargetAway) {
    // Signal bar low 800: the stop behind the wick is 790.
    struct Case {
        const char* what;
        Px signal;
        BotSettings settings;
        std::optional<double> stop;  // nothing: no signal
        double target;
    };
    const Case cases[] = {
        {"close 205 above the stop", {990, 1000, 800, 995}, {}, std::nullopt, 0},
        {"close 200 above the stop", {995, 1000, 800, 990}, {}, 790, 1090},
        {"fixed 50", {990, 1000, 800, 995}, {.stop_mode = StopMode::Fixed50}, 945, 1095},
        {"fixed 100", {990, 1000, 800, 995}, {.stop_mode = StopMode::Fixed100}, 895, 1095},
        {"fixed 150", {990, 1000, 800, 995}, {.stop_mode = StopMode::Fixed150}, 845, 1095},
    };
    for (const Case& c : cases) {
        const auto s = eval(timed(violinada_bars(c.signal)), c.settings);
        ASSERT_EQ(s.has_value(), c.stop.has_value()) << c.what;
        if (!s) continue;
        EXPECT_EQ(s->stop, *c.stop) << c.what;
        EXPECT_EQ(s->target, c.target) << c.what;
    }
}

TEST(BotLunch, NoSignalBarFromNoonTo1259) {
    const int64_t day = DAY * 1440;
    struct Case {
        int64_t minute;
        bool signals;
    } cases[] = {
        {day + 11 * 60 + 55, true}, {day + 12 * 60, false},     {day + 12 * 60 + 5, false},
        {day + 12 * 60 + 59, false}, {day + 13 * 60, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(timed(breakout_bars(), c.minute)).has_value(), c.signals) << model::label_of_minute(c.minute).str();
        EXPECT_EQ(eval(timed(violinada_bars(), c.minute)).has_value(), c.signals) << model::label_of_minute(c.minute).str();
    }
}

TEST(BotRules, TooFewBarsForAPivotGiveNothing) {
    // Eleven bars hold no pivot with five bars on each side and five before
    // the signal; the twelfth makes bar 5 a candidate.
    auto px = repeat({1000, 1010, 990, 1000}, 12);
    px[5] = {1000, 1005, 950, 990};
    px[6] = {1000, 1060, 995, 1050};
    px[11] = {995, 1005, 940, 1000};
    EXPECT_TRUE(eval(timed(px)));
    px.erase(px.begin());
    EXPECT_EQ(eval(timed(px)), std::nullopt);
    EXPECT_EQ(eval({}), std::nullopt);
}

// ---------------------------------------------------------------------------
// The bars handed to the rules

TEST(BotBars, LastSixtySixBarsBuiltFromTheRevealedTicks) {
    std::vector<TapeCandle> candles;
    for (int i = 0; i < 100; ++i) {
        TapeCandle c;
        c.has_time = true;
        c.minute = AT_15H + i;
        c.label = model::label_of_minute(c.minute);
        c.open = 1000 + 5 * i;
        c.close = c.open + 5;
        c.high = c.close + 10;
        c.low = c.open - 10;
        candles.push_back(c);
    }
    const auto ticks = model::build_tick_path(candles, TICK);
    const auto spans = model::group_bars(candles, 1);

    const auto all = model::bars_for_rules(candles, ticks, spans, 99, ticks.size());
    ASSERT_EQ(all.size(), model::BOT_BARS);
    EXPECT_EQ(model::first_bar_for_rules(99), 34u);
    EXPECT_EQ(all.front().minute, candles[34].minute);
    EXPECT_EQ(all.back().close, candles[99].close);

    // Early in the tape fewer bars exist; a bar still forming is built from its revealed ticks.
    const auto early = model::bars_for_rules(candles, ticks, spans, 3, 12 * 3 + 2);
    ASSERT_EQ(early.size(), 4u);
    EXPECT_EQ(model::first_bar_for_rules(3), 0u);
    EXPECT_EQ(early.back().close, ticks[12 * 3 + 1]);

    EXPECT_TRUE(model::bars_for_rules(candles, ticks, spans, 3, 12 * 3).empty()) << "no tick of bar 3 revealed";
    EXPECT_TRUE(model::bars_for_rules(candles, ticks, spans, 100, ticks.size()).empty()) << "no such bar";
}

TEST(BotBars, ClosedBarAndLastBarOfTheDay) {
    // Five-minute bars: 17:55 (5 candles), 18:00..18:04 (5), then 09:03, 09:04 the next day.
    std::vector<TapeCandle> candles;
    const auto add = [&](int64_t minute, bool with_time = true) {
        TapeCandle c;
        c.has_time = with_time;
        c.minute = minute;
        candles.push_back(c);
    };
    const int64_t evening = DAY * 1440 + 17 * 60 + 55;
    for (int i = 0; i < 10; ++i) add(evening + i);
    add((DAY + 1) * 1440 + 9 * 60 + 3);
    add((DAY + 1) * 1440 + 9 * 60 + 4);
    const auto spans = model::group_bars(candles, 5);
    ASSERT_EQ(spans.size(), 3u);

    struct Case {
        uint64_t cursor;
        std::optional<size_t> closed;
    } cases[] = {{0, std::nullopt}, {1, std::nullopt}, {59, std::nullopt}, {60, 0},
                 {61, std::nullopt}, {120, 1}, {143, std::nullopt}, {144, 2}};
    for (const Case& c : cases) EXPECT_EQ(model::bar_closed_at(spans, c.cursor), c.closed) << c.cursor;

    EXPECT_FALSE(model::last_bar_of_day(candles, spans, 0));
    EXPECT_TRUE(model::last_bar_of_day(candles, spans, 1)) << "the next bar opens the next day";
    EXPECT_TRUE(model::last_bar_of_day(candles, spans, 2)) << "the tape's last bar";

    std::vector<TapeCandle> untimed(4);
    const auto one_minute = model::group_bars(untimed, 1);
    EXPECT_FALSE(model::last_bar_of_day(untimed, one_minute, 2));
    EXPECT_TRUE(model::last_bar_of_day(untimed, one_minute, 3));
}

TEST(BotRules, NamesShownAndSent) {
    EXPECT_EQ(model::setup_name(Setup::Violinada), "violinada");
    EXPECT_EQ(model::setup_name(Setup::Rompimento), "rompimento");
    EXPECT_EQ(model::setup_name(Setup::TesteDoRompimento), "teste do rompimento");
    EXPECT_EQ(model::side_name(SignalSide::Buy), "compra");
    EXPECT_EQ(model::side_name(SignalSide::Sell), "venda");
    EXPECT_EQ(model::trend_name(Trend::Alta), "alta");
    EXPECT_EQ(model::trend_name(Trend::Baixa), "baixa");
    EXPECT_EQ(model::trend_name(Trend::Lateral), "lateral");
}

}  // namespace
