#include "model/tape.h"

#include <algorithm>
#include <cmath>

// The carried records, placed in the read-only data of the image by
// tape_data.S.
extern "C" const uint8_t lv_tape_begin[];
extern "C" const uint8_t lv_tape_end[];

namespace model {

namespace {

int32_t read_i32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void write_i32(int32_t v, uint8_t* p) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

struct CivilDate {
    int64_t year;
    int month;
    int day;
};

// Proleptic Gregorian date of a day number (day 0 = 1970-01-01), counted in
// 400-year eras of 146,097 days from 0000-03-01, which puts the leap day at the
// end of each counted year.
CivilDate civil_from_days(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;                                  // 0 .. 146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 .. 399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // 0 .. 365, from March 1st
    const int64_t mp = (5 * doy + 2) / 153;                               // 0 = March
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void put2(char* p, int64_t v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}

// "dd/mm/yyyy " of a day number.
void write_date(char* p, int64_t day) {
    const CivilDate c = civil_from_days(day);
    put2(p, c.day);
    p[2] = '/';
    put2(p + 3, c.month);
    p[5] = '/';
    const int64_t y = c.year < 0 ? 0 : c.year % 10000;  // four digits, as the label has room for
    put2(p + 6, y / 100);
    put2(p + 8, y % 100);
    p[10] = ' ';
}

void write_time(char* p, int64_t mod) {
    put2(p, mod / 60);
    p[2] = ':';
    put2(p + 3, mod % 60);
}

// std::round (half away from zero) without the library call and without
// branches on the data: the tick path rounds 1.2 million prices when a Replay
// opens. Adding the largest double below one half and truncating gives the
// same result as std::round for every |x| < 2^52; beyond that every double is
// already whole.
double round_half_away(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52, or NaN
    return double(int64_t(x + std::copysign(0.49999999999999994, x)));
}

// j / s for every leg length s of 1..11 steps, so that the per-tick position
// along a leg is a table read rather than a division (same values).
struct LegFractions {
    double f[TICKS_PER_CANDLE][TICKS_PER_CANDLE]{};
    constexpr LegFractions() {
        for (size_t s = 1; s < TICKS_PER_CANDLE; ++s)
            for (size_t j = 0; j <= s; ++j) f[s][j] = double(j) / double(s);
    }
};
constexpr LegFractions LEG_FRACTIONS;

double round_to_grid(double p, double tick) { return round_half_away(p / tick) * tick; }

// Writes the twelve ticks of one candle.
void candle_ticks(const TapeCandle& c, double tick, double* out) {
    const double o = c.open;
    const bool up = c.close >= o;
    const double e1 = up ? c.low : c.high;
    const double e2 = up ? c.high : c.low;
    const double d1 = std::fabs(e1 - o), d2 = std::fabs(e2 - e1), d3 = std::fabs(c.close - e2);
    const double total = d1 + d2 + d3;
    if (!(total > 0)) {
        const double p = round_to_grid(o, tick);
        std::fill(out, out + TICKS_PER_CANDLE, p);
        return;
    }
    constexpr int STEPS = int(TICKS_PER_CANDLE) - 1;
    int s1 = std::max(1, int(round_half_away(d1 / total * STEPS)));
    int s2 = std::max(1, int(round_half_away(d2 / total * STEPS)));
    int s3 = std::max(1, int(round_half_away(d3 / total * STEPS)));
    while (s1 + s2 + s3 > STEPS) {
        if (s3 >= std::max(s1, s2))
            --s3;
        else if (s2 >= s1)
            --s2;
        else
            --s1;
    }
    if (s1 + s2 + s3 <= STEPS - 1) {
        int& longest = d3 >= std::max(d1, d2) ? s3 : (d2 >= d1 ? s2 : s1);
        longest += STEPS - (s1 + s2 + s3);
    }
    size_t k = 0;
    out[k++] = o;
    const auto leg = [&](double from, double to, int steps) {
        const double* frac = LEG_FRACTIONS.f[steps];
        for (int j = 1; j <= steps; ++j) out[k++] = from + frac[j] * (to - from);
    };
    leg(o, e1, s1);
    leg(e1, e2, s2);
    leg(e2, c.close, s3);
    for (size_t i = 0; i < TICKS_PER_CANDLE; ++i) out[i] = round_to_grid(out[i], tick);
}

}  // namespace

int64_t timeframe_minutes(size_t index) { return TIMEFRAME_TABLE[std::min<size_t>(index, TIMEFRAME_TABLE.size() - 1)]; }

std::span<const uint8_t> carried_tape_bytes() { return {lv_tape_begin, size_t(lv_tape_end - lv_tape_begin)}; }

int64_t day_number(int64_t minute) {
    const int64_t q = minute / 1440;
    return (minute % 1440 < 0) ? q - 1 : q;
}

int64_t minute_of_day(int64_t minute) { return minute - 1440 * day_number(minute); }

CandleLabel label_of_minute(int64_t minute) {
    CandleLabel label;
    write_date(label.chars.data(), day_number(minute));
    write_time(label.chars.data() + 11, minute_of_day(minute));
    label.size = 16;
    return label;
}

TapeRecord read_tape_record(const uint8_t* p) {
    return {read_i32(p), read_i32(p + 4), read_i32(p + 8), read_i32(p + 12), read_i32(p + 16)};
}

void write_tape_record(const TapeRecord& r, uint8_t* p) {
    write_i32(r.minute, p);
    write_i32(r.open, p + 4);
    write_i32(r.high, p + 8);
    write_i32(r.low, p + 12);
    write_i32(r.close, p + 16);
}

std::vector<TapeCandle> decode_tape(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size() / TAPE_RECORD_BYTES;
    std::vector<TapeCandle> candles(n);
    // Consecutive candles share their day, so the date text is built once a day.
    int64_t cached_day = 0;
    char date[11] = {};
    bool have_date = false;
    const uint8_t* p = bytes.data();
    for (size_t i = 0; i < n; ++i, p += TAPE_RECORD_BYTES) {
        TapeCandle& c = candles[i];
        const TapeRecord r = read_tape_record(p);
        const int64_t minute = r.minute;
        const int64_t day = day_number(minute);
        if (!have_date || day != cached_day) {
            write_date(date, day);
            cached_day = day;
            have_date = true;
        }
        c.has_time = true;
        c.minute = minute;
        std::copy(date, date + 11, c.label.chars.data());
        write_time(c.label.chars.data() + 11, minute - 1440 * day);
        c.label.size = 16;
        c.open = r.open;
        c.high = r.high;
        c.low = r.low;
        c.close = r.close;
        c.high = std::max({c.high, c.open, c.close});
        c.low = std::min({c.low, c.open, c.close});
    }
    return candles;
}

Tape load_tape() { return Tape{"WINFUT", decode_tape(carried_tape_bytes())}; }

DayList list_days(std::span<const TapeCandle> candles) {
    DayList days;
    for (const TapeCandle& c : candles) {
        if (!c.has_time) continue;
        const int64_t d = day_number(c.minute);
        if (days.empty() || days.back() != d) days.push_back(d);
    }
    return days;
}

std::vector<BarSpan> group_bars(std::span<const TapeCandle> candles, int64_t timeframe) {
    std::vector<BarSpan> bars;
    if (timeframe < 2) {
        bars.resize(candles.size());
        for (size_t i = 0; i < candles.size(); ++i) bars[i] = {i, i + 1};
        return bars;
    }
    // Bucket of a timed candle; floor division keeps times before 1970 aligned.
    const auto bucket = [timeframe](int64_t minute) {
        const int64_t q = minute / timeframe;
        return (minute % timeframe < 0) ? q - 1 : q;
    };
    // Count first so that the list is allocated once.
    size_t count = 0;
    for (size_t i = 0; i < candles.size(); ++i) {
        const TapeCandle& c = candles[i];
        const bool joins = i > 0 && c.has_time && candles[i - 1].has_time &&
                           bucket(c.minute) == bucket(candles[i - 1].minute);
        if (!joins) ++count;
    }
    bars.reserve(count);
    for (size_t i = 0; i < candles.size(); ++i) {
        const TapeCandle& c = candles[i];
        if (!bars.empty()) {
            BarSpan& prev = bars.back();
            const TapeCandle& head = candles[prev.first];
            if (c.has_time && head.has_time && bucket(c.minute) == bucket(head.minute)) {
                prev.end = i + 1;
                continue;
            }
        }
        bars.push_back({i, i + 1});
    }
    return bars;
}

double infer_tick_size(std::span<const TapeCandle> candles) {
    // Prices differing by more than this are not a grid; a real gap is capped at it.
    constexpr double CAP = 1'000'000'000.0;
    // Without any gap there is no grid to find. A grid as coarse as the cap would round
    // every tick of the path to zero, so the path keeps whole points instead.
    constexpr double NONE = 1.0;
    const size_t n = std::min<size_t>(500, candles.size());
    std::vector<double> values;
    values.reserve(n * 4);
    for (size_t i = 0; i < n; ++i) {
        values.push_back(candles[i].open);
        values.push_back(candles[i].high);
        values.push_back(candles[i].low);
        values.push_back(candles[i].close);
    }
    std::sort(values.begin(), values.end());
    double best = CAP;
    bool found = false;
    for (size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 1e-9) {
            found = true;
            best = std::min(best, d);
        }
    }
    return found ? best : NONE;
}

int64_t infer_base_timeframe(std::span<const TapeCandle> candles) {
    int64_t best = 0;
    const size_t pairs = std::min<size_t>(200, candles.size() > 0 ? candles.size() - 1 : 0);
    for (size_t i = 0; i < pairs; ++i) {
        const TapeCandle& a = candles[i];
        const TapeCandle& b = candles[i + 1];
        if (!a.has_time || !b.has_time) continue;
        const int64_t d = b.minute - a.minute;
        if (d > 0 && (best == 0 || d < best)) best = d;
    }
    return best == 0 ? 1 : best;
}

int64_t initial_timeframe(int64_t base) {
    if (base > 5) return base;
    // A base of zero or less cannot come from inference; it is read as one
    // minute rather than divided by.
    if (base < 1) return 5;
    return 5 % base == 0 ? 5 : base;
}

bool timeframe_allowed(int64_t timeframe, int64_t base, bool first_candle_has_time) {
    if (timeframe == base) return true;
    return base > 0 && base < timeframe && first_candle_has_time && timeframe % base == 0;
}

std::vector<double> build_tick_path(std::span<const TapeCandle> candles, double tick_size) {
    // A grid of zero would divide by zero; the chart's own rounding treats a
    // tick as at least 1e-9 and so does the path.
    const double tick = std::max(tick_size, 1e-9);
    // Reserved once and appended to, so the 9.6 MB are written once rather
    // than zeroed first.
    std::vector<double> ticks;
    ticks.reserve(candles.size() * TICKS_PER_CANDLE);
    double one[TICKS_PER_CANDLE];
    for (const TapeCandle& c : candles) {
        candle_ticks(c, tick, one);
        ticks.insert(ticks.end(), one, one + TICKS_PER_CANDLE);
    }
    return ticks;
}

std::optional<TapeCandle> aggregate_bar(std::span<const TapeCandle> candles, std::span<const double> ticks,
                                        BarSpan span, size_t tick_limit) {
    const size_t limit = std::min(span.end * TICKS_PER_CANDLE, tick_limit);
    const size_t begin = span.first * TICKS_PER_CANDLE;
    if (!(begin < limit) || limit > ticks.size() || span.first >= candles.size()) return std::nullopt;
    TapeCandle bar = candles[span.first];
    bar.open = ticks[begin];
    bar.close = ticks[limit - 1];
    bar.high = bar.low = ticks[begin];
    for (size_t k = begin + 1; k < limit; ++k) {
        bar.high = std::max(bar.high, ticks[k]);
        bar.low = std::min(bar.low, ticks[k]);
    }
    return bar;
}

size_t bar_of_candle(std::span<const BarSpan> bars, size_t candle_index) {
    if (bars.empty()) return 0;
    const auto it =
        std::partition_point(bars.begin(), bars.end(), [candle_index](const BarSpan& b) { return b.end <= candle_index; });
    return std::min<size_t>(size_t(it - bars.begin()), bars.size() - 1);
}

}  // namespace model
