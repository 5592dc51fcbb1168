#pragma once
// Orders and positions of the Replay. The position is never changed order by
// order: the order log, stamped with tick indexes, is replayed against the
// tick path up to the cursor, so stepping back undoes the future exactly and
// which of a stop and a target a candle reaches first is decided by the path.
//
// `TradeBook` keeps the log together with what it settles to, and resumes
// from there: moving the cursor forward costs only the ticks it reveals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A namespace of its own: `model::Fill` already names how shapes are filled.
namespace model::orders {

// One-byte numbering of the order log.
enum class OrderKind : uint8_t {
    Market = 0,
    Flatten = 1,  // "Zerar"
    Reverse = 2,  // "Inverter"
    Stop = 3,
    Target = 4,  // "Alvo"
};

// Side of an execution (buy, sell) or of a position (long, short).
enum class Side : uint8_t { Buy = 0, Sell = 1 };

// Why a trade was closed.
enum class ExitReason : uint8_t { Order = 0, Stop = 1, Target = 2 };

Side opposite(Side s);

// One entry of the order log, in placement order.
struct Order {
    OrderKind kind = OrderKind::Market;
    Side side = Side::Buy;  // market orders only
    uint32_t quantity = 0;  // market orders only: contracts; 0 does nothing
    double price = 0;       // stop and target orders: the level
    uint64_t tick = 0;      // tick at which it acts: cursor - 1 when placed
    friend bool operator==(const Order&, const Order&) = default;
};

// Flat (quantity 0, every other field at its default) or an open position.
struct Position {
    uint32_t quantity = 0;
    Side side = Side::Buy;  // Buy = long, Sell = short
    double average = 0;     // average entry price
    std::optional<double> stop;
    std::optional<double> target;

    bool is_open() const { return quantity > 0; }
    friend bool operator==(const Position&, const Position&) = default;
};

// One execution, drawn beside its candle on the chart.
struct Fill {
    uint64_t tick = 0;
    double price = 0;
    Side side = Side::Buy;  // side of the execution
    friend bool operator==(const Fill&, const Fill&) = default;
};

// The part of a position that an execution of the other side closed.
struct ClosedTrade {
    double entry_price = 0;  // the position's average price
    double exit_price = 0;
    uint64_t tick = 0;
    uint32_t quantity = 0;
    ExitReason reason = ExitReason::Order;
    Side side = Side::Buy;  // side of the position that was closed
    friend bool operator==(const ClosedTrade&, const ClosedTrade&) = default;
};

// quantity × (exit − entry) for a long, quantity × (entry − exit) for a short.
double trade_points(const ClosedTrade& t);

// What a run of the order log makes of the market: the position, every
// execution and every closed trade, in order.
struct TradeState {
    Position position;
    std::vector<Fill> fills;
    std::vector<ClosedTrade> closed_trades;
    friend bool operator==(const TradeState&, const TradeState&) = default;
};

// ---------------------------------------------------------------------------
// The rules of one tick

// Executes `quantity` contracts of `side` at `price`: opens, adds at the
// average price, closes part or all of the position (recording the closed
// trade with `reason`) or reverses it into a new position without stop or
// target. A quantity of 0 does nothing.
void execute(TradeState& state, Side side, uint64_t quantity, double price, uint64_t tick, ExitReason reason);

// The exit an open position takes at a tick price: the stop when it is
// touched (also when the target is touched at the same price), else the
// target; nothing for a flat position or untouched levels.
std::optional<ExitReason> exit_at(const Position& position, double price);

// The price an exit at tick `tick` of the tick path fills at (candles of
// TICKS_PER_CANDLE ticks). A stop is a market order once touched: the tick's
// price, with its slippage. A target is a resting limit order: passed between
// two ticks of one candle, it fills at its own level; when a candle opens
// beyond it (a gap), or the price already stood beyond it, at the tick's price.
double exit_fill_price(const Position& position, ExitReason reason, std::span<const double> ticks, uint64_t tick);

// The exit check that opens every tick: exits the whole position when the
// price of tick `tick` touches a level, at `exit_fill_price`. Tells whether
// it exited.
bool check_exit(TradeState& state, std::span<const double> ticks, uint64_t tick);

// One order of the log at its tick's price `price`. Flatten, reverse, stop
// and target do nothing while flat.
void apply_order(TradeState& state, const Order& order, double price);

// ---------------------------------------------------------------------------
// The order log and its settled state

// Closed trades at and after `first_new` are new since the settle before.
struct SettleResult {
    size_t first_new_trade = 0;
};

// The order log of a Replay with the state it settles to at the cursor.
// The log only changes through `place` and truncation, so it stays in tick
// order, and the settled state always equals a run of the whole log from tick
// 0 to the cursor. A forward move resumes from the settled state; a move back
// resumes from the last change of the position before the new cursor.
class TradeBook {
public:
    // A book settled at `cursor` by one run of a whole order log from tick 0.
    // The orders of one tick keep their log order; orders stamped at or after
    // the cursor are left out, as a book never holds the future.
    static TradeBook from_log(std::vector<Order> orders, std::span<const double> ticks, uint64_t cursor);

    const std::vector<Order>& orders() const { return orders_; }
    const TradeState& state() const { return state_; }
    const Position& position() const { return state_.position; }
    const std::vector<Fill>& fills() const { return state_.fills; }
    const std::vector<ClosedTrade>& closed_trades() const { return state_.closed_trades; }
    // Ticks settled: the cursor of the last settle (at most the tick path's length).
    uint64_t cursor() const { return settled_; }

    // Settles to `cursor` (number of ticks revealed, clamped to the path).
    // With `truncate`, and on every move back, the orders stamped at or after
    // the cursor leave the log for good: stepping forward again does not
    // bring them back. `ticks` must be the same tick path at every call.
    SettleResult settle(std::span<const double> ticks, uint64_t cursor, bool truncate);

    // Stamps the order with tick = cursor − 1, appends it to the log and
    // settles. Nothing is placed while no tick is revealed.
    SettleResult place(std::span<const double> ticks, uint64_t cursor, Order order);

private:
    // The state after the ticks before `settled`, with the first `applied`
    // orders of the log: kept at every change of the position so that a move
    // back resumes from the nearest one instead of tick 0.
    struct Checkpoint {
        uint64_t settled = 0;
        size_t applied = 0;
        Position position;
        size_t fills = 0;
        size_t closed_trades = 0;
    };

    void restore(uint64_t cursor);
    void run_to(std::span<const double> ticks, uint64_t cursor);
    void keep_checkpoint();

    std::vector<Order> orders_;
    TradeState state_;
    uint64_t settled_ = 0;
    size_t applied_ = 0;  // orders of the log already run
    std::vector<Checkpoint> checkpoints_;
};

// ---------------------------------------------------------------------------
// Results

// Points of the open position at `price`; zero when flat. Also what a level
// at `price` would make.
double open_pnl(const Position& position, double price);

// Points of all closed trades.
double realized_pnl(std::span<const ClosedTrade> trades);

// Points of the closed trades at or after `day_first_tick` (the first tick of
// the current day's first bar): the day's result.
double realized_today(std::span<const ClosedTrade> trades, uint64_t day_first_tick);

// Closed trades with a loss at or after `day_first_tick` (the first tick of
// the current day's first bar).
size_t losses_today(std::span<const ClosedTrade> trades, uint64_t day_first_tick);

// ---------------------------------------------------------------------------
// The ticket's checks and reports

// What turns points and prices into the Replay's texts.
struct QuoteUnits {
    double point_value = 1;  // money per point per contract
    double tick_size = 1;    // price grid
    int price_decimals = 0;  // decimals of prices on the chart
};

// "Stop executado: {pnl}" or "Alvo executado: {pnl}" for the first stop or
// target exit among the closed trades from `first_new` on.
std::optional<std::string> exit_report(std::span<const ClosedTrade> trades, size_t first_new, const QuoteUnits& units);

// Settles the book at the cursor (see `TradeBook::settle`) and words the
// first stop or target exit that the settle produced, for the status message.
std::optional<std::string> settle_position(TradeBook& book, std::span<const double> ticks, uint64_t cursor,
                                           bool truncate, const QuoteUnits& units);

// The outcome of an order from the ticket, the hotkeys, the chart or the bot:
// whether it entered the log, and the status message to show.
struct OrderReport {
    bool placed = false;
    std::string message;
};

// Validates, places and settles one order at the cursor and words the
// report: "Compra 2 @ 187.035", "Zerado @ 187.100 — +130 pts (R$ 26,00)",
// "Stop em 186.900". Flatten, reverse, stop and target while flat are refused
// with "Sem posição aberta" and place nothing.
OrderReport place_order(TradeBook& book, std::span<const double> ticks, uint64_t cursor, Order order,
                        const QuoteUnits& units);

// The two levels of a position.
enum class Level : uint8_t { Stop, Target };

// Which line a price click or line drag places: the stop or target line, or
// the entry line, whose level follows from where it is dropped.
enum class LevelMode : uint8_t { Stop, Target, Automatic };

// The level a placement at `price` means: stop and target as asked;
// automatic gives the target when the price is at or above the current price
// for a long or below it for a short, else the stop. The chart's preview
// names its level by the same rule.
Level level_of(LevelMode mode, const Position& position, double price, double current);

// A stop or target at `price` (already on the tick grid) against the current
// price: the order to place, the refusal ("Alvo precisa ficar acima do preço
// atual"), or neither when the position is flat.
struct LevelPlacement {
    std::optional<Order> order;
    std::string refusal;
};
LevelPlacement level_order(const Position& position, LevelMode mode, double price, double current);

// The ticket's "Stop" and "Alvo" buttons: the prompt that arms the price
// click ("Clique no gráfico no preço do Stop"), or the refusal while flat.
std::expected<std::string, std::string> arm_level_prompt(const Position& position, Level level);

// Order sizes of the ticket.
inline constexpr uint32_t MIN_CONTRACTS = 1;
inline constexpr uint32_t MAX_CONTRACTS = 500;
inline constexpr std::array<uint32_t, 3> CONTRACT_STEPS = {1, 5, 10};

// The ticket's "−" and "+": one step down or up, kept within 1..500.
uint32_t contracts_minus(uint32_t contracts, uint32_t step);
uint32_t contracts_plus(uint32_t contracts, uint32_t step);

}  // namespace model::orders
