// Executions, exits, the order log against the tick path, and the ticket's
// checks and reports.

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/money_format.h"
#include "model/orders.h"
#include "model/tape.h"

namespace model::orders {
namespace {

// Designated initializers leave every other Order field at its default, including tick, so an
// order built here and passed to from_log is stamped on tick 0.
Order market(Side side, uint32_t quantity) { return {.kind = OrderKind::Market, .side = side, .quantity = quantity}; }
Order buy(uint32_t quantity) { return market(Side::Buy, quantity); }
Order sell(uint32_t quantity) { return market(Side::Sell, quantity); }
// Flatten and reverse carry no side or quantity; the book takes both from the open position, as
// the reverse test below shows (a long of 3 sells 6).
Order flatten() { return {.kind = OrderKind::Flatten}; }
Order reverse() { return {.kind = OrderKind::Reverse}; }
// Level orders carry only a price; which side they guard comes from the position they are applied
// to.
Order stop_at(double price) { return {.kind = OrderKind::Stop, .price = price}; }
Order target_at(double price) { return {.kind = OrderKind::Target, .price = price}; }

// Positional aggregate initialization, so the arguments must follow Position's member order:
// quantity, side, average, stop, target.
Position open_position(Side side, uint32_t quantity, double average, std::optional<double> stop = {},
                       std::optional<double> target = {}) {
    return {quantity, side, average, stop, target};
}

// The tick path of candles given as {open, high, low, close}.
std::vector<double> path_of(std::initializer_list<std::array<double, 4>> ohlc, double tick) {
    // Each array becomes one candle; build_tick_path then expands the candles into the tick prices
    // that place, settle and from_log walk through.
    std::vector<TapeCandle> candles;
    for (const auto& c : ohlc) {
        TapeCandle k;
        k.open = c[0];
        k.high = c[1];
        k.low = c[2];
        k.close = c[3];
        candles.push_back(k);
    }
    return build_tick_path(candles, tick);
}

// With these units, 200 points on one contract is 200 × 0.2 = R$ 40,00, and prices print with no
// decimals.
const QuoteUnits WIN{.point_value = 0.2, .tick_size = 5, .price_decimals = 0};

// ---------------------------------------------------------------------------
// Exits inside one candle

TEST(Exits, TheTickPathDecidesWhichLevelACandleReachesFirst) {
    struct Case {
        const char* what;
        std::array<double, 4> candle;
        ExitReason reason;
    };
    const Case cases[] = {
        // open -> low -> high -> close: the low comes first
        {"rising 100 -> 94 -> 112 -> 111", {100, 112, 94, 111}, ExitReason::Stop},
        // open -> high -> low -> close: the high comes first
        {"falling 100 -> 112 -> 94 -> 96", {100, 112, 94, 96}, ExitReason::Target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flat first candle makes the entry at cursor 12 fill at 100. The tests below treat
        // tick 12 as the first tick of the second candle (an open at 115 on tick 12 fills a target
        // there), so the second candle is the only one that can move the price.
        const std::vector<double> ticks = path_of({{100, 100, 100, 100}, c.candle}, 1);
        TradeBook book;
        book.place(ticks, 12, buy(1));
        book.place(ticks, 12, stop_at(95));
        book.place(ticks, 12, target_at(110));
        // Settling to cursor 24 plays every tick of the second candle, so whichever level its path
        // reaches first closes the trade.
        book.settle(ticks, 24, false);

        // Both levels lie inside the candle, so only the order of its ticks can decide.
        size_t first_low = 12, first_high = 12;
        while (ticks[first_low] > 95) ++first_low;
        while (ticks[first_high] < 110) ++first_high;
        // Both scans start at tick 12 and stop on the first tick at or beyond the level, which is
        // where the book must report the exit.
        const size_t exit_tick = c.reason == ExitReason::Stop ? first_low : first_high;

        ASSERT_EQ(book.closed_trades().size(), 1u);
        const ClosedTrade& t = book.closed_trades()[0];
        EXPECT_EQ(t.reason, c.reason);
        EXPECT_EQ(t.tick, exit_tick);
        // The stop at the tick's price, the target at its own level.
        EXPECT_EQ(t.exit_price, c.reason == ExitReason::Stop ? ticks[exit_tick] : 110);
        EXPECT_EQ(t.entry_price, 100);
        EXPECT_FALSE(book.position().is_open());
    }
}

TEST(Exits, TargetsFillBetterThanTheirLevel) {
    // A target is a resting limit order: passed between two ticks of one candle it fills
    // at its level, not at the next tick's better price. Only a candle that opens beyond
    // it (a gap) fills it at that price. A stop is a market order once touched and keeps
    // the tick's price.
    struct Case {
        const char* what;
        Side side;
        std::vector<double> ticks;  // the entry on tick 0, both levels placed with it
        double stop, target;
        uint64_t exit_tick;
        double exit_price;
        ExitReason reason;
    };
    // Builds 24 ticks at 100 that switch to price from tick at onward; at 5 lands inside the first
    // candle, at 12 on the open of the next one.
    auto flat_then = [](uint64_t at, double price) {
        std::vector<double> t(24, 100);
        for (uint64_t i = at; i < t.size(); ++i) t[i] = price;
        return t;
    };
    const Case cases[] = {
        {"long target passed inside a candle", Side::Buy, flat_then(5, 115), 90, 110, 5, 110, ExitReason::Target},
        {"short target passed inside a candle", Side::Sell, flat_then(5, 85), 110, 90, 5, 90, ExitReason::Target},
        {"long target, a candle opens beyond it", Side::Buy, flat_then(12, 115), 90, 110, 12, 115, ExitReason::Target},
        {"short target, a candle opens beyond it", Side::Sell, flat_then(12, 85), 110, 90, 12, 85, ExitReason::Target},
        {"long target touched exactly", Side::Buy, flat_then(7, 110), 90, 110, 7, 110, ExitReason::Target},
        {"long stop passed inside a candle", Side::Buy, flat_then(5, 85), 90, 110, 5, 85, ExitReason::Stop},
        {"short stop passed inside a candle", Side::Sell, flat_then(5, 115), 110, 90, 5, 115, ExitReason::Stop},
        {"long target the price already stood beyond", Side::Buy, flat_then(0, 100), 90, 95, 1, 100,
         ExitReason::Target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TradeBook book =
            TradeBook::from_log({market(c.side, 2), stop_at(c.stop), target_at(c.target)}, c.ticks, c.ticks.size());
        ASSERT_EQ(book.closed_trades().size(), 1u);
        const ClosedTrade& t = book.closed_trades()[0];
        EXPECT_EQ(t.tick, c.exit_tick);
        EXPECT_EQ(t.exit_price, c.exit_price);
        EXPECT_EQ(t.reason, c.reason);
        // The chart marker takes the last fill's price, which must match the trade's exit price,
        // not the level or the tick.
        EXPECT_EQ(book.fills().back().price, c.exit_price) << "the marker sits where the trade left";
    }
}

TEST(Exits, StopWinsAndEachLevelActsOnItsSide) {
    struct Case {
        const char* what;
        Position position;
        double price;
        std::optional<ExitReason> exit;
    };
    const Case cases[] = {
        {"long at its stop", open_position(Side::Buy, 1, 100, 95, 110), 95, ExitReason::Stop},
        {"long below its stop", open_position(Side::Buy, 1, 100, 95, 110), 90, ExitReason::Stop},
        {"long at its target", open_position(Side::Buy, 1, 100, 95, 110), 110, ExitReason::Target},
        {"long between its levels", open_position(Side::Buy, 1, 100, 95, 110), 105, std::nullopt},
        {"long with a target only", open_position(Side::Buy, 1, 100, {}, 110), 50, std::nullopt},
        {"long with a stop only", open_position(Side::Buy, 1, 100, 95, {}), 500, std::nullopt},
        {"short at its stop", open_position(Side::Sell, 1, 100, 110, 95), 110, ExitReason::Stop},
        {"short at its target", open_position(Side::Sell, 1, 100, 110, 95), 95, ExitReason::Target},
        {"short with a target only", open_position(Side::Sell, 1, 100, {}, 95), 94, ExitReason::Target},
        {"short with a target only, above", open_position(Side::Sell, 1, 100, {}, 95), 150, std::nullopt},
        {"both levels touched: the stop", open_position(Side::Buy, 1, 100, 105, 95), 100, ExitReason::Stop},
        {"flat", Position{}, 100, std::nullopt},
    };
    // exit_at tests the stop before the target: in the both-touched case, a long stop at 105 and a
    // target at 95 are both met at 100, and the stop is reported. A level only acts on its own
    // side, so a long with only a target at 110 does not exit at 50.
    for (const Case& c : cases) EXPECT_EQ(exit_at(c.position, c.price), c.exit) << c.what;
}

TEST(Exits, ALevelTouchedExactlyOnceIsFoundWhereverItLies) {
    // A single tick at exactly one level, at every distance from the entry:
    // long stretches of untouched ticks are scanned in blocks, the rest one
    // by one, and both must see a touch at the level itself.
    struct Case {
        const char* what;
        Side side;
        double level_price;
        ExitReason reason;
    };
    const Case cases[] = {
        {"long stop", Side::Buy, 95, ExitReason::Stop},
        {"long target", Side::Buy, 110, ExitReason::Target},
        {"short stop", Side::Sell, 110, ExitReason::Stop},
        {"short target", Side::Sell, 95, ExitReason::Target},
    };
    for (const Case& c : cases) {
        for (size_t at = 1; at < 40; ++at) {
            SCOPED_TRACE(std::string(c.what) + " at tick " + std::to_string(at));
            // 41 ticks at 100 with exactly one tick at the level; at runs from 1 to 39, so the
            // touch moves across every offset from the entry on tick 0.
            std::vector<double> ticks(41, 100);
            ticks[at] = c.level_price;
            std::vector<Order> log{market(c.side, 1), c.side == Side::Buy ? stop_at(95) : stop_at(110),
                                   c.side == Side::Buy ? target_at(110) : target_at(95)};
            // The exit must land on tick at and nowhere else, since every other tick sits at 100,
            // strictly between the two levels.
            const TradeBook book = TradeBook::from_log(log, ticks, ticks.size());
            ASSERT_EQ(book.closed_trades().size(), 1u);
            EXPECT_EQ(book.closed_trades()[0].tick, at);
            EXPECT_EQ(book.closed_trades()[0].reason, c.reason);
        }
    }
}

TEST(Exits, AStopPlacedOnTheCurrentTickIsFirstTestedOnTheNext) {
    struct Case {
        const char* what;
        double next_price;
        bool exits;
    };
    // The current tick already stands at the level when the stop is placed.
    const Case cases[] = {{"next tick at the level", 95, true}, {"next tick back up", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cursor of n means n ticks have been played, and an order is stamped on tick n − 1. So
        // the buy is on tick 0, and the stop on tick 2, where the price already stands at 95.
        const std::vector<double> ticks{100, 100, 95, c.next_price, 100};
        TradeBook book;
        book.place(ticks, 1, buy(1));
        book.place(ticks, 3, stop_at(95));
        EXPECT_TRUE(book.position().is_open());
        EXPECT_TRUE(book.closed_trades().empty());
        // Settling to 4 plays tick 3 only: at 95 the stop exits there, and at 100 the position
        // stays open.
        book.settle(ticks, 4, false);
        EXPECT_EQ(book.position().is_open(), !c.exits);
        if (c.exits) {
            ASSERT_EQ(book.closed_trades().size(), 1u);
            EXPECT_EQ(book.closed_trades()[0].tick, 3u);
            EXPECT_EQ(book.closed_trades()[0].reason, ExitReason::Stop);
        }
    }
}

TEST(Exits, AnExitComesBeforeTheOrdersOfItsTick) {
    // The stop is touched on the tick where a buy is stamped: the old position
    // leaves at the stop, then the buy opens a new one. Both ways of getting
    // there, placing as the cursor moves and one run of the whole log, agree.
    const std::vector<double> ticks{100, 100, 90, 100};
    TradeBook placed;
    placed.place(ticks, 1, buy(2));
    placed.place(ticks, 1, stop_at(95));
    // Tick 2 at 90 touches the stop at 95, and the long of 2 closes at the tick's price, 90.
    placed.settle(ticks, 3, false);
    // Cursor 3 stamps this buy on tick 2, the same tick as the stop exit, so the exit is applied
    // first and the buy opens a fresh long of 1 at 90.
    placed.place(ticks, 3, buy(1));

    // Replays the recorded log up to cursor 3, so it sees the same orders stamped on ticks 0 and 2
    // and must reach the same state.
    const TradeBook run = TradeBook::from_log(placed.orders(), ticks, 3);
    for (const TradeBook* book : std::array<const TradeBook*, 2>{&placed, &run}) {
        ASSERT_EQ(book->closed_trades().size(), 1u);
        // ClosedTrade fields in order: entry price, exit price, tick, quantity, reason, side.
        EXPECT_EQ(book->closed_trades()[0], (ClosedTrade{100, 90, 2, 2, ExitReason::Stop, Side::Buy}));
        EXPECT_EQ(book->position(), open_position(Side::Buy, 1, 90));
    }
}

TEST(Settle, AWholeLogRunsInTickOrderAndLeavesOutTheFuture) {
    const std::vector<double> ticks{100, 102, 104, 106, 108};
    Order late = sell(1);
    late.tick = 3;
    Order early = buy(2);
    early.tick = 1;
    Order future = buy(5);
    future.tick = 4;
    // from_log sorts by tick and leaves out orders stamped on or after the cursor: future sits on
    // tick 4 with a cursor of 4, so it never runs and is not kept in orders().
    const TradeBook book = TradeBook::from_log({late, future, early}, ticks, 4);
    EXPECT_EQ(book.orders(), (std::vector<Order>{early, late}));
    ASSERT_EQ(book.closed_trades().size(), 1u);
    // The sell of 1 on tick 3 at 106 closes one of the two contracts bought at 102, leaving a long
    // of 1 at 102.
    EXPECT_EQ(book.closed_trades()[0], (ClosedTrade{102, 106, 3, 1, ExitReason::Order, Side::Buy}));
    EXPECT_EQ(book.position(), open_position(Side::Buy, 1, 102));
}

// ---------------------------------------------------------------------------
// Executions

TEST(Execution, AddingAveragesAndAPartialCloseKeepsSideAverageAndLevels) {
    TradeState s;
    // execute takes the state, side, quantity, price, tick and reason of one fill.
    execute(s, Side::Buy, 1, 100, 0, ExitReason::Order);
    s.position.stop = 90;
    s.position.target = 120;
    execute(s, Side::Buy, 3, 104, 1, ExitReason::Order);
    // Adding averages by quantity: (1 × 100 + 3 × 104) / 4 = 103. The levels set on the first
    // contract stay.
    EXPECT_EQ(s.position, open_position(Side::Buy, 4, 103, 90, 120));

    execute(s, Side::Sell, 1, 110, 2, ExitReason::Order);
    EXPECT_EQ(s.position, open_position(Side::Buy, 3, 103, 90, 120));
    ASSERT_EQ(s.closed_trades.size(), 1u);
    EXPECT_EQ(s.closed_trades[0], (ClosedTrade{103, 110, 2, 1, ExitReason::Order, Side::Buy}));
    // trade_points multiplies the price move by the closed quantity: (110 − 103) × 1 = 7; the
    // later close gives (100 − 103) × 3 = −9.
    EXPECT_EQ(trade_points(s.closed_trades[0]), 7);

    execute(s, Side::Sell, 3, 100, 3, ExitReason::Order);
    EXPECT_EQ(s.position, Position{});  // flat leaves no stale average or levels behind
    EXPECT_EQ(trade_points(s.closed_trades[1]), -9);
    EXPECT_EQ(s.fills.size(), 4u);
    // Fill holds tick, price and side; every execution adds one, so four executions give four
    // fills.
    EXPECT_EQ(s.fills[2], (Fill{2, 110, Side::Sell}));
}

TEST(Execution, BuyTwoThenSellThreeClosesTwoAndOpensAShortOfOneWithoutLevels) {
    const std::vector<double> ticks{100, 100, 104, 104};
    TradeBook book;
    book.place(ticks, 1, buy(2));
    book.place(ticks, 1, stop_at(90));
    book.place(ticks, 1, target_at(120));
    // Cursor 3 fills at ticks[2] = 104. The sell closes both long contracts for +4 each and opens
    // a short of 1 at 104; the old stop and target are not carried over to the new side.
    book.place(ticks, 3, sell(3));
    ASSERT_EQ(book.closed_trades().size(), 1u);
    EXPECT_EQ(book.closed_trades()[0], (ClosedTrade{100, 104, 2, 2, ExitReason::Order, Side::Buy}));
    EXPECT_EQ(book.position(), open_position(Side::Sell, 1, 104));
    EXPECT_EQ(book.fills().back(), (Fill{2, 104, Side::Sell}));
}

TEST(Execution, ReverseOfALongOfThreeSellsSix) {
    const std::vector<double> ticks{100, 100, 96, 96};
    TradeBook book;
    book.place(ticks, 1, buy(3));
    book.place(ticks, 1, stop_at(90));
    // Reverse at 96 closes the long of 3 and opens a short of 3 in one execution, which is why
    // only two fills exist.
    book.place(ticks, 3, reverse());
    ASSERT_EQ(book.closed_trades().size(), 1u);
    EXPECT_EQ(book.closed_trades()[0], (ClosedTrade{100, 96, 2, 3, ExitReason::Order, Side::Buy}));
    EXPECT_EQ(book.position(), open_position(Side::Sell, 3, 96));
    EXPECT_EQ(book.fills().size(), 2u);  // one execution of six
}

TEST(Execution, OrdersThatNeedAPositionDoNothingWhileFlat) {
    for (const Order& o : {flatten(), reverse(), stop_at(90), target_at(110), buy(0)}) {
        TradeState s;
        // Each of these leaves a flat state untouched; buy(0) shows that a zero quantity opens
        // nothing either.
        apply_order(s, o, 100);
        EXPECT_EQ(s, TradeState{}) << int(o.kind);
    }
}

// ---------------------------------------------------------------------------
// The log against the cursor

TEST(Settle, SteppingBackBeforeTheEntryRemovesItForGood) {
    // A move back forgets the orders after the new cursor whether or not the
    // caller asks for the truncation: kept, they would come back on the way
    // forward.
    for (bool truncate : {true, false}) {
        SCOPED_TRACE(truncate ? "truncating" : "not truncating");
        std::vector<double> ticks(120, 100);
        // The buy is stamped on tick 49 and the stop at 90 is hit on tick 60, the first tick at
        // 80.
        for (size_t i = 60; i < ticks.size(); ++i) ticks[i] = 80;  // a stop exit later on
        TradeBook book;
        book.place(ticks, 50, buy(1));
        book.place(ticks, 50, stop_at(90));
        book.settle(ticks, 100, false);
        ASSERT_EQ(book.closed_trades().size(), 1u);

        // Cursor 40 lies before the entry on tick 49, so the entry and its stop are dropped in
        // both modes, not just hidden.
        book.settle(ticks, 40, truncate);
        EXPECT_TRUE(book.orders().empty());
        EXPECT_EQ(book.state(), TradeState{});

        // Playing forward again must not bring them back; this is what dropping them guarantees.
        book.settle(ticks, 100, false);
        EXPECT_TRUE(book.orders().empty());
        EXPECT_EQ(book.state(), TradeState{});
    }
}

TEST(Settle, SteppingBackAfterTheEntryKeepsItAndUndoesTheExit) {
    std::vector<double> ticks(120, 100);
    for (size_t i = 60; i < ticks.size(); ++i) ticks[i] = 80;
    TradeBook book;
    book.place(ticks, 50, buy(1));
    book.place(ticks, 50, stop_at(90));
    book.settle(ticks, 100, false);
    // Cursor 55 lies after the entry on tick 49 but before the exit on tick 60, so the orders stay
    // and the replay stops before the stop fires.
    book.settle(ticks, 55, true);
    EXPECT_EQ(book.orders().size(), 2u);
    EXPECT_TRUE(book.closed_trades().empty());
    EXPECT_EQ(book.position(), open_position(Side::Buy, 1, 100, 90));
}

TEST(Settle, TheExitReportIsGivenOnceOnTheSettleThatProducesIt) {
    struct Case {
        const char* what;
        double later_price;
        std::string report;
    };
    const std::string minus(MINUS_SIGN);
    // Two contracts bought at 187035. The stop fills at the tick, 186885: (186885 − 187035) × 2 =
    // −300 points, × 0.2 = −R$ 60,00. The target fills at its level: (187250 − 187035) × 2 = 430
    // points, R$ 86,00.
    const Case cases[] = {
        {"stop", 186885, "Stop executado: " + minus + "300 pts (" + minus + "R$ 60,00)"},
        {"target", 187300, "Alvo executado: +430 pts (R$ 86,00)"},  // at its level 187250
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> ticks(40, 187035);
        for (size_t i = 20; i < ticks.size(); ++i) ticks[i] = c.later_price;
        TradeBook book;
        book.place(ticks, 10, buy(2));
        book.place(ticks, 10, stop_at(186900));
        book.place(ticks, 10, target_at(187250));
        // Cursor 20 plays ticks up to 19, all at the entry price, so nothing closes and nothing is
        // reported.
        EXPECT_EQ(settle_position(book, ticks, 20, false, WIN), std::nullopt);
        // Cursor 21 plays tick 20, the first tick at the later price, and that settle alone
        // returns the report.
        EXPECT_EQ(settle_position(book, ticks, 21, false, WIN), c.report);
        EXPECT_EQ(settle_position(book, ticks, 22, false, WIN), std::nullopt);
        // Stepping back over the exit brings no report of it either.
        EXPECT_EQ(settle_position(book, ticks, 21, true, WIN), std::nullopt);
        // A flatten closes a trade too, but it is the ticket's to report.
        book.settle(ticks, 15, true);
        book.place(ticks, 15, flatten());
        EXPECT_EQ(settle_position(book, ticks, 30, false, WIN), std::nullopt);
    }
}

TEST(Settle, NothingIsPlacedBeforeTheFirstTickAndTheCursorStopsAtTheEnd) {
    const std::vector<double> ticks{100, 101, 102};
    TradeBook book;
    // Cursor 0 has no played tick to stamp an order on, so the buy is ignored.
    book.place(ticks, 0, buy(1));
    EXPECT_TRUE(book.orders().empty());
    // A cursor past the end is clamped to the tick count, 3, so the buy is stamped on tick 2 and
    // fills at 102.
    book.place(ticks, 99, buy(1));
    EXPECT_EQ(book.cursor(), 3u);
    ASSERT_EQ(book.orders().size(), 1u);
    EXPECT_EQ(book.orders()[0].tick, 2u);
    EXPECT_EQ(book.position(), open_position(Side::Buy, 1, 102));
}

// ---------------------------------------------------------------------------
// Results

TEST(Results, OpenRealizedAndTodaysLosses) {
    // Open result is the move times quantity with the side's sign: (110 − 100) × 2 = 20 for a
    // long, −20 for a short, and 0 when flat.
    EXPECT_EQ(open_pnl(open_position(Side::Buy, 2, 100), 110), 20);
    EXPECT_EQ(open_pnl(open_position(Side::Sell, 2, 100), 110), -20);
    EXPECT_EQ(open_pnl(Position{}, 110), 0);

    const std::vector<ClosedTrade> trades{
        {100, 90, 5, 1, ExitReason::Stop, Side::Buy},     // loss, yesterday
        {100, 95, 15, 2, ExitReason::Order, Side::Buy},   // loss on the day's first tick
        {100, 90, 20, 1, ExitReason::Target, Side::Sell}, // gain
        {100, 100, 22, 1, ExitReason::Order, Side::Buy},  // even: not a loss
        {100, 105, 25, 3, ExitReason::Stop, Side::Sell},  // loss
    };
    // Each trade's points times its quantity: −10, 2 × −5 = −10, a short from 100 to 90 gives +10,
    // then 0, and a short of 3 from 100 to 105 gives −15.
    EXPECT_EQ(realized_pnl(trades), -10 - 10 + 10 + 0 - 15);
    // Only losing trades on or after the given tick count: ticks 15 and 25 give 2, and from 0 the
    // loss on tick 5 counts too, giving 3. The even trade never counts.
    EXPECT_EQ(losses_today(trades, 15), 2u);
    EXPECT_EQ(losses_today(trades, 0), 3u);
    EXPECT_EQ(realized_today(trades, 15), -10 + 10 + 0 - 15) << "yesterday's loss is not today's";
    EXPECT_EQ(realized_today(trades, 0), realized_pnl(trades));
    // No trade lies on or after tick 26, so the sum is 0.
    EXPECT_EQ(realized_today(trades, 26), 0);
}

// ---------------------------------------------------------------------------
// The ticket

TEST(PlaceOrder, ReportsEachOrderAndTheResultOfWhatItClosed) {
    // Each cursor fills at ticks[cursor − 1]: cursor 1 at 187035, cursor 3 at 187135, cursor 4 at
    // 187135, cursor 6 at 187100.
    const std::vector<double> ticks{187035, 187035, 187135, 187135, 187100, 187100};
    const std::string dash = " — ";
    TradeBook book;
    struct Step {
        uint64_t cursor;
        Order order;
        std::string message;
    };
    // The sell closes 1 of 2 for 100 points, R$ 20,00. Reverse closes the other for the same 100
    // and opens a short of 1 at 187135. Flatten at 187100 gives the short 35 points, R$ 7,00.
    // Prices use a dot for thousands, and a dash joins the order text to its result.
    const Step steps[] = {
        {1, buy(2), "Compra 2 @ 187.035"},
        {1, stop_at(186900), "Stop em 186.900"},
        {1, target_at(187500), "Alvo em 187.500"},
        {3, sell(1), "Venda 1 @ 187.135" + dash + "+100 pts (R$ 20,00)"},
        {4, reverse(), "Invertido @ 187.135" + dash + "+100 pts (R$ 20,00)"},
        {6, flatten(), "Zerado @ 187.100" + dash + "+35 pts (R$ 7,00)"},
    };
    for (const Step& s : steps) {
        const OrderReport r = place_order(book, ticks, s.cursor, s.order, WIN);
        EXPECT_TRUE(r.placed) << s.message;
        EXPECT_EQ(r.message, s.message);
    }
    // All six orders are logged, the levels included, and the flatten leaves the book flat.
    EXPECT_EQ(book.orders().size(), 6u);
    EXPECT_FALSE(book.position().is_open());
}

TEST(PlaceOrder, OrdersThatNeedAPositionAreRefusedWhileFlat) {
    const std::vector<double> ticks{100, 100};
    for (const Order& o : {flatten(), reverse(), stop_at(90), target_at(110)}) {
        TradeBook book;
        // A refused order must not reach the log; the message is all the caller gets back.
        const OrderReport r = place_order(book, ticks, 2, o, WIN);
        EXPECT_FALSE(r.placed);
        EXPECT_EQ(r.message, "Sem posição aberta");
        EXPECT_TRUE(book.orders().empty());
    }
}

TEST(PlaceOrder, LevelsAtTheCurrentPriceAreRefusedOnBothSides) {
    struct Case {
        const char* what;
        Side side;
        LevelMode mode;
        double price;
        std::optional<OrderKind> placed;
        const char* refusal;
    };
    const char* above_target = "Alvo precisa ficar acima do preço atual";
    const char* below_target = "Alvo precisa ficar abaixo do preço atual";
    const char* below_stop = "Stop precisa ficar abaixo do preço atual";
    const char* above_stop = "Stop precisa ficar acima do preço atual";
    // The position's entry at 98 plays no part; each level is checked against the current price of
    // 100. Automatic turns a click below the price into the long's stop or the short's target, and
    // any other click into the remaining level. A click at the price is therefore refused as the
    // long's target or the short's stop.
    const Case cases[] = {
        {"long, target at the price", Side::Buy, LevelMode::Target, 100, {}, above_target},
        {"long, target below", Side::Buy, LevelMode::Target, 95, {}, above_target},
        {"long, target above", Side::Buy, LevelMode::Target, 105, OrderKind::Target, ""},
        {"long, stop at the price", Side::Buy, LevelMode::Stop, 100, {}, below_stop},
        {"long, stop below", Side::Buy, LevelMode::Stop, 95, OrderKind::Stop, ""},
        {"long, entry line at the price", Side::Buy, LevelMode::Automatic, 100, {}, above_target},
        {"long, entry line below", Side::Buy, LevelMode::Automatic, 95, OrderKind::Stop, ""},
        {"short, target at the price", Side::Sell, LevelMode::Target, 100, {}, below_target},
        {"short, target below", Side::Sell, LevelMode::Target, 95, OrderKind::Target, ""},
        {"short, stop at the price", Side::Sell, LevelMode::Stop, 100, {}, above_stop},
        {"short, stop above", Side::Sell, LevelMode::Stop, 105, OrderKind::Stop, ""},
        {"short, entry line at the price", Side::Sell, LevelMode::Automatic, 100, {}, above_stop},
        {"short, entry line below", Side::Sell, LevelMode::Automatic, 95, OrderKind::Target, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LevelPlacement p = level_order(open_position(c.side, 1, 98), c.mode, c.price, 100);
        EXPECT_EQ(p.refusal, c.refusal);
        ASSERT_EQ(p.order.has_value(), c.placed.has_value());
        if (p.order) {
            EXPECT_EQ(p.order->kind, *c.placed);
            EXPECT_EQ(p.order->price, c.price);
        }
    }
    // A flat position gives neither an order nor a refusal text, unlike place_order, which names
    // the missing position.
    const LevelPlacement flat = level_order(Position{}, LevelMode::Stop, 90, 100);
    EXPECT_FALSE(flat.order);
    EXPECT_EQ(flat.refusal, "");  // nothing placed, nothing said
}

TEST(PlaceOrder, StopAndAlvoButtonsArmOnlyWithAPosition) {
    // error() is set while flat; with a position on either side, value() holds the prompt that
    // names the level being armed.
    EXPECT_EQ(arm_level_prompt(Position{}, Level::Stop).error(), "Abra uma posição antes de pôr Stop ou Alvo");
    EXPECT_EQ(arm_level_prompt(open_position(Side::Sell, 1, 100), Level::Stop).value(),
              "Clique no gráfico no preço do Stop");
    EXPECT_EQ(arm_level_prompt(open_position(Side::Buy, 1, 100), Level::Target).value(),
              "Clique no gráfico no preço do Alvo");
}

TEST(PlaceOrder, ContractsStayWithinOneToFiveHundred) {
    struct Case {
        uint32_t contracts, step;
        bool plus;
        uint32_t result;
    };
    // Both results stay within 1 to 500: 498 + 5 stops at 500, 3 − 5 and 0 − 1 stop at 1, and even
    // 4'000'000'000 + 1 comes back as 500.
    const Case cases[] = {
        {498, 5, true, 500}, {3, 5, false, 1},   {500, 10, true, 500}, {1, 1, false, 1},
        {1, 10, true, 11},   {500, 10, false, 490}, {0, 1, false, 1},  {4'000'000'000u, 1, true, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plus ? contracts_plus(c.contracts, c.step) : contracts_minus(c.contracts, c.step), c.result)
            << c.contracts << (c.plus ? " + " : " - ") << c.step;
}

}  // namespace
}  // namespace model::orders
