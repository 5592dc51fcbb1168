#pragma once
// The bot's rules: three price-action setups ("violinada", "rompimento",
// "teste do rompimento") recognised on the bars of the chart's time frame, and
// the stop and target of the trade they propose. Pure: bars and settings in,
// an optional signal out; when and how a signal is traded is the runner's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/tape.h"

namespace model {

// Bars handed to the rules: the signal bar and up to 65 before it.
inline constexpr size_t BOT_BARS = 66;

// Where the stop goes: two ticks behind the signal bar's wick, or a fixed
// number of points from the entry.
enum class StopMode : uint8_t { BehindWick = 0, Fixed50 = 1, Fixed100 = 2, Fixed150 = 3 };

// The distance of a fixed stop in points; nothing for the stop behind the wick.
std::optional<double> fixed_stop_points(StopMode mode);

// Chosen in the Bot flyout; the defaults are the flyout's.
struct BotSettings {
    uint32_t target_points = 100;  // 50, 100, 150 or 200
    StopMode stop_mode = StopMode::BehindWick;
    friend bool operator==(const BotSettings&, const BotSettings&) = default;
};

enum class Trend : uint8_t { Alta = 0, Baixa = 1, Lateral = 2 };

enum class Setup : uint8_t { Violinada = 0, Rompimento = 1, TesteDoRompimento = 2 };

enum class SignalSide : uint8_t { Buy = 0, Sell = 1 };

// "alta", "baixa", "lateral": the words sent to the AI.
std::string_view trend_name(Trend t);
// "violinada", "rompimento", "teste do rompimento": shown to the user and sent to the AI.
std::string_view setup_name(Setup s);
// "compra" or "venda".
std::string_view side_name(SignalSide s);

// A proposed trade, entered at the market at the signal bar's close.
struct Signal {
    uint64_t reference_bar = 0;  // index, within the bars evaluated, of the pivot bar
    double zone_low = 0;         // the price zone the setup refers to, drawn on the chart
    double zone_high = 0;
    double stop = 0;
    double target = 0;
    Setup setup = Setup::Violinada;
    SignalSide side = SignalSide::Buy;
    friend bool operator==(const Signal&, const Signal&) = default;
};

// Up, down or sideways, from the 20-bar average of the closes now and five bars
// earlier; fewer than 25 bars are always sideways.
Trend trend(std::span<const TapeCandle> bars);

// The signal of the last bar (oldest bar first, the last one just closed), if
// any. Never signals in the lunch hour (signal bar at 12:00..12:59).
std::optional<Signal> evaluate(std::span<const TapeCandle> bars, const BotSettings& settings, double tick_size);

// The first of the bars the rules judge when bar `last_bar` has just closed:
// a signal's reference bar counts from it.
inline size_t first_bar_for_rules(size_t last_bar) { return last_bar >= BOT_BARS - 1 ? last_bar - (BOT_BARS - 1) : 0; }

// The bars the rules judge when bar `last_bar` has just closed: bars
// first_bar_for_rules(last_bar) .. last_bar of `spans`, each built from the
// ticks before `tick_limit`. Empty when `last_bar` has no revealed tick.
std::vector<TapeCandle> bars_for_rules(std::span<const TapeCandle> candles, std::span<const double> ticks,
                                       std::span<const BarSpan> spans, size_t last_bar, size_t tick_limit);

// The bar that `cursor` (the count of revealed ticks) has just completed:
// the bar holding the current candle, when the cursor stands exactly at its end.
std::optional<size_t> bar_closed_at(std::span<const BarSpan> spans, uint64_t cursor);

// Whether bar `a` ends its trading day: no bar follows it, or the next one
// starts on another day. Bars without a time form one session.
bool last_bar_of_day(std::span<const TapeCandle> candles, std::span<const BarSpan> spans, size_t a);

}  // namespace model
