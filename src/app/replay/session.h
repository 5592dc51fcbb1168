#pragma once
// One open Replay: the tape with its tick path and bars, the playback cursor,
// the order book and the chart view, and the operations that open, play,
// step, move between days, resize and re-time it. Every operation returns the
// status text to show (empty for none); the application shows it, arms the
// timer and re-places the drawings.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/replay/chart_view.h"
#include "base/geometry.h"
#include "base/time.h"
#include "model/orders.h"
#include "model/tape.h"

namespace app {

// Playback speeds, times real time, by speed index.
inline constexpr std::array<int64_t, 4> REPLAY_SPEEDS = {5, 10, 15, 20};
inline constexpr uint8_t DEFAULT_SPEED_INDEX = 3;
// Bars revealed when a Replay opens.
inline constexpr size_t OPENING_BARS = 30;
// The smallest chart area side, times the display scale.
inline constexpr float MIN_CHART_SIDE = 160;

inline constexpr const char* END_OF_DATA_TEXT = "Fim do arquivo";
inline constexpr const char* NO_SESSION_TEXT = "Sem pregão neste dia";
inline constexpr const char* NO_TIME_TEXT = "O arquivo não tem horário para separar os dias";
inline constexpr const char* AREA_TOO_SMALL_TEXT = "Área pequena demais para o gráfico — arraste uma maior";

// The open Replay. The view fields (first_visible, visible_count, price range,
// zoom, offset, following, chart_rect, tick_size) come from ChartView.
struct ReplayState : ChartView {
    model::orders::TradeBook book;   // order log with the position, fills and closed trades it settles to
    double point_value = 1;          // money per point per contract
    uint64_t revision = 0;           // bumped on every change the chart painter must notice
    uint32_t contracts = 1;          // order size of the ticket, 1..500
    uint32_t contract_step = 1;      // step of the ticket's minus and plus: 1, 5 or 10
    std::string symbol;              // "WINFUT" for the carried tape
    std::vector<model::TapeCandle> candles;
    model::DayList days;
    std::vector<double> ticks;       // 12 per candle
    std::vector<model::BarSpan> bars;  // of the current time frame
    std::optional<base::Instant> play_clock;  // absent = paused; else the time of the last advance
    int64_t base_timeframe = 1;      // spacing of the tape in minutes
    int64_t timeframe = 1;           // bar length in minutes
    uint64_t cursor = 0;             // ticks revealed; the current price is ticks[cursor − 1]
    bool maximized = false;          // the chart fills the work area
    base::RectF saved_rect;          // where the chart returns when leaving maximized
    bool ticket_moved = false;       // the order ticket was dragged from its default place
    base::Point ticket_offset;       // ticket position relative to chart_rect when moved
};

// The view's data: tape, ticks, bars and cursor.
ChartSeries series_of(const ReplayState& replay);
// Index of the bar holding the current candle.
size_t replay_current_bar(const ReplayState& replay);
// Day number of the current bar's first candle; nothing when it has no time.
std::optional<int64_t> replay_current_day(const ReplayState& replay);
// The first tick of the current day's first bar: closed trades from there on are today's.
uint64_t day_first_tick(const ReplayState& replay);
// Price of the last revealed tick.
double current_price(const ReplayState& replay);
// What turns the Replay's points and prices into texts: point value, tick size
// and the decimals of prices on the chart as it stands.
model::orders::QuoteUnits quote_units(const ReplayState& replay);

// Whether a dragged area is too small for a chart at display scale s.
bool area_too_small(const base::RectF& area, float scale);

// A Replay over a loaded tape in `area`, thirty bars revealed, then on the
// chosen day's opening tick when that day has candles; the opening message
// names the day when the jump succeeded. Nothing for a tape without candles.
struct CreatedReplay {
    ReplayState replay;
    std::string message;
};
// Where a Replay opens when no day was chosen: thirty bars in (the carried tape), or at a
// teacher's file's start — the opening of its second day with the first on the chart as
// history, the opening of its only day, or halfway into a file without times (at most
// thirty bars in), the opening message saying which.
enum class OpeningPlace : uint8_t { ThirtyBars, FileStart };
std::optional<CreatedReplay> create_replay(model::Tape tape, const base::RectF& area, std::optional<int64_t> day,
                                           OpeningPlace place = OpeningPlace::ThirtyBars);

// The chart moves to another area, the Replay otherwise unchanged.
void move_chart_area(ReplayState& replay, const base::RectF& area);

// Choosing a day while a Replay is open: its opening tick, orders after it
// dropped only when the day lies before the current one.
std::string choose_day(ReplayState& replay, int64_t day);
// The opening tick of a day (false when the day has no bars).
bool jump_to_day(ReplayState& replay, int64_t day);

// What one animation tick did.
struct PlaybackTick {
    bool advanced = false;  // one more tick revealed
    bool paused = false;    // playback stopped at the end of the data
    std::string message;
};
// One tick at most per call, when the interval of the speed has passed since
// the last advance; lost time is not caught up.
PlaybackTick playback_tick(ReplayState& replay, base::Instant now, uint8_t speed_index);
// Seconds between two ticks at a speed index (indexes above 3 use 20×).
base::Duration tick_interval(int64_t base_timeframe, uint8_t speed_index);
void play_pause(ReplayState& replay, base::Instant now);
bool playing(const ReplayState& replay);

std::string step_forward(ReplayState& replay);
std::string step_back(ReplayState& replay);
std::string next_day(ReplayState& replay);
// Whether next_day would move: the current bar has a time and a later day follows.
bool next_day_exists(const ReplayState& replay);
std::string previous_day(ReplayState& replay);
std::string restart_day(ReplayState& replay);

// Maximized to the work area, or back to the saved rectangle.
void toggle_maximize(ReplayState& replay, const base::RectF& work_area);

// Bars of another time frame (table index); the refusal text when the data
// cannot make them, the cursor never moves.
std::string set_timeframe(ReplayState& replay, size_t table_index);

// A count of operations: "1 op", "0 ops", "12 ops".
std::string operations_text(uint64_t count);

// The header line: "WINFUT  ·  5 min  ·  12/1.234" (bot status appended by the caller).
std::string header_text(const ReplayState& replay);

}  // namespace app
