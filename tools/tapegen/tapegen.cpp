#include "tapegen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

// The model, from the outside in:
// - a session calendar (weekdays minus exchange holidays, fixed opening minutes);
// - an efficient log price that moves in sixteen trades a minute with
//   fat-tailed steps, a volatility made of a day level (persistent from day to
//   day), a time-of-day profile, a slow intraday stochastic factor and rare
//   news jumps that also lift the factor, plus a small per-day drift so that
//   trend days exist next to range days;
// - a short-lived transient around the efficient price (overshoot and
//   bounce), which gives the slight negative autocorrelation of minute returns;
// - overnight gaps drawn from a Laplace law;
// - a slow correction through a handful of anchor closes that shapes the
//   months (rally into the winter, sell-off into November), then local bumps
//   that place the tape's extremes exactly where they must be.
// Prices are rounded to the 5-point grid only at the very end.

namespace tapegen {

namespace {

constexpr int SUBSTEPS = 16;           // trades per minute
constexpr int LAST_MINUTE = 18 * 60 + 24;
constexpr double TICK = 5.0;

constexpr int32_t FIRST_OPEN_OF_MODEL = 186890;  // close of the second fixed candle
constexpr int32_t LAST_OPEN = 168820;            // open of the fixed last candle
constexpr int32_t PRICE_MAX = 213385;
constexpr int32_t PRICE_MIN = 166470;

// Volatility: base per minute (log units) and its shape over the day. The
// hour weights are tuned so that the mean hourly high-low follows the real
// contract's profile (the 10:00 hour the busiest, a flat afternoon).
constexpr double SIGMA_MINUTE = 0.000415;
constexpr std::array<double, 10> HOUR_WEIGHT = {
    0.99,  // 09
    1.00,  // 10
    0.90,  // 11
    0.84,  // 12
    0.73,  // 13
    0.74,  // 14
    0.66,  // 15
    0.65,  // 16
    0.60,  // 17
    0.40,  // 18:00-18:24, the quiet run into the closing call
};
constexpr double OPENING_BURST = 0.9;   // extra weight on the first minutes
constexpr double OPENING_DECAY = 4.0;   // minutes

constexpr double DAY_VOL_SD = 0.26;
constexpr double DAY_VOL_RHO = 0.55;
constexpr double INTRA_VOL_SD = 0.30;
constexpr double INTRA_VOL_TAU = 45.0;  // minutes
constexpr double TREND_SD = 0.55;       // day drift, in units of the day's sigma

constexpr double JUMP_PROB = 1.0 / 700.0;
constexpr double NEWS_JUMP_PROB = 0.22;  // at the minutes data are released
constexpr double JUMP_KICK = 0.55;       // rise of the intraday factor after a jump

constexpr double TRANSIENT_RATIO = 0.36;  // transient sd relative to the minute sigma
constexpr double TRANSIENT_LIFE = 0.8;    // minutes
// Intraday swings that fade within the half hour: they widen 5-minute bars
// without widening the day.
constexpr double SWING_RATIO = 2.3;
constexpr double SWING_LIFE = 20.0;  // minutes

constexpr double GAP_SCALE = 0.0058;  // Laplace scale of the overnight log return
constexpr double GAP_LEAN = 1.0;      // pull of the gap's direction towards yesterday's mid-range

// Closes the months pass through (session index, price); the extremes are
// placed afterwards around the first and last of the marked ones.
struct Anchor {
    int session;
    double price;
};
constexpr std::array<Anchor, 7> ANCHORS = {{
    {20, 180500},
    {48, 197500},
    {70, 191000},
    {102, 210000},
    {126, 200500},
    {149, 182000},
    {166, 168900},
}};

constexpr int BUMP_HALF_WIDTH = 4 * 565;  // candles

// xoshiro256** seeded through splitmix64: fixed, portable bit streams.
struct Rng {
    uint64_t s[4];
    bool has_spare = false;
    double spare = 0.0;

    explicit Rng(uint64_t seed) {
        uint64_t x = seed;
        for (auto& w : s) {
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            w = z ^ (z >> 31);
        }
    }
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t next() {
        const uint64_t result = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    // Uniform in the open interval (0, 1).
    double uniform() { return (double(next() >> 11) + 0.5) * 0x1.0p-53; }
    double normal() {
        if (has_spare) {
            has_spare = false;
            return spare;
        }
        double u, v, q;
        do {
            u = 2.0 * uniform() - 1.0;
            v = 2.0 * uniform() - 1.0;
            q = u * u + v * v;
        } while (q >= 1.0 || q == 0.0);
        const double f = std::sqrt(-2.0 * std::log(q) / q);
        spare = v * f;
        has_spare = true;
        return u * f;
    }
    // Student t with 4 degrees of freedom scaled to unit variance, clipped so
    // that one trade never carries an absurd move.
    double fat() {
        const double z = normal();
        const double chi2 = -2.0 * std::log(uniform() * uniform());
        const double t = z / std::sqrt(chi2 / 4.0) / std::numbers::sqrt2;
        return std::clamp(t, -10.0, 10.0);
    }
    double laplace(double b) {
        const double u = uniform() - 0.5;
        return u < 0 ? b * std::log(1.0 + 2.0 * u) : -b * std::log(1.0 - 2.0 * u);
    }
};

struct Session {
    int64_t day = 0;
    int first_minute = 0;  // minute of day of the first candle
};

std::vector<Session> build_sessions(Rng& rng) {
    const int64_t first = days_from_civil(2026, 3, 5);
    const int64_t last = days_from_civil(2026, 11, 18);
    const std::array<int64_t, 7> holidays = {
        days_from_civil(2026, 4, 3),  days_from_civil(2026, 4, 21), days_from_civil(2026, 5, 1),
        days_from_civil(2026, 6, 4),  days_from_civil(2026, 9, 7),  days_from_civil(2026, 10, 12),
        days_from_civil(2026, 11, 2),
    };
    std::vector<Session> sessions;
    for (int64_t d = first; d <= last; ++d) {
        const int64_t weekday = ((d % 7) + 11) % 7;  // 0 = Sunday; day 0 was a Thursday
        if (weekday == 0 || weekday == 6) continue;
        if (std::find(holidays.begin(), holidays.end(), d) != holidays.end()) continue;
        sessions.push_back({d, 9 * 60});
    }
    if (sessions.size() != 178) {
        std::fprintf(stderr, "tapegen: calendar gives %zu sessions\n", sessions.size());
        std::abort();
    }
    // The feed's first candle comes at 09:00, 09:02 or 09:03 depending on how
    // long the opening auction ran. The first session starts at 10:16 with 489
    // candles; the other 177 must hold 99,511, i.e. 494 minutes fewer than 177
    // full days: 150 late openings at 09:03 and 22 at 09:02 do that.
    std::vector<int> starts(177, 9 * 60);
    std::fill(starts.begin(), starts.begin() + 150, 9 * 60 + 3);
    std::fill(starts.begin() + 150, starts.begin() + 172, 9 * 60 + 2);
    for (size_t i = starts.size() - 1; i > 0; --i) {
        const size_t j = size_t(rng.next() % (i + 1));
        std::swap(starts[i], starts[j]);
    }
    sessions[0].first_minute = 10 * 60 + 16;
    for (size_t i = 1; i < sessions.size(); ++i) sessions[i].first_minute = starts[i - 1];
    return sessions;
}

double hour_weight(int minute_of_day) {
    const int hour = minute_of_day / 60;
    return HOUR_WEIGHT[size_t(std::clamp(hour, 9, 18) - 9)];
}

// Minutes at which data releases and the cash market's opening tend to move
// the future.
bool is_news_minute(int minute_of_day) {
    switch (minute_of_day) {
        case 9 * 60 + 30:
        case 10 * 60:
        case 10 * 60 + 30:
        case 11 * 60:
        case 15 * 60:
        case 16 * 60:
            return true;
        default:
            return false;
    }
}

struct LogCandle {
    double open, high, low, close;
};

void shift(LogCandle& c, double by) {
    c.open += by;
    c.high += by;
    c.low += by;
    c.close += by;
}

// Raised-cosine bump: full weight at the centre, zero at both edges; the
// edges are kept inside [lo, hi] so that the anchored ends never move.
void apply_bump(std::vector<LogCandle>& c, size_t center, double amount, size_t lo, size_t hi) {
    const size_t left = std::min<size_t>(BUMP_HALF_WIDTH, center - lo);
    const size_t right = std::min<size_t>(BUMP_HALF_WIDTH, hi - center);
    if (left == 0 || right == 0) return;
    shift(c[center], amount);
    for (size_t k = 1; k < left; ++k)
        shift(c[center - k], amount * 0.5 * (1.0 + std::cos(std::numbers::pi * double(k) / double(left))));
    for (size_t k = 1; k < right; ++k)
        shift(c[center + k], amount * 0.5 * (1.0 + std::cos(std::numbers::pi * double(k) / double(right))));
}

uint64_t g_last_seed = 0;

// Day range (percent of price) at cumulative shares of days: the real
// contract's distribution, used to map the model's days onto it by rank.
struct RangeKnot {
    double share;
    double pct;
};
constexpr std::array<RangeKnot, 8> RANGE_QUANTILES = {{
    {0.00, 0.62},
    {0.05, 0.83},
    {0.30, 1.25},
    {0.50, 1.50},
    {0.60, 1.67},
    {0.79, 2.08},
    {0.89, 2.50},
    {1.00, 3.70},
}};

double range_at_share(double q) {
    for (size_t k = 1; k < RANGE_QUANTILES.size(); ++k) {
        const RangeKnot a = RANGE_QUANTILES[k - 1], b = RANGE_QUANTILES[k];
        if (q <= b.share) return a.pct + (q - a.share) / (b.share - a.share) * (b.pct - a.pct);
    }
    return RANGE_QUANTILES.back().pct;
}

// One attempt with one seed; empty when the extremes could not be placed.
std::vector<Record> attempt(uint64_t seed) {
    Rng rng(seed);
    const std::vector<Session> sessions = build_sessions(rng);
    const size_t n_sessions = sessions.size();

    std::vector<Record> out;
    out.reserve(RECORD_COUNT);
    // Log prices relative to the efficient price at the day's open.
    std::vector<LogCandle> lc;
    lc.reserve(RECORD_COUNT);
    std::vector<size_t> session_first(n_sessions), session_end(n_sessions);
    std::vector<double> gap(n_sessions, 0.0), close_move(n_sessions, 0.0);

    double logm = std::log(double(FIRST_OPEN_OF_MODEL));
    double transient = 0.0;
    double swing = 0.0;
    double intra = 0.0;
    double day_z = 0.0;
    double prev_hi = 0.0, prev_lo = 0.0, prev_close = 0.0;  // the last session's trades
    const double intra_keep = std::exp(-1.0 / INTRA_VOL_TAU);
    const double intra_fresh = INTRA_VOL_SD * std::sqrt(1.0 - intra_keep * intra_keep);
    const double tr_keep = std::exp(-1.0 / (SUBSTEPS * TRANSIENT_LIFE));
    const double tr_fresh = TRANSIENT_RATIO * std::sqrt(1.0 - tr_keep * tr_keep);
    const double sw_keep = std::exp(-1.0 / (SUBSTEPS * SWING_LIFE));
    const double sw_fresh = SWING_RATIO * std::sqrt(1.0 - sw_keep * sw_keep);
    const double sub_scale = 1.0 / std::sqrt(double(SUBSTEPS));

    for (size_t si = 0; si < n_sessions; ++si) {
        const Session& s = sessions[si];
        day_z = DAY_VOL_RHO * day_z + std::sqrt(1.0 - DAY_VOL_RHO * DAY_VOL_RHO) * rng.normal();
        const double day_factor = std::exp(DAY_VOL_SD * day_z - 0.5 * DAY_VOL_SD * DAY_VOL_SD);
        intra *= 0.4;  // the night calms most of yesterday's excitement
        int start = s.first_minute;
        if (si == 0) {
            // The first two candles of the tape are fixed; the model starts at
            // the close of the second one.
            out.push_back({int32_t(s.day * 1440 + 616), 187035, 187065, 186890, 186950});
            out.push_back({int32_t(s.day * 1440 + 617), 186950, 186950, 186830, 186890});
            lc.push_back({});
            lc.push_back({});
            start += 2;
        } else {
            // Overnight news moves the open, and more often back into
            // yesterday's range than further out of it.
            const double pos = prev_hi > prev_lo ? (prev_close - prev_lo) / (prev_hi - prev_lo) : 0.5;
            const double up = 0.5 + GAP_LEAN * (0.5 - pos);
            const double size = std::fabs(rng.laplace(GAP_SCALE));
            gap[si] = rng.uniform() < up ? size : -size;
            logm += gap[si];
        }
        const double day_open = logm;
        session_first[si] = lc.size();
        prev_hi = -1e300;
        prev_lo = 1e300;

        // The day's drift: its own mood plus the pull towards the next close
        // the months must pass through.
        double var_day = 0.0;
        for (int m = start; m <= LAST_MINUTE; ++m) {
            const double w = hour_weight(m);
            var_day += w * w;
        }
        const double sigma_day = SIGMA_MINUTE * day_factor * std::sqrt(var_day);
        double target = std::log(double(LAST_OPEN));
        double days_left = double(n_sessions - si);
        for (const Anchor& a : ANCHORS) {
            if (size_t(a.session) >= si) {
                target = std::log(a.price);
                days_left = double(size_t(a.session) - si + 1);
                break;
            }
        }
        const double pull = (target - logm) / days_left;
        const double drift = (TREND_SD * rng.normal() * sigma_day + pull) / double(LAST_MINUTE - start + 1);

        for (int m = start; m <= LAST_MINUTE; ++m) {
            intra = intra * intra_keep + intra_fresh * rng.normal();
            const double jump_p = JUMP_PROB + (is_news_minute(m) ? NEWS_JUMP_PROB : 0.0);
            const bool jump = rng.uniform() < jump_p;
            if (jump) intra += JUMP_KICK;
            const double since_open = double(m - s.first_minute);
            const double weight =
                hour_weight(m) * (1.0 + (si == 0 ? 0.0 : OPENING_BURST * std::exp(-since_open / OPENING_DECAY)));
            const double sigma = SIGMA_MINUTE * day_factor * weight *
                                 std::exp(intra - 0.5 * INTRA_VOL_SD * INTRA_VOL_SD);
            double jump_size = 0.0;
            int jump_at = -1;
            if (jump) {
                jump_size = sigma * (2.0 + 4.0 * rng.uniform()) * (rng.uniform() < 0.5 ? -1.0 : 1.0);
                jump_at = int(rng.next() % SUBSTEPS);
            }
            LogCandle c{};
            for (int k = 0; k < SUBSTEPS; ++k) {
                logm += sigma * sub_scale * rng.fat() + drift / SUBSTEPS;
                if (k == jump_at) logm += jump_size;
                transient = transient * tr_keep + tr_fresh * sigma * rng.normal();
                swing = swing * sw_keep + sw_fresh * sigma * rng.normal();
                const double p = logm + transient + swing;
                prev_hi = std::max(prev_hi, p);
                prev_lo = std::min(prev_lo, p);
                prev_close = p;
                const double rel = p - day_open;
                if (k == 0) {
                    c = {rel, rel, rel, rel};
                } else {
                    c.high = std::max(c.high, rel);
                    c.low = std::min(c.low, rel);
                    c.close = rel;
                }
            }
            out.push_back({int32_t(s.day * 1440 + m), 0, 0, 0, 0});
            lc.push_back(c);
        }
        session_end[si] = lc.size();
        close_move[si] = logm - day_open;
    }
    if (out.size() != RECORD_COUNT) {
        std::fprintf(stderr, "tapegen: %zu candles instead of %zu\n", out.size(), RECORD_COUNT);
        std::abort();
    }

    // Map the days' ranges onto the real distribution by rank: a day keeps its
    // place among the others (calm stays calm, wild stays wild, clusters stay)
    // and takes the range of that place. The partial first day keeps its own.
    std::vector<double> scale(n_sessions, 1.0);
    {
        std::vector<std::pair<double, size_t>> ranked;
        for (size_t si = 1; si < n_sessions; ++si) {
            double hi = -1e300, lo = 1e300;
            for (size_t i = session_first[si]; i < session_end[si]; ++i) {
                hi = std::max(hi, lc[i].high);
                lo = std::min(lo, lc[i].low);
            }
            ranked.push_back({hi - lo, si});
        }
        std::sort(ranked.begin(), ranked.end());
        for (size_t r = 0; r < ranked.size(); ++r) {
            const double want = range_at_share((double(r) + 0.5) / double(ranked.size())) / 100.0;
            scale[ranked[r].second] = want / ranked[r].first;
        }
    }
    std::vector<size_t> session_last(n_sessions);
    double level = std::log(double(FIRST_OPEN_OF_MODEL));
    for (size_t si = 0; si < n_sessions; ++si) {
        if (si > 0) level += scale[si - 1] * close_move[si - 1] + gap[si];
        for (size_t i = session_first[si]; i < session_end[si]; ++i) {
            LogCandle& c = lc[i];
            c = {level + scale[si] * c.open, level + scale[si] * c.high, level + scale[si] * c.low,
                 level + scale[si] * c.close};
        }
        session_last[si] = session_end[si] - 1;
    }

    // Anchors: the model's first open and the last modelled close are pinned to
    // the fixed candles around them; the months pass through ANCHORS.
    const size_t first_i = 2;
    const size_t last_i = RECORD_COUNT - 2;
    struct Pin {
        size_t index;
        double delta;
    };
    std::vector<Pin> pins;
    pins.push_back({first_i, std::log(double(FIRST_OPEN_OF_MODEL)) - lc[first_i].open});
    for (const Anchor& a : ANCHORS)
        pins.push_back({session_last[size_t(a.session)], std::log(a.price) - lc[session_last[size_t(a.session)]].close});
    pins.push_back({last_i, std::log(double(LAST_OPEN)) - lc[last_i].close});
    for (size_t p = 0; p + 1 < pins.size(); ++p) {
        const Pin a = pins[p], b = pins[p + 1];
        for (size_t i = a.index; i <= b.index; ++i) {
            const double t = double(i - a.index) / double(b.index - a.index);
            if (i == a.index && p > 0) continue;
            shift(lc[i], a.delta + t * (b.delta - a.delta));
        }
    }

    // Place the extremes exactly: raise or lower the neighbourhood of the
    // current extreme until the highest high and the lowest low are the ones
    // the tape must have. Lowering a peak can leave a neighbour above it, so
    // this repeats until nothing sticks out.
    const double log_max = std::log(double(PRICE_MAX));
    const double log_min = std::log(double(PRICE_MIN));
    bool placed = false;
    for (int iter = 0; iter < 400 && !placed; ++iter) {
        size_t hi_i = first_i, lo_i = first_i;
        for (size_t i = first_i; i <= last_i; ++i) {
            if (lc[i].high > lc[hi_i].high) hi_i = i;
            if (lc[i].low < lc[lo_i].low) lo_i = i;
        }
        const double d_hi = log_max - lc[hi_i].high;
        const double d_lo = log_min - lc[lo_i].low;
        if (std::fabs(d_hi) < 1e-12 && std::fabs(d_lo) < 1e-12) {
            placed = true;
            break;
        }
        if (hi_i <= first_i || hi_i >= last_i || lo_i <= first_i || lo_i >= last_i) return {};
        if (std::fabs(d_hi) >= 1e-12) apply_bump(lc, hi_i, d_hi, first_i, last_i);
        if (std::fabs(d_lo) >= 1e-12) apply_bump(lc, lo_i, d_lo, first_i, last_i);
    }
    if (!placed) return {};

    const auto to_grid = [](double log_price) {
        return int32_t(std::llround(std::exp(log_price) / TICK) * int64_t(TICK));
    };
    for (size_t i = first_i; i <= last_i; ++i) {
        Record& r = out[i];
        r.open = to_grid(lc[i].open);
        r.high = to_grid(lc[i].high);
        r.low = to_grid(lc[i].low);
        r.close = to_grid(lc[i].close);
    }
    out[first_i].open = FIRST_OPEN_OF_MODEL;
    out[first_i].high = std::max(out[first_i].high, FIRST_OPEN_OF_MODEL);
    out[first_i].low = std::min(out[first_i].low, FIRST_OPEN_OF_MODEL);
    out[last_i].close = LAST_OPEN;
    out[last_i].high = std::max(out[last_i].high, LAST_OPEN);
    out[last_i].low = std::min(out[last_i].low, LAST_OPEN);
    out[RECORD_COUNT - 1] = {29917104, 168820, 168970, 168790, 168970};

    int32_t hi = out[0].high, lo = out[0].low;
    for (const Record& r : out) {
        hi = std::max(hi, r.high);
        lo = std::min(lo, r.low);
    }
    if (hi != PRICE_MAX || lo != PRICE_MIN) return {};
    return out;
}

}  // namespace

int64_t days_from_civil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468;
}

std::vector<Record> generate_records() {
    constexpr uint64_t FIRST_SEED = 20260305;
    for (uint64_t seed = FIRST_SEED; seed < FIRST_SEED + 1000; ++seed) {
        std::vector<Record> r = attempt(seed);
        if (!r.empty()) {
            g_last_seed = seed;
            return r;
        }
    }
    std::fprintf(stderr, "tapegen: no seed meets the anchors; the model's parameters need a look\n");
    std::abort();
}

uint64_t last_seed_used() { return g_last_seed; }

std::vector<uint8_t> encode_records(std::span<const Record> records) {
    std::vector<uint8_t> bytes(records.size() * RECORD_BYTES);
    for (size_t i = 0; i < records.size(); ++i) model::write_tape_record(records[i], bytes.data() + i * RECORD_BYTES);
    return bytes;
}

std::vector<Record> decode_records(std::span<const uint8_t> bytes) {
    std::vector<Record> out(bytes.size() / RECORD_BYTES);
    for (size_t i = 0; i < out.size(); ++i) out[i] = model::read_tape_record(bytes.data() + i * RECORD_BYTES);
    return out;
}

}  // namespace tapegen
