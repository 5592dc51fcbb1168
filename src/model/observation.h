#pragma once
// One of the user's own Replay trades, observed as an example for the bot:
// the record of what was traded and seen, and its line in the observation
// log (one compact JSON object, keys in a fixed order).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/bot_rules.h"
#include "model/tape.h"

namespace model {

// File name of the observation log, in the program's folder under APPDATA.
inline constexpr std::string_view OBSERVATION_FILE = "observacoes.jsonl";

// What an order of the log did, as the line names it.
enum class ObservedAction : uint8_t { Compra = 0, Venda = 1, Zerar = 2, Virar = 3, Stop = 4, Alvo = 5 };

// Why a position was closed: an order (the ticket's or the bot's), the stop or the target.
enum class ObservedExitReason : uint8_t { Mercado = 0, Stop = 1, Alvo = 2 };

// "compra", "venda", "zerar", "virar", "stop", "alvo".
std::string_view observed_action_name(ObservedAction a);
// "mercado", "stop", "alvo".
std::string_view observed_exit_reason_name(ObservedExitReason r);

// An order of the trade's range of ticks.
struct ObservedOrder {
    std::optional<int64_t> minute;  // of the candle holding the order's tick; none without time
    ObservedAction action = ObservedAction::Compra;
    uint32_t contracts = 0;  // market orders; 0 for the other kinds
    double price = 0;        // stop and target: the level; others: the price at the order's tick
};

// A closed position of the trade's range of ticks.
struct ObservedExit {
    std::optional<int64_t> minute;  // of the candle holding the exit tick
    uint32_t contracts = 0;
    double entry_price = 0;  // average price of the position closed
    double exit_price = 0;
    ObservedExitReason reason = ObservedExitReason::Mercado;
    double points = 0;  // contracts x (exit - entry) for a long, x (entry - exit) for a short
};

// A bar as the line holds it: [minute, open, high, low, close].
struct ObservedBar {
    std::optional<int64_t> minute;  // of the bar's first candle; none without time
    double open = 0, high = 0, low = 0, close = 0;
};

// The bars around the entry: the complete bars before the entry bar (at most
// 66, oldest first), the entry bar as formed up to the entry tick, and what
// the rules made of the bars before.
struct ObservedBars {
    std::vector<ObservedBar> candles;
    std::optional<ObservedBar> entry_bar;
    std::optional<Signal> rule;
};

// One observed trade, everything its line says.
struct ObservedTrade {
    std::string symbol;
    int64_t timeframe = 5;                 // minutes, of the bars below
    std::optional<int64_t> entry_minute;   // of the candle holding the entry tick
    SignalSide side = SignalSide::Buy;     // of the entry fill
    double entry_price = 0;                // of the entry fill
    std::vector<ObservedOrder> orders;     // in log order
    std::vector<ObservedExit> exits;       // in their order
    ObservedBars bars;
};

// The rules' settings for the observation's "regra", whatever the bot is set to:
// target 100 points, stop behind the wick.
inline constexpr BotSettings OBSERVATION_RULE_SETTINGS{.target_points = 100, .stop_mode = StopMode::BehindWick};

// Contracts of the trade: the sum of its exits, 1 when that is 0.
uint32_t observed_contracts(const ObservedTrade& t);
// Points of the trade: the sum of its exits' points.
double observed_points(const ObservedTrade& t);

// The minute of the candle holding a tick (a tick past the path counts as the
// last one); none when that candle has no time or there is no candle.
std::optional<int64_t> minute_of_tick(std::span<const TapeCandle> candles, uint64_t tick);

// The price at a tick, the last tick of the path for a tick past it; 0 for an empty path.
double price_at_tick(std::span<const double> ticks, uint64_t tick);

// The bars of a trade that began at `start_tick`, in the time frame of `spans`,
// with the rules evaluated on the complete bars before the entry bar.
ObservedBars observe_bars(std::span<const TapeCandle> candles, std::span<const double> ticks,
                          std::span<const BarSpan> spans, uint64_t start_tick, double tick_size);

// The log line of a trade, without the line feed.
std::string observation_line(const ObservedTrade& t);

}  // namespace model
