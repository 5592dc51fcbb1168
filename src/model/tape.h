#pragma once
// The candle tape: the minute candles the Replay plays back, carried inside the
// executable, and the pure computations on them — trading days, bars of a time
// frame, the twelve-tick path of every candle and bars rebuilt from revealed
// ticks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// Ticks of the synthetic price path of one candle; entry 0 is the open,
// entry 11 the close.
inline constexpr size_t TICKS_PER_CANDLE = 12;

// Time-frame table: index -> bar length in minutes.
inline constexpr std::array<int64_t, 4> TIMEFRAME_TABLE = {1, 5, 15, 60};

// Bar length of a table index; indexes above the table use its last entry.
int64_t timeframe_minutes(size_t index);

// "dd/mm/yyyy hh:mm" held inline, so decoding 100,000 candles allocates
// nothing per candle and candles stay trivially copyable. Empty for a
// candle without a time.
struct CandleLabel {
    std::array<char, 16> chars{};
    uint8_t size = 0;

    std::string_view view() const { return {chars.data(), size}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    friend bool operator==(const CandleLabel& a, const CandleLabel& b) { return a.view() == b.view(); }
};

// One candle of the tape, or one bar aggregated from candles.
struct TapeCandle {
    bool has_time = false;  // always true for candles of the carried tape
    int64_t minute = 0;     // minutes since 1970-01-01 in exchange local time
    CandleLabel label;      // date and time of `minute`
    double open = 0, high = 0, low = 0, close = 0;  // points; low <= open, close <= high
};

struct Tape {
    std::string symbol;
    std::vector<TapeCandle> candles;
    double tick_size = 0;     // price grid; 0: inferred from the candles when the Replay starts
    int price_decimals = -1;  // decimals every price is shown with; -1: those of the tick
};

// Half-open range of candle indexes that forms one bar.
struct BarSpan {
    size_t first = 0;
    size_t end = 0;
    friend bool operator==(const BarSpan&, const BarSpan&) = default;
};

// Distinct day numbers (floor(minute / 1440)) of the timed candles, in order.
using DayList = std::vector<int64_t>;

// One stored record: 20 bytes, five little-endian i32 (minute, open, high,
// low, close). The loader and the tape generator both read and write it here.
struct TapeRecord {
    int32_t minute = 0;
    int32_t open = 0;
    int32_t high = 0;
    int32_t low = 0;
    int32_t close = 0;
    friend bool operator==(const TapeRecord&, const TapeRecord&) = default;
};
inline constexpr size_t TAPE_RECORD_BYTES = 20;

// The record stored in the TAPE_RECORD_BYTES bytes at p, as it stands.
TapeRecord read_tape_record(const uint8_t* p);
// Stores the record in the TAPE_RECORD_BYTES bytes at p.
void write_tape_record(const TapeRecord& record, uint8_t* p);

// The records carried in the executable: 100,000 little-endian records of
// 20 bytes (minute, open, high, low, close as i32).
std::span<const uint8_t> carried_tape_bytes();

// Decodes stored records (any whole number of them) into candles, with high
// and low widened to cover open and close.
std::vector<TapeCandle> decode_tape(std::span<const uint8_t> bytes);

// The carried tape, symbol "WINFUT".
Tape load_tape();

// floor(minute / 1440) and minute - 1440 * day, also for negative minutes.
int64_t day_number(int64_t minute);
int64_t minute_of_day(int64_t minute);

// "dd/mm/yyyy hh:mm" of a minute count.
CandleLabel label_of_minute(int64_t minute);

DayList list_days(std::span<const TapeCandle> candles);

// Bars of `timeframe` minutes, aligned to multiples of it since 1970-01-01;
// a time frame below 2 makes every candle its own bar.
std::vector<BarSpan> group_bars(std::span<const TapeCandle> candles, int64_t timeframe);

// The price grid: the smallest gap between distinct prices of the first 500
// candles, at most 1e9; 1 when all their prices are equal.
double infer_tick_size(std::span<const TapeCandle> candles);

// The spacing of the tape in minutes, from its first 200 neighbouring pairs.
int64_t infer_base_timeframe(std::span<const TapeCandle> candles);

// The time frame a Replay opens with: 5 minutes when the base divides it.
int64_t initial_timeframe(int64_t base);

// Whether bars of `timeframe` minutes can be built from a tape whose spacing
// is `base` minutes.
bool timeframe_allowed(int64_t timeframe, int64_t base, bool first_candle_has_time);

// Twelve ticks per candle: open, the nearer extreme, the other one, close,
// spread over eleven steps and rounded to the tick grid.
std::vector<double> build_tick_path(std::span<const TapeCandle> candles, double tick_size);

// The bar of `span` as revealed by the ticks before `tick_limit` (exclusive);
// nothing when none of its ticks is revealed yet.
std::optional<TapeCandle> aggregate_bar(std::span<const TapeCandle> candles, std::span<const double> ticks,
                                        BarSpan span, size_t tick_limit);

// Index of the bar that holds a candle: the first bar whose end is past it
// (the last bar for a candle beyond the list, 0 for an empty list).
size_t bar_of_candle(std::span<const BarSpan> bars, size_t candle_index);

}  // namespace model
