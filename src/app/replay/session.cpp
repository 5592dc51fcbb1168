/*
 * Runs one open Replay over a tape: opening it, revealing ticks by playback or by steps, moving
 * between days, resizing its chart and re-timing its bars. The state moves through `cursor`, the
 * count of revealed ticks with TICKS_PER_CANDLE ticks per candle, while `bars` group candle
 * indexes for the current time frame. Every operation that moves the cursor then settles the trade
 * book at it, passing truncate when the move went back in time. Changes the painter must see bump
 * `revision`. create_replay must succeed first: the other operations index `bars` and `candles` as
 * if they were not empty.
 */
#include "app/replay/session.h"

#include <algorithm>

#include "model/candle_file.h"
#include "model/money_format.h"

namespace app {

namespace {

using model::TICKS_PER_CANDLE;

// A bar's day and time come from its first candle.
int64_t day_of_bar(const ReplayState& r, size_t bar) { return model::day_number(r.candles[r.bars[bar].first].minute); }
bool bar_has_time(const ReplayState& r, size_t bar) { return r.candles[r.bars[bar].first].has_time; }

// The date is the label up to its first space, or the whole label when it has none.
std::string date_of_bar(const ReplayState& r, size_t bar) {
    std::string_view label = r.candles[r.bars[bar].first].label.view();
    return std::string(label.substr(0, label.find(' ')));
}

// Settles the book at the cursor; the stop or target exit report, if any.
std::string settle(ReplayState& r, bool truncate) {
    // The book is settled against the revealed ticks; a stop or target exit yields a report,
    // anything else an empty text.
    auto report = model::orders::settle_position(r.book, r.ticks, r.cursor, truncate, quote_units(r));
    return report ? *report : std::string();
}

// A day's first bar on screen: cursor placed, view centred on it, following.
void show_bar(ReplayState& r, size_t bar) {
    // Places the bar just left of the middle: with 60 visible bars, bar 40 gives first_visible 40
    // + 1 − 30 = 11, the bar's index 29 in the window; bar 10 clamps to 0. Callers set the cursor
    // before calling.
    r.first_visible = uint64_t(std::max<int64_t>(0, int64_t(bar) + 1 - int64_t(r.visible_count / 2)));
    r.following = true;
    fit_price_range(r, series_of(r));
    ++r.revision;
}

// The first bar at or after `from` whose day is past `day`, for a tape whose
// timed candles ascend (bars without a time never match).
std::optional<size_t> first_bar_after_day(const ReplayState& r, size_t from, int64_t day) {
    auto begin = r.bars.begin() + ptrdiff_t(from);
    // partition_point needs the predicate true then false: untimed bars count as before the day,
    // so they never split the range.
    auto it = std::partition_point(begin, r.bars.end(), [&](const model::BarSpan& b) {
        const auto& c = r.candles[b.first];
        return !c.has_time || model::day_number(c.minute) <= day;
    });
    if (it == r.bars.end()) return std::nullopt;
    return size_t(it - r.bars.begin());
}

}  // namespace

ChartSeries series_of(const ReplayState& replay) {
    return {replay.candles, replay.ticks, replay.bars, replay.cursor};
}

size_t replay_current_bar(const ReplayState& replay) { return current_bar(series_of(replay)); }

uint64_t day_first_tick(const ReplayState& replay) {
    // Zero while nothing is revealed. Otherwise, a day whose first bar starts at candle 100 begins
    // at tick 1200 with 12 ticks per candle.
    if (replay.bars.empty() || replay.cursor == 0) return 0;
    const size_t first = first_bar_of_day(replay.candles, replay.bars, replay_current_bar(replay));
    return replay.bars[first].first * TICKS_PER_CANDLE;
}

std::optional<int64_t> replay_current_day(const ReplayState& replay) {
    if (replay.bars.empty()) return std::nullopt;
    size_t bar = replay_current_bar(replay);
    if (!bar_has_time(replay, bar)) return std::nullopt;
    return day_of_bar(replay, bar);
}

double current_price(const ReplayState& replay) {
    if (replay.cursor == 0 || replay.ticks.empty()) return 0;
    // The min keeps a cursor past the end on the last tick; nothing revealed prices at 0.
    return replay.ticks[std::min<size_t>(replay.cursor, replay.ticks.size()) - 1];
}

model::orders::QuoteUnits quote_units(const ReplayState& r) {
    return {.point_value = r.point_value,
            .tick_size = r.tick_size,
            .price_decimals = r.price_decimals};
}

bool area_too_small(const base::RectF& area, float scale) {
    float least = MIN_CHART_SIDE * scale;
    // The negated comparisons also treat a NaN side as too small. At scale 1.5 the least side is
    // 240, so a 300×200 area is refused.
    return !(area.width >= least) || !(area.height >= least);
}

std::optional<CreatedReplay> create_replay(model::Tape tape, const base::RectF& area, std::optional<int64_t> day,
                                           OpeningPlace place) {
    // Refusing an empty tape here is what lets every later line index bars and candles.
    if (tape.candles.empty()) return std::nullopt;
    CreatedReplay out;
    ReplayState& r = out.replay;
    r.symbol = std::move(tape.symbol);
    r.candles = std::move(tape.candles);
    // A file brings its own grid and decimals; the carried tape's are inferred (5 points, none).
    r.tick_size = tape.tick_size > 0 ? tape.tick_size : model::infer_tick_size(r.candles);
    r.price_decimals = tape.price_decimals >= 0 ? tape.price_decimals : model::decimals_of(r.tick_size);
    r.ticks = model::build_tick_path(r.candles, r.tick_size);
    r.base_timeframe = model::infer_base_timeframe(r.candles);
    r.timeframe = model::initial_timeframe(r.base_timeframe);
    r.point_value = initial_point_value(r.symbol);
    r.bars = model::group_bars(r.candles, r.timeframe);
    r.days = model::list_days(r.candles);
    r.chart_rect = area;
    r.saved_rect = area;
    // Reveals the ticks up to the end of bar 30, or of the last bar when the tape has fewer.
    r.cursor = r.bars[std::min(OPENING_BARS - 1, r.bars.size() - 1)].end * TICKS_PER_CANDLE;
    r.visible_count = DEFAULT_VISIBLE_BARS;
    r.first_visible = 0;
    r.following = true;
    fit_price_range(r, series_of(r));
    std::string suffix;
    // A chosen day with no bars leaves the thirty-bar opening and adds nothing to the message.
    if (day) {
        if (jump_to_day(r, *day)) suffix = " em " + date_of_bar(r, replay_current_bar(r));
    } else if (place == OpeningPlace::FileStart) {
        // With two or more days the second day opens, so the whole first day stands on the chart
        // as history.
        if (r.days.size() >= 2 && jump_to_day(r, r.days[1])) {
            suffix = " na abertura de " + date_of_bar(r, replay_current_bar(r)) + ", com " + date_of_bar(r, 0) +
                     " no gráfico como histórico";
        } else if (!r.days.empty() && jump_to_day(r, r.days[0])) {
            suffix = " na abertura de " + date_of_bar(r, replay_current_bar(r));
        } else {
            // No times to find a day by: half the file stays ahead to play.
            const size_t bar = std::min(OPENING_BARS - 1, (r.bars.size() - 1) / 2);
            r.cursor = r.bars[bar].end * TICKS_PER_CANDLE;
            suffix = " no candle " + std::to_string(bar + 1) + " de " + std::to_string(r.bars.size());
        }
    }
    out.message = "Replay" + suffix + ": Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play";
    return out;
}

void move_chart_area(ReplayState& replay, const base::RectF& area) {
    // The ticket goes back to its default place, and saved_rect keeps its old value.
    replay.chart_rect = area;
    replay.maximized = false;
    replay.ticket_moved = false;
    ++replay.revision;
}

bool jump_to_day(ReplayState& replay, int64_t day) {
    // Finds the first bar whose day is not before `day`, then requires that exact day.
    auto it = std::partition_point(replay.bars.begin(), replay.bars.end(), [&](const model::BarSpan& b) {
        const auto& c = replay.candles[b.first];
        return !c.has_time || model::day_number(c.minute) < day;
    });
    if (it == replay.bars.end()) return false;
    const auto& c = replay.candles[it->first];
    if (!c.has_time || model::day_number(c.minute) != day) return false;
    size_t bar = size_t(it - replay.bars.begin());
    // Only the opening tick is revealed: a first candle 50 gives cursor 601, priced at ticks[600].
    replay.cursor = replay.bars[bar].first * TICKS_PER_CANDLE + 1;
    show_bar(replay, bar);
    return true;
}

std::string choose_day(ReplayState& replay, int64_t day) {
    // binary_search relies on `days` being sorted.
    if (!std::binary_search(replay.days.begin(), replay.days.end(), day)) return NO_SESSION_TEXT;
    // The current day is read before the jump, so a move to an earlier day settles with truncate.
    auto before = replay_current_day(replay);
    if (!jump_to_day(replay, day)) return NO_SESSION_TEXT;
    bool back = before && day < *before;
    settle(replay, back);
    return "Abertura de " + date_of_bar(replay, replay_current_bar(replay));
}

base::Duration tick_interval(int64_t base_timeframe, uint8_t speed_index) {
    int64_t speed = REPLAY_SPEEDS[std::min<size_t>(speed_index, REPLAY_SPEEDS.size() - 1)];
    // A file of one bar per row (a day, or hours) plays a bar in the time a one-minute bar
    // takes: at its own pace a daily bar would take hours.
    if (model::one_bar_per_row(base_timeframe)) base_timeframe = 1;
    // base × 60 / 12 seconds of market time per tick, divided by the speed.
    return {std::max<int64_t>(base_timeframe, 1) * 60 * 1'000'000'000 / int64_t(TICKS_PER_CANDLE) / speed};
}

bool playing(const ReplayState& replay) { return replay.play_clock.has_value(); }

void play_pause(ReplayState& replay, base::Instant now) {
    if (replay.play_clock) {
        replay.play_clock.reset();
    } else {
        // Starting the clock now makes the first advance wait one full interval.
        replay.play_clock = now;
    }
    ++replay.revision;
}

PlaybackTick playback_tick(ReplayState& replay, base::Instant now, uint8_t speed_index) {
    PlaybackTick out;
    if (!replay.play_clock) return out;
    if (now - *replay.play_clock < tick_interval(replay.base_timeframe, speed_index)) return out;
    // The clock restarts at now, not at its previous value plus the interval, so a late tick never
    // triggers a burst.
    replay.play_clock = now;
    if (replay.cursor < replay.ticks.size()) {
        ++replay.cursor;
        keep_current_in_view(replay, series_of(replay));
        out.message = settle(replay, false);
        out.advanced = true;
    } else {
        replay.play_clock.reset();
        out.paused = true;
        out.message = END_OF_DATA_TEXT;
    }
    ++replay.revision;
    return out;
}

std::string step_forward(ReplayState& replay) {
    size_t b = replay_current_bar(replay);
    // A cursor already at the current bar's end moves on to finish the next bar; otherwise the
    // current bar is completed.
    if (replay.cursor >= replay.bars[b].end * TICKS_PER_CANDLE) ++b;
    if (b >= replay.bars.size()) {
        // Past the last bar, playback is stopped too, so play cannot keep running at the end.
        replay.play_clock.reset();
        ++replay.revision;
        return END_OF_DATA_TEXT;
    }
    replay.cursor = replay.bars[b].end * TICKS_PER_CANDLE;
    keep_current_in_view(replay, series_of(replay));
    ++replay.revision;
    return settle(replay, false);
}

std::string step_back(ReplayState& replay) {
    size_t b = replay_current_bar(replay);
    // The first bar cannot step back, and nothing changes.
    if (b == 0) return {};
    replay.cursor = replay.bars[b - 1].end * TICKS_PER_CANDLE;
    keep_current_in_view(replay, series_of(replay));
    ++replay.revision;
    return settle(replay, true);
}

std::string next_day(ReplayState& replay) {
    size_t bar = replay_current_bar(replay);
    if (!bar_has_time(replay, bar)) return NO_TIME_TEXT;
    auto next = first_bar_after_day(replay, bar, day_of_bar(replay, bar));
    if (!next) return "Não há próximo dia no arquivo";
    // Unlike jump_to_day, this reveals the next day's whole first bar. The settle report is not
    // shown, only the date.
    replay.cursor = replay.bars[*next].end * TICKS_PER_CANDLE;
    show_bar(replay, *next);
    settle(replay, false);
    return "Abertura de " + date_of_bar(replay, *next);
}

bool next_day_exists(const ReplayState& replay) {
    if (replay.bars.empty()) return false;
    size_t bar = replay_current_bar(replay);
    return bar_has_time(replay, bar) && first_bar_after_day(replay, bar, day_of_bar(replay, bar)).has_value();
}

std::string previous_day(ReplayState& replay) {
    size_t bar = replay_current_bar(replay);
    if (!bar_has_time(replay, bar)) return NO_TIME_TEXT;
    size_t first = first_bar_of_day(replay.candles, replay.bars, bar);
    if (first == 0) return "Não há dia anterior no arquivo";
    // first − 1 is the previous day's last bar, and its day's first bar is the target.
    size_t target = first_bar_of_day(replay.candles, replay.bars, first - 1);
    replay.cursor = replay.bars[target].end * TICKS_PER_CANDLE;
    show_bar(replay, target);
    settle(replay, true);
    return "Abertura de " + date_of_bar(replay, target);
}

std::string restart_day(ReplayState& replay) {
    // Playback stops before any check, even when the move is then refused.
    replay.play_clock.reset();
    ++replay.revision;
    size_t bar = replay_current_bar(replay);
    // The time is read from the candle of the last revealed tick, not from the bar's first candle.
    if (!replay.candles[(replay.cursor - 1) / TICKS_PER_CANDLE].has_time) return NO_TIME_TEXT;
    size_t first = first_bar_of_day(replay.candles, replay.bars, bar);
    replay.cursor = replay.bars[first].first * TICKS_PER_CANDLE + 1;
    show_bar(replay, first);
    settle(replay, true);
    return "Dia " + date_of_bar(replay, first) + " recomeçado";
}

void toggle_maximize(ReplayState& replay, const base::RectF& work_area) {
    if (replay.maximized) {
        replay.chart_rect = replay.saved_rect;
        replay.maximized = false;
    } else {
        // Keeps the rectangle from before maximizing, so restoring returns there.
        replay.saved_rect = replay.chart_rect;
        replay.chart_rect = work_area;
        replay.maximized = true;
    }
    ++replay.revision;
}

std::string set_timeframe(ReplayState& replay, size_t table_index) {
    int64_t t = model::timeframe_minutes(table_index);
    int64_t b = replay.base_timeframe;
    // Reads the time flag of the first candle, which create_replay guarantees exists.
    if (!model::timeframe_allowed(t, b, replay.candles.front().has_time)) {
        return "Os dados são de " + std::to_string(b) + " min: não dá para um tempo menor";
    }
    replay.timeframe = t;
    // The cursor stays put; only the bar holding it is found again in the new grouping.
    replay.bars = model::group_bars(replay.candles, t);
    int64_t current = int64_t(replay_current_bar(replay));
    int64_t back = std::min<int64_t>(int64_t(replay.visible_count) - 1, 29);
    // The current bar goes `back` bars from the left: with 60 visible bars and current bar 100,
    // first_visible is 71.
    replay.first_visible = uint64_t(std::max<int64_t>(0, current - back));
    replay.following = true;
    fit_price_range(replay, series_of(replay));
    ++replay.revision;
    return {};
}

std::string header_text(const ReplayState& replay) {
    return replay.symbol + "  ·  " + std::to_string(replay.timeframe) + " min  ·  " +
           std::to_string(replay_current_bar(replay) + 1) + "/" + std::to_string(replay.bars.size());
}

std::string operations_text(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " op" : " ops");
}

}  // namespace app
