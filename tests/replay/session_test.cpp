// The Replay's lifecycle on the carried tape: opening with thirty bars,
// playback at one tick per interval of the 16 ms timer, steps, days, restart,
// time frames, maximize, and every refusal leaving the state as it was.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/replay/session.h"
#include "model/tape.h"
#include "ui/calendar.h"

namespace {

using app::ReplayState;
using model::TICKS_PER_CANDLE;

// Loads the tape once into a function-local static, so every test shares one read-only Tape and
// pays the load cost only once.
const model::Tape& carried() {
    static const model::Tape tape = model::load_tape();
    return tape;
}

// The restore target: ReplayArea expects un-maximizing to put chart_rect back to exactly this
// rect.
const base::RectF AREA{100, 100, 900, 500};

// Opens a replay on the optional day and moves the ReplayState out of the creation result,
// dropping its message; most tests need only the state.
ReplayState open_on(std::optional<int64_t> day) {
    auto created = app::create_replay(carried(), AREA, day);
    EXPECT_TRUE(created);
    return std::move(created->replay);
}

int64_t day(int y, int m, int d) { return ui::day_from_date(y, m, d); }

// The cursor counts revealed ticks, so a bar is complete when the cursor reaches its end candle
// index times the ticks per candle.
uint64_t end_of(const ReplayState& r, size_t bar) { return r.bars[bar].end * TICKS_PER_CANDLE; }

// Without a day the replay opens with bars 0..29 complete and shows 60 five-minute slots from bar
// 0, following the current bar.
TEST(ReplayOpen, ThirtyBarsThenTheChosenDay) {
    auto created = app::create_replay(carried(), AREA, std::nullopt);
    ASSERT_TRUE(created);
    const ReplayState& r = created->replay;
    EXPECT_EQ(created->message, "Replay: Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play");
    EXPECT_EQ(r.timeframe, 5);
    EXPECT_EQ(r.base_timeframe, 1);
    EXPECT_EQ(r.tick_size, 5);
    EXPECT_EQ(r.point_value, 0.2);
    EXPECT_EQ(r.cursor, end_of(r, 29));
    EXPECT_EQ(app::replay_current_bar(r), 29u);
    EXPECT_EQ(r.visible_count, 60u);
    EXPECT_EQ(r.first_visible, 0u);
    EXPECT_TRUE(r.following);
    EXPECT_LT(r.price_min, r.price_max);
    EXPECT_FALSE(app::playing(r));

    auto on_day = app::create_replay(carried(), AREA, day(2026, 6, 10));
    ASSERT_TRUE(on_day);
    EXPECT_EQ(on_day->message, "Replay em 10/06/2026: Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play");
    const ReplayState& d = on_day->replay;
    size_t bar = app::replay_current_bar(d);
    EXPECT_EQ(d.cursor, d.bars[bar].first * TICKS_PER_CANDLE + 1);  // only the opening tick
    EXPECT_EQ(app::replay_current_day(d), day(2026, 6, 10));
    // Thirty bars end on the current one, for example current bar 300 gives first_visible 271 and
    // shows bars 271..300.
    EXPECT_EQ(d.first_visible, bar + 1 - 30);

    // A day without a session opens on the first thirty bars, without naming a day.
    auto sunday = app::create_replay(carried(), AREA, day(2026, 6, 7));
    ASSERT_TRUE(sunday);
    EXPECT_EQ(sunday->message, "Replay: Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play");
    EXPECT_EQ(sunday->replay.cursor, end_of(sunday->replay, 29));

    // A tape with no candles has nothing to replay, so creation gives an empty result.
    EXPECT_FALSE(app::create_replay(model::Tape{"WINFUT", {}}, AREA, std::nullopt));
}

TEST(ReplayOpen, AreaSmallerThan160ScaledIsRefused) {
    struct Case {
        base::RectF area;
        float scale;
        bool small;
    };
    const Case cases[] = {
        {{0, 0, 159, 400}, 1, true},  {{0, 0, 160, 160}, 1, false}, {{0, 0, 400, 159.5f}, 1, true},
        {{0, 0, 239, 300}, 1.5f, true}, {{0, 0, 240, 240}, 1.5f, false},
    };
    // Each side is compared against 160 times the scale: at 1.5 the limit is 240, so 239 wide is
    // refused and a 240 square passes; 159.5 high is under 160 at scale 1.
    for (const auto& c : cases) EXPECT_EQ(app::area_too_small(c.area, c.scale), c.small) << c.area.width;
}

// Drives the 16 ms timer from `start` until the cursor reaches `target`; the
// fake time that took.
base::Duration play_until(ReplayState& r, uint64_t target, uint8_t speed, base::Instant start) {
    // Playback starts at `start`; each loop pass then fires the timer 16 ms later in fake time.
    app::play_pause(r, start);
    base::Instant now = start;
    while (r.cursor < target) {
        now = now + base::Duration::from_ms(16);
        app::playback_tick(r, now, speed);
        // The 600 s cap ends the loop if the cursor stalls, so a broken playback fails the
        // expectations instead of hanging the test.
        if (now - start > base::Duration::from_seconds(600)) break;
    }
    return now - start;
}

// A tick is revealed only at the first 16 ms event at or past its interval, and the leftover is
// not carried forward.
TEST(ReplayPlayback, OneTickPerIntervalWithoutCatchUp) {
    struct Case {
        uint8_t speed;
        int64_t ms;  // 60 ticks of the 16 ms timer
    };
    // Per tick: speed 3 takes 256 ms (16 events), speed 1 takes 512 ms (32 events), speed 2 takes
    // 336 ms (21 events), speed 0 takes 1008 ms (63 events); speed 9 takes as long as speed 3.
    const Case cases[] = {{3, 15'360}, {0, 60'480}, {1, 30'720}, {2, 20'160}, {9, 15'360}};
    for (const auto& c : cases) {
        ReplayState r = open_on(std::nullopt);
        uint64_t target = end_of(r, 30);  // the next 5-minute bar, 60 ticks
        EXPECT_EQ(play_until(r, target, c.speed, {1'000'000'000}).ms(), c.ms) << int(c.speed);
        EXPECT_EQ(r.cursor, target);
    }

    // A slow frame is not caught up: one tick, however long the gap.
    ReplayState r = open_on(std::nullopt);
    uint64_t before = r.cursor;
    app::play_pause(r, {0});
    // Five seconds after play, one event still reveals a single tick; the next event 100 ms later
    // is too early for another.
    auto tick = app::playback_tick(r, {5'000'000'000}, 3);
    EXPECT_TRUE(tick.advanced);
    EXPECT_EQ(r.cursor, before + 1);
    EXPECT_FALSE(app::playback_tick(r, {5'100'000'000}, 3).advanced);
    // Paused: the timer does nothing.
    app::play_pause(r, {6'000'000'000});
    // After the second play_pause call, the timer no longer advances even three seconds later.
    EXPECT_FALSE(app::playback_tick(r, {9'000'000'000}, 3).advanced);
}

TEST(ReplayPlayback, SpeedChangeKeepsTheClock) {
    ReplayState r = open_on(std::nullopt);
    uint64_t before = r.cursor;
    app::play_pause(r, {0});
    // Whether a tick is due is measured from play_clock, started at 0, using the speed passed with
    // each event; at 304 ms the faster speed makes it due.
    EXPECT_FALSE(app::playback_tick(r, {288'000'000}, 0).advanced);  // 5×: 1 s per tick
    EXPECT_TRUE(app::playback_tick(r, {304'000'000}, 3).advanced);   // 20× at the next timer event
    EXPECT_EQ(r.cursor, before + 1);
    // The clock restarts at the event that advanced, not at the moment the interval ran out.
    EXPECT_EQ(r.play_clock, base::Instant{304'000'000});
}

TEST(ReplayPlayback, EndOfDataPauses) {
    ReplayState r = open_on(day(2026, 11, 18));
    // The last tick is still unrevealed; the first event reveals it, leaving cursor equal to
    // ticks.size(), and the next event finds nothing left and pauses.
    r.cursor = r.ticks.size() - 1;
    app::play_pause(r, {0});
    EXPECT_TRUE(app::playback_tick(r, {300'000'000}, 3).advanced);
    auto end = app::playback_tick(r, {600'000'000}, 3);
    EXPECT_FALSE(end.advanced);
    EXPECT_TRUE(end.paused);
    EXPECT_EQ(end.message, "Fim do arquivo");
    EXPECT_FALSE(app::playing(r));
    EXPECT_EQ(r.cursor, r.ticks.size());

    app::play_pause(r, {700'000'000});
    // At the end of data a step forward is refused with the same message, and the replay stays
    // paused.
    EXPECT_EQ(app::step_forward(r), "Fim do arquivo");
    EXPECT_FALSE(app::playing(r));
    EXPECT_EQ(r.cursor, r.ticks.size());
}

TEST(ReplaySteps, ForwardCompletesTheBarAndBackGoesToThePreviousComplete) {
    ReplayState r = open_on(std::nullopt);
    // From a forming bar, a step forward completes that bar; from a complete bar it completes the
    // next one.
    r.cursor = end_of(r, 29) + 7;  // bar 30 forming
    app::step_forward(r);
    EXPECT_EQ(r.cursor, end_of(r, 30));
    app::step_forward(r);
    EXPECT_EQ(r.cursor, end_of(r, 31));

    // Stepping back from a forming bar lands on the previous complete bar, then one bar further
    // each time.
    r.cursor = end_of(r, 40) + 5;  // bar 41 forming
    app::step_back(r);
    EXPECT_EQ(r.cursor, end_of(r, 40));
    app::step_back(r);
    EXPECT_EQ(r.cursor, end_of(r, 39));

    // The first bar of the data: nothing moves.
    r.cursor = 7;
    // Cursor 7 lies inside bar 0, which has no earlier complete bar, so step_back returns an empty
    // message and leaves the cursor and view untouched.
    ReplayState copy_view = r;
    EXPECT_EQ(app::step_back(r), "");
    EXPECT_EQ(r.cursor, 7u);
    EXPECT_EQ(r.first_visible, copy_view.first_visible);
}

TEST(ReplaySteps, StepBackUndoesOrdersAfterTheNewCursor) {
    ReplayState r = open_on(std::nullopt);
    using model::orders::Order;
    using model::orders::OrderKind;
    using model::orders::Side;
    // The second order is placed at a later cursor than the first, so stepping back removes it and
    // the position falls back from 3 to 1.
    r.book.place(r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = Side::Buy, .quantity = 1});
    app::step_forward(r);
    r.book.place(r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = Side::Buy, .quantity = 2});
    EXPECT_EQ(r.book.position().quantity, 3u);
    app::step_back(r);
    EXPECT_EQ(r.book.orders().size(), 1u);
    EXPECT_EQ(r.book.position().quantity, 1u);
}

TEST(ReplayDays, NextPreviousRestartAndTheirRefusals) {
    ReplayState r = open_on(day(2026, 6, 10));
    r.cursor += 50;
    // next_day lands with the next session's first bar complete, numbered 1 within its day.
    EXPECT_EQ(app::next_day(r), "Abertura de 11/06/2026");
    size_t bar = app::replay_current_bar(r);
    EXPECT_EQ(r.cursor, end_of(r, bar));  // its first bar complete
    EXPECT_EQ(app::bar_number_in_day(r.candles, r.bars, bar), 1u);
    EXPECT_EQ(app::previous_day(r), "Abertura de 10/06/2026");
    EXPECT_EQ(app::previous_day(r), "Abertura de 09/06/2026");
    r.cursor += 200;
    app::play_pause(r, {0});
    // restart_day also pauses, and puts the cursor on the opening tick of the day's first bar.
    EXPECT_EQ(app::restart_day(r), "Dia 09/06/2026 recomeçado");
    EXPECT_FALSE(app::playing(r));
    EXPECT_EQ(r.cursor, r.bars[app::replay_current_bar(r)].first * TICKS_PER_CANDLE + 1);
    EXPECT_EQ(app::replay_current_day(r), day(2026, 6, 9));

    ReplayState last = open_on(day(2026, 11, 18));
    uint64_t cursor = last.cursor;
    // At the last and first sessions of the tape the jump is refused with a message and the cursor
    // stays.
    EXPECT_EQ(app::next_day(last), "Não há próximo dia no arquivo");
    EXPECT_EQ(last.cursor, cursor);
    ReplayState first = open_on(day(2026, 3, 5));
    cursor = first.cursor;
    EXPECT_EQ(app::previous_day(first), "Não há dia anterior no arquivo");
    EXPECT_EQ(first.cursor, cursor);
}

TEST(ReplayDays, NextDayAndRestartSettleTheBook) {
    using model::orders::Order;
    using model::orders::OrderKind;
    using model::orders::Side;
    // A long with its stop at the lowest tick the jump to the next day passes over: the
    // book must close it there, not show it still open on the new day.
    ReplayState r = open_on(day(2026, 6, 10));
    r.cursor += 50;
    // A copy finds where next_day will land without moving r; the lowest tick passed over sets the
    // stop price.
    ReplayState probe = r;
    app::next_day(probe);
    const uint64_t skipped_to = probe.cursor;
    const double low = *std::min_element(r.ticks.begin() + int64_t(r.cursor), r.ticks.begin() + int64_t(skipped_to));
    ASSERT_LT(low, app::current_price(r));
    r.book.place(r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = Side::Buy, .quantity = 1});
    r.book.place(r.ticks, r.cursor, Order{.kind = OrderKind::Stop, .price = low});
    EXPECT_EQ(app::next_day(r), "Abertura de 11/06/2026");
    EXPECT_EQ(r.book.cursor(), r.cursor);
    EXPECT_FALSE(r.book.position().is_open());
    ASSERT_EQ(r.book.closed_trades().size(), 1u);
    EXPECT_EQ(r.book.closed_trades()[0].reason, model::orders::ExitReason::Stop);
    // The stop fills at a tick inside the skipped stretch, before the landing cursor.
    EXPECT_LT(r.book.closed_trades()[0].tick, skipped_to);

    // Restarting the day forgets the orders from its new cursor on: the position is what
    // the log up to it makes.
    ReplayState d = open_on(day(2026, 6, 10));
    d.cursor = d.bars[app::replay_current_bar(d)].first * TICKS_PER_CANDLE + 1;
    const uint64_t start = d.cursor;
    d.book.place(d.ticks, d.cursor, Order{.kind = OrderKind::Market, .side = Side::Buy, .quantity = 1});
    d.cursor += 200;
    d.book.place(d.ticks, d.cursor, Order{.kind = OrderKind::Market, .side = Side::Sell, .quantity = 3});
    const std::vector<Order> log = d.book.orders();
    d.cursor += 40;
    EXPECT_EQ(app::restart_day(d), "Dia 10/06/2026 recomeçado");
    ASSERT_EQ(d.cursor, start);
    EXPECT_EQ(d.book.orders().size(), 1u);
    // The restarted book must match one rebuilt from the full log up to the start tick, so only
    // the first order survives.
    EXPECT_EQ(d.book.state(), model::orders::TradeBook::from_log(log, d.ticks, start).state());
    EXPECT_EQ(d.book.position().quantity, 1u);
}

TEST(ReplayDays, ChoosingAnEarlierDayDropsLaterOrders) {
    using model::orders::Order;
    using model::orders::OrderKind;
    using model::orders::Side;
    ReplayState r = open_on(day(2026, 6, 10));
    r.cursor += 30;
    r.book.place(r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = Side::Sell, .quantity = 1});
    EXPECT_EQ(app::choose_day(r, day(2026, 6, 12)), "Abertura de 12/06/2026");
    // choose_day on a later day keeps the orders; a day without a session is refused and the
    // current day is left as it was.
    EXPECT_EQ(r.book.orders().size(), 1u);  // a later day keeps them
    EXPECT_EQ(app::choose_day(r, day(2026, 6, 13)), "Sem pregão neste dia");  // a Saturday
    EXPECT_EQ(app::replay_current_day(r), day(2026, 6, 12));
    EXPECT_EQ(app::choose_day(r, day(2026, 6, 1)), "Abertura de 01/06/2026");
    // Moving to an earlier day drops orders placed after its opening tick.
    EXPECT_TRUE(r.book.orders().empty());
    EXPECT_EQ(r.cursor, r.bars[app::replay_current_bar(r)].first * TICKS_PER_CANDLE + 1);
}

TEST(ReplayTimeframe, RebuildsBarsWithoutMovingTheCursor) {
    ReplayState r = open_on(day(2026, 6, 10));
    r.cursor += 12 * 40;
    uint64_t cursor = r.cursor;
    // The minute of the last revealed candle, (cursor - 1) / TICKS_PER_CANDLE, must fall inside
    // the rebuilt current bar.
    int64_t minute = r.candles[(cursor - 1) / TICKS_PER_CANDLE].minute;
    // set_timeframe takes a table index: 2 gives 15 minutes, and an index past the table gives 60.
    EXPECT_EQ(app::set_timeframe(r, 2), "");
    EXPECT_EQ(r.timeframe, 15);
    EXPECT_EQ(r.cursor, cursor);
    size_t bar = app::replay_current_bar(r);
    EXPECT_LE(r.candles[r.bars[bar].first].minute, minute);
    EXPECT_GT(r.candles[r.bars[bar].end - 1].minute + 1, minute);
    // After the rebuild the view again shows thirty bars ending on the current one.
    EXPECT_EQ(r.first_visible, bar - 29);
    EXPECT_EQ(app::header_text(r),
              "WINFUT  ·  15 min  ·  " + std::to_string(bar + 1) + "/" + std::to_string(r.bars.size()));
    EXPECT_EQ(app::set_timeframe(r, 7), "");  // above the table: 60 minutes
    EXPECT_EQ(r.timeframe, 60);

    // A tape spaced 5 minutes refuses 1 minute and takes 15.
    model::Tape coarse{"WINFUT", {}};
    // Every fifth carried candle, with minutes respaced five apart, makes a tape whose base
    // spacing is five minutes.
    for (size_t i = 0; i < 2000; i += 5) coarse.candles.push_back(carried().candles[i]);
    for (size_t i = 0; i < coarse.candles.size(); ++i) {
        coarse.candles[i].minute = carried().candles[0].minute + int64_t(i) * 5;
    }
    auto created = app::create_replay(coarse, AREA, std::nullopt);
    ASSERT_TRUE(created);
    ReplayState& c = created->replay;
    EXPECT_EQ(c.timeframe, 5);
    // A time frame finer than the data's spacing is refused with a message and the old one is
    // kept.
    EXPECT_EQ(app::set_timeframe(c, 0), "Os dados são de 5 min: não dá para um tempo menor");
    EXPECT_EQ(c.timeframe, 5);
    EXPECT_EQ(app::set_timeframe(c, 2), "");
    EXPECT_EQ(c.timeframe, 15);
}

TEST(ReplayArea, MaximizeRestoreAndMove) {
    ReplayState r = open_on(std::nullopt);
    const base::RectF work{0, 0, 1920, 1040};
    app::toggle_maximize(r, work);
    EXPECT_TRUE(r.maximized);
    EXPECT_EQ(r.chart_rect, work);
    app::toggle_maximize(r, work);
    EXPECT_FALSE(r.maximized);
    EXPECT_EQ(r.chart_rect, AREA);
    app::toggle_maximize(r, work);
    r.ticket_moved = true;
    // Moving the area while maximized clears both maximized and ticket_moved and takes the new
    // rect as given.
    app::move_chart_area(r, {10, 20, 300, 300});
    EXPECT_FALSE(r.maximized);
    EXPECT_FALSE(r.ticket_moved);
    EXPECT_EQ(r.chart_rect, (base::RectF{10, 20, 300, 300}));
}

}  // namespace
