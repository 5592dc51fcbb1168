// The settled state of a trade book, resumed from wherever the cursor last
// stood, must equal a whole run of its order log from tick 0, tick by tick, on
// the real tape: random order logs under random cursor walks (playback, bar
// steps, steps back, day jumps both ways, restarts), compared field by field.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/orders.h"
#include "model/tape.h"

namespace model::orders {
namespace {

struct Market {
    std::vector<double> ticks;
    std::vector<uint64_t> day_first_ticks;  // first tick of every trading day
    double tick_size = 0;
};

const Market& market() {
    static const Market m = [] {
        const Tape tape = load_tape();
        Market r;
        r.tick_size = infer_tick_size(tape.candles);
        r.ticks = build_tick_path(tape.candles, r.tick_size);
        int64_t day = INT64_MIN;
        for (size_t i = 0; i < tape.candles.size(); ++i) {
            const int64_t d = day_number(tape.candles[i].minute);
            if (d != day) r.day_first_ticks.push_back(i * TICKS_PER_CANDLE);
            day = d;
        }
        return r;
    }();
    return m;
}

// The definition itself: every tick from the first, its exit check, then its
// orders in log order.
TradeState full_run(std::span<const Order> orders, std::span<const double> ticks, uint64_t cursor) {
    TradeState s;
    size_t next = 0;
    for (uint64_t j = 0; j < cursor; ++j) {
        check_exit(s, ticks, j);
        while (next < orders.size() && orders[next].tick == j) apply_order(s, orders[next++], ticks[j]);
    }
    return s;
}

std::string describe(const Position& p) {
    std::ostringstream o;
    o.precision(17);
    if (!p.is_open()) return "flat";
    o << (p.side == Side::Buy ? "long " : "short ") << p.quantity << "@" << p.average;
    o << " stop=" << (p.stop ? std::to_string(*p.stop) : "none");
    o << " target=" << (p.target ? std::to_string(*p.target) : "none");
    return o.str();
}

// Field by field, naming the first difference.
void expect_same(const TradeState& got, const TradeState& want, const std::string& where) {
    EXPECT_EQ(got.position, want.position) << where << ": position " << describe(got.position) << " instead of "
                                           << describe(want.position);
    EXPECT_EQ(got.fills.size(), want.fills.size()) << where << ": fills";
    for (size_t i = 0; i < std::min(got.fills.size(), want.fills.size()); ++i) {
        const Fill &a = got.fills[i], &b = want.fills[i];
        if (a == b) continue;
        ADD_FAILURE() << where << ": fill " << i << " tick " << a.tick << "/" << b.tick << " price " << a.price << "/"
                      << b.price << " side " << int(a.side) << "/" << int(b.side);
        break;
    }
    EXPECT_EQ(got.closed_trades.size(), want.closed_trades.size()) << where << ": closed trades";
    for (size_t i = 0; i < std::min(got.closed_trades.size(), want.closed_trades.size()); ++i) {
        const ClosedTrade &a = got.closed_trades[i], &b = want.closed_trades[i];
        if (a == b) continue;
        ADD_FAILURE() << where << ": closed trade " << i << " entry " << a.entry_price << "/" << b.entry_price
                      << " exit " << a.exit_price << "/" << b.exit_price << " tick " << a.tick << "/" << b.tick
                      << " quantity " << a.quantity << "/" << b.quantity << " reason " << int(a.reason) << "/"
                      << int(b.reason) << " side " << int(a.side) << "/" << int(b.side);
        break;
    }
}

// A random order, mostly near the market so that levels are reached, with
// levels on either side of the price (the bot's own levels skip the ticket's
// side checks).
Order random_order(std::mt19937_64& rng, double price, double tick) {
    auto pick = [&](uint64_t n) { return rng() % n; };
    const double offset = double(int64_t(pick(25)) - 12) * tick * double(1 + pick(3));
    switch (pick(20)) {
        case 0:
        case 1:
        case 2:
        case 3: return {.kind = OrderKind::Market, .side = Side::Buy, .quantity = uint32_t(pick(6))};
        case 4:
        case 5:
        case 6:
        case 7: return {.kind = OrderKind::Market, .side = Side::Sell, .quantity = uint32_t(pick(6))};
        case 8: return {.kind = OrderKind::Flatten};
        case 9: return {.kind = OrderKind::Reverse};
        case 10:
        case 11:
        case 12:
        case 13:
        case 14: return {.kind = OrderKind::Stop, .price = price + offset};
        default: return {.kind = OrderKind::Target, .price = price + offset};
    }
}

class Walk {
public:
    // A walk over the first `days` trading days of the tape (all of them when
    // there are fewer).
    Walk(uint64_t seed, size_t days) : rng_(seed) {
        const Market& m = market();
        const size_t kept = std::min(days, m.day_first_ticks.size());
        days_.assign(m.day_first_ticks.begin(), m.day_first_ticks.begin() + ptrdiff_t(kept));
        const uint64_t end = days < m.day_first_ticks.size() ? m.day_first_ticks[days] : m.ticks.size();
        ticks_ = std::span(m.ticks).first(end);
    }

    void run(int steps) {
        const Market& m = market();
        const uint64_t n = ticks_.size();
        ASSERT_GT(n, 0u);
        cursor_ = 1 + rng_() % n;
        book_.settle(ticks_, cursor_, false);
        check("start");
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            const uint64_t before = cursor_;
            const size_t orders_before = book_.orders().size();
            std::string what;
            bool truncate = false;
            switch (rng_() % 20) {
                case 0:
                case 1:
                case 2:
                case 3:
                case 4:
                case 5:
                case 6: {
                    what = "order";
                    const Order o = random_order(rng_, ticks_[cursor_ - 1], m.tick_size);
                    if (rng_() % 2 == 0) {
                        place_order(book_, ticks_, cursor_, o, QuoteUnits{0.2, m.tick_size, 0});
                    } else {
                        book_.place(ticks_, cursor_, o);
                    }
                    break;
                }
                case 7:
                case 8:
                case 9:
                    what = "playback tick";
                    cursor_ = std::min(n, cursor_ + 1);
                    break;
                case 10:
                case 11:
                case 12:
                    what = "bar forward";
                    cursor_ = std::min(n, (cursor_ / TICKS_PER_CANDLE + 1 + rng_() % 15) * TICKS_PER_CANDLE);
                    break;
                case 13:
                    what = "run forward";
                    cursor_ = std::min(n, cursor_ + rng_() % 20000);
                    break;
                case 14:
                case 15:
                    what = "step back";
                    cursor_ = std::max<uint64_t>(1, cursor_ - std::min<uint64_t>(cursor_, 1 + rng_() % 60));
                    truncate = true;
                    break;
                case 16: {
                    what = "previous day";
                    const uint64_t today = day_index();
                    cursor_ = today == 0 ? cursor_ : days_[today - 1] + 12;
                    truncate = true;
                    break;
                }
                case 17: {
                    what = "next day";
                    const uint64_t today = day_index();
                    if (today + 1 < days_.size()) cursor_ = std::min(n, days_[today + 1] + 12);
                    break;
                }
                case 18:
                    what = "restart day";
                    cursor_ = days_[day_index()] + 1;
                    truncate = true;
                    break;
                default:
                    // A move back whose caller forgot the truncation.
                    what = "back without truncation";
                    cursor_ = std::max<uint64_t>(1, cursor_ - std::min<uint64_t>(cursor_, rng_() % 3000));
                    break;
            }
            if (what == "order") {
                coverage_.orders_placed += book_.orders().size() > orders_before ? 1 : 0;
            } else {
                const std::vector<ClosedTrade> trades_before = book_.closed_trades();
                const SettleResult r = book_.settle(ticks_, cursor_, truncate);
                // What the settle calls new really is: the trades before it are kept as they were.
                ASSERT_LE(r.first_new_trade, book_.closed_trades().size());
                ASSERT_LE(r.first_new_trade, trades_before.size());
                EXPECT_TRUE(std::equal(trades_before.begin(), trades_before.begin() + ptrdiff_t(r.first_new_trade),
                                       book_.closed_trades().begin()))
                    << what;
                if (cursor_ >= before) {
                    EXPECT_EQ(r.first_new_trade, trades_before.size()) << what;
                }
                for (size_t i = r.first_new_trade; i < book_.closed_trades().size(); ++i) {
                    coverage_.stop_exits += book_.closed_trades()[i].reason == ExitReason::Stop ? 1 : 0;
                    coverage_.target_exits += book_.closed_trades()[i].reason == ExitReason::Target ? 1 : 0;
                }
            }
            if (book_.orders().size() < orders_before) ++coverage_.orders_undone;
            check("step " + std::to_string(step) + " (" + what + ", cursor " + std::to_string(before) + " -> " +
                  std::to_string(cursor_) + ")");
        }
        // A book that never moved back, placing the same orders as its cursor moved, agrees as well.
        TradeBook replaced;
        for (const Order& o : book_.orders()) replaced.place(ticks_, o.tick + 1, o);
        replaced.settle(ticks_, cursor_, false);
        expect_same(replaced.state(), book_.state(), "orders placed again");
        EXPECT_EQ(replaced.orders(), book_.orders());
    }

    // What the walk went through, so that a walk that never traded cannot pass unnoticed.
    struct Coverage {
        size_t orders_placed = 0;
        size_t orders_undone = 0;  // moves back that removed orders
        size_t stop_exits = 0;  // as settles reported them new
        size_t target_exits = 0;
    };
    const Coverage& coverage() const { return coverage_; }

private:
    uint64_t day_index() const {
        const auto& d = days_;
        return uint64_t(std::upper_bound(d.begin(), d.end(), cursor_ - 1) - d.begin()) - 1;
    }

    void check(const std::string& where) {
        ASSERT_EQ(book_.cursor(), cursor_) << where;
        const auto& orders = book_.orders();
        for (size_t i = 0; i < orders.size(); ++i) {
            ASSERT_LT(orders[i].tick, cursor_) << where << ": order " << i << " lies in the future";
            if (i > 0) {
                ASSERT_LE(orders[i - 1].tick, orders[i].tick) << where << ": log out of tick order";
            }
        }
        const TradeState want = full_run(orders, ticks_, cursor_);
        expect_same(book_.state(), want, where);
        expect_same(TradeBook::from_log(orders, ticks_, cursor_).state(), want, where + ", one run of the log");
    }

    std::mt19937_64 rng_;
    std::span<const double> ticks_;
    std::vector<uint64_t> days_;  // first tick of every day walked
    TradeBook book_;
    uint64_t cursor_ = 0;
    Coverage coverage_;
};

TEST(SettleProperty, ResumedSettlesEqualWholeRunsOnTheRealTape) {
    Walk::Coverage total;
    for (uint64_t seed = 1; seed <= 12 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A third of the walks roam the whole tape; the others its first
        // month, which keeps the tick-by-tick runs they are checked against short.
        Walk w(seed, seed % 3 == 0 ? SIZE_MAX : 22);
        w.run(100);
        total.orders_placed += w.coverage().orders_placed;
        total.orders_undone += w.coverage().orders_undone;
        total.stop_exits += w.coverage().stop_exits;
        total.target_exits += w.coverage().target_exits;
    }
    // The walks must have traded, exited both ways and undone orders, or they proved little.
    EXPECT_GE(total.orders_placed, 150u);
    EXPECT_GE(total.orders_undone, 10u);
    EXPECT_GE(total.stop_exits, 10u);
    EXPECT_GE(total.target_exits, 10u);
    std::printf("walked: %zu orders placed, %zu moves back removed orders, %zu stop and %zu target exits\n",
                total.orders_placed, total.orders_undone, total.stop_exits, total.target_exits);
}

}  // namespace
}  // namespace model::orders
