#pragma once
// Small Replays for the bot's tests: one-minute candles built in the test,
// played at the one-minute time frame so that every candle is a bar.

#include <gtest/gtest.h>

#include <vector>

#include "app/replay/session.h"
#include "model/tape.h"

namespace bottest {

struct Bar {
    double o, h, l, c;
};

// Day 20522 is 10/03/2026; the session opens at 10:00.
inline constexpr int64_t DAY = 20522;
inline int64_t minute_at(int64_t day, int64_t minute_of_day) { return day * 1440 + minute_of_day; }

inline model::TapeCandle candle(int64_t minute, Bar b) {
    model::TapeCandle c;
    c.has_time = true;
    c.minute = minute;
    c.label = model::label_of_minute(minute);
    c.open = b.o, c.high = b.h, c.low = b.l, c.close = b.c;
    return c;
}

// Candles one minute apart from `first_minute`.
inline void add_bars(std::vector<model::TapeCandle>& out, int64_t first_minute, const std::vector<Bar>& bars) {
    for (size_t i = 0; i < bars.size(); ++i) out.push_back(candle(first_minute + int64_t(i), bars[i]));
}

// Thirteen bars whose last one is a buy violinada with target 100 and the stop
// behind the wick: pivot low 1000 at bar 5 (body bottom 1010), a move up to
// 1120, and a signal bar that dips to 990 and closes at 1020. Entry 1020,
// stop 980, target 1120, zone 990..1010.
inline std::vector<Bar> violinada_bars() {
    std::vector<Bar> b(5, Bar{1050, 1060, 1040, 1050});
    b.push_back({1020, 1025, 1000, 1010});  // 5: the swing low
    b.push_back({1010, 1060, 1005, 1055});
    b.push_back({1055, 1120, 1050, 1110});  // 7: 120 points above the low
    b.push_back({1100, 1110, 1060, 1070});
    b.push_back({1070, 1080, 1060, 1075});
    b.push_back({1075, 1080, 1050, 1060});
    b.push_back({1060, 1065, 1020, 1030});
    b.push_back({1010, 1025, 990, 1020});  // 12: breaks 1000, closes back above it
    return b;
}

// Quiet bars that neither signal nor reach 980 or 1120.
inline std::vector<Bar> quiet_bars(size_t n, double at = 1030) { return std::vector<Bar>(n, Bar{at, at + 5, at - 5, at}); }

// A Replay of the candles at the one-minute time frame, the cursor at the end of bar `bar`.
inline app::ReplayState replay_of(std::vector<model::TapeCandle> candles, size_t bar) {
    auto created = app::create_replay(model::Tape{"WINFUT", std::move(candles)}, {0, 0, 1000, 600}, std::nullopt);
    EXPECT_TRUE(created.has_value());
    app::ReplayState r = std::move(created->replay);
    EXPECT_EQ(app::set_timeframe(r, 0), "");
    r.cursor = r.bars[bar].end * model::TICKS_PER_CANDLE;
    r.book.settle(r.ticks, r.cursor, true);
    return r;
}

// One day: the violinada's thirteen bars, then `after` more bars.
inline std::vector<model::TapeCandle> violinada_day(const std::vector<Bar>& after, int64_t day = DAY) {
    std::vector<model::TapeCandle> out;
    std::vector<Bar> bars = violinada_bars();
    bars.insert(bars.end(), after.begin(), after.end());
    add_bars(out, minute_at(day, 600), bars);
    return out;
}

}  // namespace bottest
