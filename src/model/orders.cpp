/*
 * Replays a tick-stamped order log against a tick path to produce positions, fills and closed
 * trades, and words the results for the ticket. execute is the only place where a fill changes the
 * position. apply_order turns each order kind into an execute or a level, and check_exit turns a
 * touched stop or target into an execute at exit_fill_price. TradeBook keeps the log together with
 * a settled tick count, the number of orders applied and a stack of checkpoints; settle and place
 * rewind through restore when needed and go forward through run_to. place_order and
 * settle_position wrap these calls with status texts.
 */
#include "model/orders.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "model/money_format.h"
#include "model/tape.h"

namespace model::orders {

Side opposite(Side s) {
    switch (s) {
        case Side::Buy: return Side::Sell;
        case Side::Sell: return Side::Buy;
    }
    std::unreachable();
}

// A short of 2 from 100 closed at 98 gives 2 × (100 − 98) = 4 points, while a loss comes out
// negative.
double trade_points(const ClosedTrade& t) {
    const double q = double(t.quantity);
    switch (t.side) {
        case Side::Buy: return q * (t.exit_price - t.entry_price);
        case Side::Sell: return q * (t.entry_price - t.exit_price);
    }
    std::unreachable();
}

// ---------------------------------------------------------------------------
// The rules of one tick

void execute(TradeState& state, Side side, uint64_t quantity, double price, uint64_t tick, ExitReason reason) {
    if (quantity == 0) return;
    // A fill is recorded for every execution that does anything, whether it opens, adds, closes or
    // reverses.
    state.fills.push_back({tick, price, side});
    Position& p = state.position;
    if (!p.is_open()) {
        p = Position{uint32_t(quantity), side, price, std::nullopt, std::nullopt};
        return;
    }
    if (p.side == side) {
        // Adding keeps one weighted average: long 2 at 100 plus a buy of 1 at 103 gives (103 × 1 +
        // 100 × 2) / 3 = 101. The stop and target stay as they were.
        p.average = (price * double(quantity) + p.average * double(p.quantity)) / double(quantity + p.quantity);
        p.quantity += uint32_t(quantity);
        return;
    }
    const uint64_t held = p.quantity;
    // The closed trade covers at most the held quantity, is priced from the position's average,
    // and carries the side of the position rather than the side of this execution.
    const uint64_t closed = std::min(quantity, held);
    state.closed_trades.push_back({p.average, price, tick, uint32_t(closed), reason, p.side});
    // A partial close keeps the average and both levels. An execution larger than the holding
    // reverses it: long 2 and a sell of 5 close 2 and open a short of 3 at this price, with no
    // stop or target.
    if (held > quantity) {
        p.quantity = uint32_t(held - quantity);
    } else if (held == quantity) {
        p = Position{};
    } else {
        p = Position{uint32_t(quantity - held), side, price, std::nullopt, std::nullopt};
    }
}

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// An open position leaves at the first price at or below `lo` or at or above
// `hi` (either may be infinite).
struct ExitBand {
    double lo = -INF;
    double hi = INF;
};

// For a long the stop is below and the target above; for a short they swap. A missing level is
// infinite, so it is never touched.
ExitBand exit_band(const Position& p) {
    switch (p.side) {
        case Side::Buy: return {p.stop.value_or(-INF), p.target.value_or(INF)};
        case Side::Sell: return {p.target.value_or(-INF), p.stop.value_or(INF)};
    }
    std::unreachable();
}

// The first tick of [from, to) whose price leaves the band, or `to`. Most of
// a held position's ticks touch neither level, so blocks of 16 are passed
// over by their lowest and highest price (a NaN price touches nothing, here
// as in the exit check) and only a touched block is searched tick by tick.
uint64_t first_exit_tick(std::span<const double> ticks, uint64_t from, uint64_t to, ExitBand band) {
    constexpr uint64_t BLOCK = 16;
    const double* p = ticks.data();
    uint64_t i = from;
    // This loop covers whole blocks only; a touched block and the last few ticks are left to the
    // loop below. `to` must not exceed the path's length.
    for (; i + BLOCK <= to; i += BLOCK) {
        double lo = INF, hi = -INF;
        for (uint64_t k = 0; k < BLOCK; ++k) {
            // A NaN fails both comparisons and so leaves lo and hi as they were.
            lo = p[i + k] < lo ? p[i + k] : lo;
            hi = p[i + k] > hi ? p[i + k] : hi;
        }
        // The break leaves i at the start of the touched block, which the loop below then searches
        // tick by tick.
        if (lo <= band.lo || hi >= band.hi) break;
    }
    for (; i < to; ++i)
        if (p[i] <= band.lo || p[i] >= band.hi) return i;
    return to;
}

}  // namespace

std::optional<ExitReason> exit_at(const Position& p, double price) {
    if (!p.is_open()) return std::nullopt;
    // Both comparisons are inclusive, so a long with its stop at 95 exits at a price of exactly
    // 95.
    const bool stop_hit = p.stop && (p.side == Side::Buy ? price <= *p.stop : price >= *p.stop);
    if (stop_hit) return ExitReason::Stop;
    const bool target_hit = p.target && (p.side == Side::Buy ? price >= *p.target : price <= *p.target);
    if (target_hit) return ExitReason::Target;
    return std::nullopt;
}

double exit_fill_price(const Position& p, ExitReason reason, std::span<const double> ticks, uint64_t tick) {
    const double price = ticks[tick];
    // Only a target can fill away from the tick price. It never does so on tick 0 or on a candle's
    // first tick, where there is no earlier tick of the same candle.
    if (reason != ExitReason::Target || !p.target || tick == 0 || tick % TICKS_PER_CANDLE == 0) return price;
    const double before = ticks[tick - 1];
    // A long with target 105, previous tick 104 and this tick 106 in the same candle fills at 105.
    // If the previous tick was at 105 or above, it fills at 106.
    const bool short_of_level = p.side == Side::Buy ? before < *p.target : before > *p.target;
    return short_of_level ? *p.target : price;
}

bool check_exit(TradeState& state, std::span<const double> ticks, uint64_t tick) {
    // The tick must lie within the path, because ticks[tick] is read without a check.
    const std::optional<ExitReason> reason = exit_at(state.position, ticks[tick]);
    if (!reason) return false;
    const Position& p = state.position;
    const double price = exit_fill_price(p, *reason, ticks, tick);
    // Closing the full quantity on the opposite side leaves the position flat, and execute records
    // the closed trade with the stop or target reason.
    execute(state, opposite(p.side), p.quantity, price, tick, *reason);
    return true;
}

void apply_order(TradeState& state, const Order& order, double price) {
    Position& p = state.position;
    switch (order.kind) {
        case OrderKind::Market:
            execute(state, order.side, order.quantity, price, order.tick, ExitReason::Order);
            return;
        case OrderKind::Flatten:
            if (p.is_open()) execute(state, opposite(p.side), p.quantity, price, order.tick, ExitReason::Order);
            return;
        case OrderKind::Reverse:
            if (p.is_open())
                execute(state, opposite(p.side), 2 * uint64_t(p.quantity), price, order.tick, ExitReason::Order);
            return;
        case OrderKind::Stop:
            // A new level replaces any earlier one, and while flat the level is ignored.
            if (p.is_open()) p.stop = order.price;
            return;
        case OrderKind::Target:
            if (p.is_open()) p.target = order.price;
            return;
    }
    std::unreachable();
}

// ---------------------------------------------------------------------------
// The order log and its settled state

TradeBook TradeBook::from_log(std::vector<Order> orders, std::span<const double> ticks, uint64_t cursor) {
    // The cursor is clamped to the path, and the stable sort keeps the log order of orders that
    // share a tick.
    const uint64_t c = std::min<uint64_t>(cursor, ticks.size());
    std::stable_sort(orders.begin(), orders.end(), [](const Order& a, const Order& b) { return a.tick < b.tick; });
    // After the sort, the orders before the cursor form a prefix, and everything from the first
    // order at or after the cursor is dropped.
    const auto future = std::partition_point(orders.begin(), orders.end(), [c](const Order& o) { return o.tick < c; });
    orders.erase(future, orders.end());
    TradeBook book;
    book.orders_ = std::move(orders);
    // A fresh book has no checkpoints and settled at 0, so this runs the whole log from tick 0.
    book.run_to(ticks, c);
    return book;
}

SettleResult TradeBook::settle(std::span<const double> ticks, uint64_t cursor, bool truncate) {
    const uint64_t c = std::min<uint64_t>(cursor, ticks.size());
    // The count is taken before any rewind so that the trades closed by this settle can be told
    // apart.
    const size_t trades_before = state_.closed_trades.size();
    // A move back always forgets the future: orders kept beyond the cursor
    // would come back when the cursor passed them again, and would put the
    // next order placed out of tick order.
    if (truncate || c < settled_) {
        const auto future =
            std::partition_point(orders_.begin(), orders_.end(), [c](const Order& o) { return o.tick < c; });
        orders_.erase(future, orders_.end());
    }
    // A rewind is needed on a move back, or when truncation removed orders that were already
    // applied. restore then drops every checkpoint that depends on them.
    if (c < settled_ || applied_ > orders_.size()) restore(c);
    run_to(ticks, c);
    // The min keeps the index inside the list when a rewind left fewer trades than before, so
    // after a move back nothing is reported as new.
    return {std::min(trades_before, state_.closed_trades.size())};
}

SettleResult TradeBook::place(std::span<const double> ticks, uint64_t cursor, Order order) {
    const uint64_t c = std::min<uint64_t>(cursor, ticks.size());
    // Settling first puts settled at c, and every order in the log then has a tick below c, so
    // appending one stamped c − 1 keeps the log in tick order.
    settle(ticks, c, false);
    const size_t trades_before = state_.closed_trades.size();
    if (c == 0) return {trades_before};
    // The order acts at the last revealed tick, at that tick's price, after that tick's exit
    // check, which the settle has already run.
    order.tick = c - 1;
    orders_.push_back(order);
    // Because settled is already c, this run only applies the new order through the branch for
    // orders on an already settled tick.
    run_to(ticks, c);
    return {trades_before};
}

void TradeBook::keep_checkpoint() {
    const Checkpoint c{settled_, applied_, state_.position, state_.fills.size(), state_.closed_trades.size()};
    // There is at most one checkpoint per settled value. An exit at tick k and then orders at k
    // both set settled to k + 1, and the second checkpoint replaces the first.
    if (!checkpoints_.empty() && checkpoints_.back().settled == settled_) {
        checkpoints_.back() = c;
    } else {
        checkpoints_.push_back(c);
    }
}

// Back to the last checkpoint at or before `cursor` whose orders are all still
// in the log (tick 0 when there is none). Fills and closed trades only grow
// while running forward, so a checkpoint holds their counts, not copies.
void TradeBook::restore(uint64_t cursor) {
    // Checkpoints are pushed with increasing settled values, so popping from the back until one
    // fits finds the latest usable checkpoint.
    while (!checkpoints_.empty() &&
           (checkpoints_.back().settled > cursor || checkpoints_.back().applied > orders_.size()))
        checkpoints_.pop_back();
    if (checkpoints_.empty()) {
        state_ = TradeState{};
        settled_ = 0;
        applied_ = 0;
        return;
    }
    const Checkpoint& c = checkpoints_.back();
    state_.position = c.position;
    // The lists can only shrink here, since they have grown past the stored counts since the
    // checkpoint was taken.
    state_.fills.resize(c.fills);
    state_.closed_trades.resize(c.closed_trades);
    settled_ = c.settled;
    applied_ = c.applied;
}

// Runs ticks settled_ .. cursor − 1. Between two order ticks the position
// changes at most once (an exit leaves it flat), so the walk jumps from order
// to order and only scans the ticks of a position that has a level.
void TradeBook::run_to(std::span<const double> ticks, uint64_t cursor) {
    const size_t n = orders_.size();
    // Orders placed on the last settled tick after it was run come after its
    // exit check and its earlier orders, which is where the state stands.
    if (applied_ < n && orders_[applied_].tick < settled_) {
        while (applied_ < n && orders_[applied_].tick < settled_) {
            const Order& o = orders_[applied_];
            apply_order(state_, o, ticks[o.tick]);
            ++applied_;
        }
        keep_checkpoint();
    }
    uint64_t j = settled_;
    while (j < cursor) {
        const uint64_t next_order = applied_ < n ? orders_[applied_].tick : std::numeric_limits<uint64_t>::max();
        // The exit check covers the order's own tick too, before its orders run, because every
        // tick opens with its exit check. With no order ahead, the check runs up to the last
        // revealed tick.
        const uint64_t last = std::min(next_order, cursor - 1);  // exit checks on j .. last
        const Position& p = state_.position;
        // A flat position, or one without levels, cannot exit, so its ticks are skipped without
        // being read.
        if (p.is_open() && (p.stop || p.target) && j <= last) {
            const uint64_t k = first_exit_tick(ticks, j, last + 1, exit_band(p));
            if (k <= last) {
                // After the exit the position is flat, so the rest of j .. last needs no scan.
                check_exit(state_, ticks, k);
                settled_ = k + 1;
                keep_checkpoint();
            }
        }
        // All orders of one tick run at that tick's price, in log order.
        if (next_order < cursor) {
            const double price = ticks[next_order];
            while (applied_ < n && orders_[applied_].tick == next_order) {
                apply_order(state_, orders_[applied_], price);
                ++applied_;
            }
            settled_ = next_order + 1;
            keep_checkpoint();
            j = next_order + 1;
        } else {
            // With no order before the cursor, the exit scan above has already covered every
            // remaining tick.
            j = cursor;
        }
    }
    // When nothing changed on the way, settled still advances to the cursor without a checkpoint,
    // and a later rewind resumes from the last change.
    settled_ = std::max(settled_, cursor);
}

// ---------------------------------------------------------------------------
// Results

double open_pnl(const Position& p, double price) {
    if (!p.is_open()) return 0;
    const double q = double(p.quantity);
    switch (p.side) {
        // Long 2 at an average of 100, priced at 103, gives 6 points.
        case Side::Buy: return q * (price - p.average);
        case Side::Sell: return q * (p.average - price);
    }
    std::unreachable();
}

double realized_pnl(std::span<const ClosedTrade> trades) {
    double sum = 0;
    for (const ClosedTrade& t : trades) sum += trade_points(t);
    return sum;
}

double realized_today(std::span<const ClosedTrade> trades, uint64_t day_first_tick) {
    double sum = 0;
    for (const ClosedTrade& t : trades)
        if (t.tick >= day_first_tick) sum += trade_points(t);
    return sum;
}

size_t losses_today(std::span<const ClosedTrade> trades, uint64_t day_first_tick) {
    return size_t(std::count_if(trades.begin(), trades.end(), [day_first_tick](const ClosedTrade& t) {
        return t.tick >= day_first_tick && trade_points(t) < 0;
    }));
}

// ---------------------------------------------------------------------------
// The ticket's checks and reports

std::optional<std::string> exit_report(std::span<const ClosedTrade> trades, size_t first_new, const QuoteUnits& units) {
    // Trades closed by orders are skipped, and only the first stop or target exit is worded, even
    // when more follow.
    for (size_t i = first_new; i < trades.size(); ++i) {
        const ClosedTrade& t = trades[i];
        switch (t.reason) {
            case ExitReason::Order: continue;
            case ExitReason::Stop:
                return "Stop executado: " + pnl_text(trade_points(t), units.point_value, units.tick_size);
            case ExitReason::Target:
                return "Alvo executado: " + pnl_text(trade_points(t), units.point_value, units.tick_size);
        }
    }
    return std::nullopt;
}

std::optional<std::string> settle_position(TradeBook& book, std::span<const double> ticks, uint64_t cursor,
                                           bool truncate, const QuoteUnits& units) {
    const SettleResult r = book.settle(ticks, cursor, truncate);
    return exit_report(book.closed_trades(), r.first_new_trade, units);
}

OrderReport place_order(TradeBook& book, std::span<const double> ticks, uint64_t cursor, Order order,
                        const QuoteUnits& units) {
    const uint64_t c = std::min<uint64_t>(cursor, ticks.size());
    // The book is settled first so that the flat check below sees the position as it stands at the
    // cursor.
    book.settle(ticks, c, false);
    // With no tick revealed nothing is placed, and the report is empty: not placed and with no
    // message.
    if (c == 0) return {};
    // Only a market order acts on a flat position; the others would enter the
    // log and be reported although they can never do anything.
    if (order.kind != OrderKind::Market && !book.position().is_open()) return {false, "Sem posição aberta"};

    // This is the price the order fills at, since place stamps it at tick c − 1 and apply_order
    // reads that tick's price.
    const double price = ticks[c - 1];
    const SettleResult settled = book.place(ticks, c, order);
    std::string message;
    // Stop and target orders never close a trade when placed, so only the other kinds can get the
    // points of the trades they closed.
    bool closes = true;
    switch (order.kind) {
        case OrderKind::Market:
            message = order.side == Side::Buy ? "Compra " : "Venda ";
            message += std::to_string(order.quantity) + " @ " + format_price(price, units.price_decimals);
            break;
        case OrderKind::Flatten: message = "Zerado @ " + format_price(price, units.price_decimals); break;
        case OrderKind::Reverse: message = "Invertido @ " + format_price(price, units.price_decimals); break;
        case OrderKind::Stop:
            message = "Stop em " + format_price(order.price, units.price_decimals);
            closes = false;
            break;
        case OrderKind::Target:
            message = "Alvo em " + format_price(order.price, units.price_decimals);
            closes = false;
            break;
    }
    const auto& trades = book.closed_trades();
    if (closes && trades.size() > settled.first_new_trade) {
        // This sums only the trades closed by this placement, counted from the index that place
        // returned.
        const double points = realized_pnl(std::span(trades).subspan(settled.first_new_trade));
        message += " — " + pnl_text(points, units.point_value, units.tick_size);
    }
    return {true, std::move(message)};
}

Level level_of(LevelMode mode, const Position& position, double price, double current) {
    switch (mode) {
        case LevelMode::Stop: return Level::Stop;
        case LevelMode::Target: return Level::Target;
        case LevelMode::Automatic: {
            // At exactly the current price a long gets the target and a short the stop.
            // level_order then refuses both, since each needs a strict distance from the current
            // price.
            const bool target = position.side == Side::Buy ? price >= current : price < current;
            return target ? Level::Target : Level::Stop;
        }
    }
    std::unreachable();
}

LevelPlacement level_order(const Position& position, LevelMode mode, double price, double current) {
    if (!position.is_open()) return {};
    const bool is_long = position.side == Side::Buy;
    auto refusal = [](const char* level, const char* side) {
        return LevelPlacement{std::nullopt, std::string(level) + " precisa ficar " + side + " do preço atual"};
    };
    auto placed = [price](OrderKind kind) { return LevelPlacement{Order{.kind = kind, .price = price}, ""}; };
    switch (level_of(mode, position, price, current)) {
        case Level::Target:
            // For a long with the current price at 100, a target at 101 is placed, while one at
            // 100 is refused with "acima".
            if (is_long ? price > current : price < current) return placed(OrderKind::Target);
            return refusal("Alvo", is_long ? "acima" : "abaixo");
        case Level::Stop:
            if (is_long ? price < current : price > current) return placed(OrderKind::Stop);
            return refusal("Stop", is_long ? "abaixo" : "acima");
    }
    std::unreachable();
}

std::expected<std::string, std::string> arm_level_prompt(const Position& position, Level level) {
    if (!position.is_open()) return std::unexpected("Abra uma posição antes de pôr Stop ou Alvo");
    switch (level) {
        case Level::Stop: return "Clique no gráfico no preço do Stop";
        case Level::Target: return "Clique no gráfico no preço do Alvo";
    }
    std::unreachable();
}

uint32_t contracts_minus(uint32_t contracts, uint32_t step) {
    // The arithmetic is signed, so 3 − 5 gives −2 and clamps to 1 instead of wrapping to a huge
    // unsigned value.
    const int64_t n = int64_t(contracts) - int64_t(step);
    return uint32_t(std::clamp<int64_t>(n, MIN_CONTRACTS, MAX_CONTRACTS));
}

uint32_t contracts_plus(uint32_t contracts, uint32_t step) {
    // The sum is clamped at the top, so 498 + 5 gives 500.
    const int64_t n = int64_t(contracts) + int64_t(step);
    return uint32_t(std::clamp<int64_t>(n, MIN_CONTRACTS, MAX_CONTRACTS));
}

}  // namespace model::orders
