#include "model/bot_rules.h"

#include <algorithm>
#include <utility>

namespace model {

namespace {

// Every rule is written for a buy. A sell applies the same rule to mirrored
// prices (H = -low, L = -high, O = -open, C = -close) and mirrors the result
// back.
struct Px {
    double o, h, l, c;
};

std::vector<Px> prices_for(std::span<const TapeCandle> bars, SignalSide side) {
    std::vector<Px> out;
    out.reserve(bars.size());
    for (const TapeCandle& b : bars) {
        if (side == SignalSide::Buy)
            out.push_back({b.open, b.high, b.low, b.close});
        else
            out.push_back({-b.open, -b.low, -b.high, -b.close});
    }
    return out;
}

double body_bottom(const Px& b) { return std::min(b.o, b.c); }
double body_top(const Px& b) { return std::max(b.o, b.c); }

// What a setup found, in the (possibly mirrored) prices it was judged on.
struct Found {
    Setup setup;
    size_t pivot;
    double zone_low, zone_high;
};

// Lunch hour: no signal bar from 12:00 to 12:59.
constexpr int64_t LUNCH_FIRST_MINUTE = 12 * 60;
constexpr int64_t LUNCH_LAST_MINUTE = 12 * 60 + 59;

// The first bars of a day try the pull-back to a fresh breakout before the
// breakout itself.
constexpr size_t EARLY_BARS_OF_DAY = 6;

// Five bars before a pivot, and at least five between the pivot and the signal bar.
constexpr size_t PIVOT_SIDE = 5;

constexpr double ROMPIMENTO_MIN_TICKS = 6;
constexpr double ROMPIMENTO_CLOSE_POSITION = 0.7;
constexpr double VIOLINADA_WICK_SHARE = 0.5;
constexpr double TESTE_MARGIN_TICKS = 4;
constexpr size_t TESTE_MAX_AGE = 10;
constexpr double WICK_STOP_TICKS = 2;

// Pivot candidates u = N - 7 down to 5, the most recent first; none with
// fewer than 12 bars. The first candidate that passes ends the search.
template <typename Pred>
std::optional<size_t> first_pivot(size_t n, Pred&& passes) {
    if (n < 12) return std::nullopt;
    for (size_t u = n - 7; u >= PIVOT_SIDE; --u)
        if (passes(u)) return u;
    return std::nullopt;
}

// H(u) >= H(j) for every j from u - 5 to u + 5.
bool swing_high(std::span<const Px> p, size_t u) {
    for (size_t j = u - PIVOT_SIDE; j <= u + PIVOT_SIDE; ++j)
        if (p[u].h < p[j].h) return false;
    return true;
}

// Violinada pivot: a swing low that the signal bar broke and closed back above.
bool violinada_pivot(std::span<const Px> p, size_t u, double target_points) {
    const size_t last = p.size() - 1;
    const Px& s = p[last];
    // 1. Swing low: nothing lower from five bars before it up to the bar before the signal.
    for (size_t j = u - PIVOT_SIDE; j < last; ++j)
        if (p[j].l < p[u].l) return false;
    // 2. The signal bar broke it and closed back above.
    if (!(s.l < p[u].l && s.c > p[u].l)) return false;
    // 3. The market moved away from it by at least the target.
    for (size_t j = u + 1; j < last; ++j)
        if (p[j].h - p[u].l >= target_points) return true;
    return false;
}

// Violinada: a false break of a swing low that closes back above it.
std::optional<Found> violinada(std::span<const Px> p, double target_points) {
    const std::optional<size_t> u = first_pivot(p.size(), [&](size_t c) { return violinada_pivot(p, c, target_points); });
    if (!u) return std::nullopt;
    const Px& s = p.back();
    // 4. The lower wick is at least half of the signal bar; otherwise no signal (older pivots are not tried).
    const double range = s.h - s.l;
    if (!(range > 0) || (body_bottom(s) - s.l) / range < VIOLINADA_WICK_SHARE) return std::nullopt;
    // 5. From the signal bar's low to the pivot bar's body bottom.
    return Found{Setup::Violinada, *u, s.l, body_bottom(p[*u])};
}

// Rompimento pivot: a swing high that the signal bar is the first to close above.
bool rompimento_pivot(std::span<const Px> p, size_t u) {
    const size_t last = p.size() - 1;
    // 1. Swing high.
    if (!swing_high(p, u)) return false;
    // 2. The signal bar closed above it.
    if (!(p[last].c > p[u].h)) return false;
    // 3. No earlier close above it.
    for (size_t j = u + 1; j < last; ++j)
        if (p[j].c > p[u].h) return false;
    return true;
}

// Rompimento: the first close beyond a swing high.
std::optional<Found> rompimento(std::span<const Px> p, double tick) {
    const std::optional<size_t> u = first_pivot(p.size(), [&](size_t c) { return rompimento_pivot(p, c); });
    if (!u) return std::nullopt;
    const Px& s = p.back();
    const double level = p[*u].h;
    // 4. A clear break (6 ticks) closing in the top 30 % of the bar; otherwise no signal.
    const double range = s.h - s.l;
    if (!(range > 0)) return std::nullopt;
    if (s.c - level < ROMPIMENTO_MIN_TICKS * tick) return std::nullopt;
    if ((s.c - s.l) / range < ROMPIMENTO_CLOSE_POSITION) return std::nullopt;
    // 5. From the pivot bar's body top to its high.
    return Found{Setup::Rompimento, *u, body_top(p[*u]), level};
}

// Teste do rompimento pivot: a swing high broken shortly before, held since,
// and touched again for the first time by the signal bar.
bool teste_pivot(std::span<const Px> p, size_t u, double tick) {
    const size_t last = p.size() - 1;
    const Px& s = p[last];
    const double level = p[u].h;
    const double margin = TESTE_MARGIN_TICKS * tick;
    // 1. Swing high before the signal bar.
    if (!swing_high(p, u) || !(u < last)) return false;
    // 2. Breakout bar o: the first bar after u that closed or opened above the level.
    size_t o = u + 1;
    while (o <= last && !(p[o].c > level || p[o].o > level)) ++o;
    if (o > last) return false;
    // 3. Held: every close from the breakout to the bar before the signal at or above the level.
    for (size_t j = o; j < last; ++j)
        if (p[j].c < level) return false;
    // 4. No earlier pull-back into the margin: counted from the breakout bar itself when it
    //    opened above the level (a gap), from the bar after it otherwise.
    if (o < last) {
        const size_t from = p[o].o > level ? o : o + 1;
        for (size_t j = from; j < last; ++j)
            if (!(p[j].l > level + margin)) return false;
    }
    // 5. The signal bar comes back within the margin and closes above the level; when it is the
    //    breakout bar itself it must also have opened above the level.
    if (!(s.c > level && s.l <= level + margin)) return false;
    if (o == last && !(s.o > level)) return false;
    // 6. Recency: the breakout at most ten bars before the signal.
    return last - o <= TESTE_MAX_AGE;
}

// Teste do rompimento: the first pull-back to a level broken shortly before.
std::optional<Found> teste_do_rompimento(std::span<const Px> p, double tick) {
    const std::optional<size_t> u = first_pivot(p.size(), [&](size_t c) { return teste_pivot(p, c, tick); });
    if (!u) return std::nullopt;
    // 7. From the pivot bar's body top to its high.
    return Found{Setup::TesteDoRompimento, *u, body_top(p[*u]), p[*u].h};
}

// Bars of one trading day; bars without a time form one session.
bool same_day(const TapeCandle& a, const TapeCandle& b) {
    if (a.has_time != b.has_time) return false;
    return !a.has_time || day_number(a.minute) == day_number(b.minute);
}

// Trend following: early in the day the pull-back first, then the breakout.
std::optional<Found> trend_follow(std::span<const TapeCandle> bars, std::span<const Px> p, double tick) {
    size_t bars_today = 1;
    for (size_t i = bars.size() - 1; i-- > 0 && same_day(bars[i], bars.back());) ++bars_today;
    if (bars_today <= EARLY_BARS_OF_DAY) {
        if (auto f = teste_do_rompimento(p, tick)) return f;
    }
    return rompimento(p, tick);
}

// Stop and target for what a setup found, in the prices it was judged on;
// nothing when the stop behind the wick lies more than twice the target away.
std::optional<Signal> trade_of(const Found& f, std::span<const Px> p, SignalSide side, const BotSettings& settings,
                               double tick) {
    const Px& s = p.back();
    const double target_points = settings.target_points;
    double stop;
    if (const auto fixed = fixed_stop_points(settings.stop_mode)) {
        stop = s.c - *fixed;
    } else {
        stop = s.l - WICK_STOP_TICKS * tick;
        if (s.c - stop > 2 * target_points) return std::nullopt;
    }
    const double target = s.c + target_points;
    Signal sig{.reference_bar = f.pivot,
               .zone_low = f.zone_low,
               .zone_high = f.zone_high,
               .stop = stop,
               .target = target,
               .setup = f.setup,
               .side = side};
    if (side == SignalSide::Sell) {
        sig.zone_low = -f.zone_high;
        sig.zone_high = -f.zone_low;
        sig.stop = -stop;
        sig.target = -target;
    }
    return sig;
}

}  // namespace

std::optional<double> fixed_stop_points(StopMode mode) {
    switch (mode) {
        case StopMode::BehindWick: return std::nullopt;
        case StopMode::Fixed50: return 50.0;
        case StopMode::Fixed100: return 100.0;
        case StopMode::Fixed150: return 150.0;
    }
    std::unreachable();
}

std::string_view trend_name(Trend t) {
    switch (t) {
        case Trend::Alta: return "alta";
        case Trend::Baixa: return "baixa";
        case Trend::Lateral: return "lateral";
    }
    std::unreachable();
}

std::string_view setup_name(Setup s) {
    switch (s) {
        case Setup::Violinada: return "violinada";
        case Setup::Rompimento: return "rompimento";
        case Setup::TesteDoRompimento: return "teste do rompimento";
    }
    std::unreachable();
}

std::string_view side_name(SignalSide s) {
    switch (s) {
        case SignalSide::Buy: return "compra";
        case SignalSide::Sell: return "venda";
    }
    std::unreachable();
}

Trend trend(std::span<const TapeCandle> bars) {
    const size_t n = bars.size();
    if (n < 25) return Trend::Lateral;
    const auto mean_close = [&](size_t first) {
        double sum = 0;
        for (size_t i = first; i < first + 20; ++i) sum += bars[i].close;
        return sum / 20;
    };
    const double now = mean_close(n - 20);
    const double before = mean_close(n - 25);
    const double close = bars[n - 1].close;
    if (close > now && now > before) return Trend::Alta;
    if (close < now && now < before) return Trend::Baixa;
    return Trend::Lateral;
}

std::optional<Signal> evaluate(std::span<const TapeCandle> bars, const BotSettings& settings, double tick_size) {
    if (bars.empty()) return std::nullopt;
    const TapeCandle& signal_bar = bars.back();
    if (signal_bar.has_time) {
        const int64_t m = minute_of_day(signal_bar.minute);
        if (m >= LUNCH_FIRST_MINUTE && m <= LUNCH_LAST_MINUTE) return std::nullopt;
    }
    // The setup that found its zone decides the side; a stop too far away then
    // means no trade, not a look at the other side.
    SignalSide side = SignalSide::Buy;
    std::optional<Found> found;
    const auto look = [&](SignalSide s, auto&& setup) {
        side = s;
        const std::vector<Px> p = prices_for(bars, s);
        found = setup(std::span<const Px>(p));
        return found.has_value();
    };
    const auto follow = [&](std::span<const Px> p) { return trend_follow(bars, p, tick_size); };
    const auto violin = [&](std::span<const Px> p) { return violinada(p, settings.target_points); };
    switch (trend(bars)) {
        case Trend::Alta: look(SignalSide::Buy, follow); break;
        case Trend::Baixa: look(SignalSide::Sell, follow); break;
        case Trend::Lateral: look(SignalSide::Buy, violin) || look(SignalSide::Sell, violin); break;
    }
    if (!found) return std::nullopt;
    return trade_of(*found, prices_for(bars, side), side, settings, tick_size);
}

std::vector<TapeCandle> bars_for_rules(std::span<const TapeCandle> candles, std::span<const double> ticks,
                                       std::span<const BarSpan> spans, size_t last_bar, size_t tick_limit) {
    std::vector<TapeCandle> out;
    if (last_bar >= spans.size()) return out;
    const size_t first = first_bar_for_rules(last_bar);
    out.reserve(last_bar - first + 1);
    for (size_t b = first; b <= last_bar; ++b) {
        std::optional<TapeCandle> bar = aggregate_bar(candles, ticks, spans[b], tick_limit);
        if (!bar) return {};
        out.push_back(*bar);
    }
    return out;
}

std::optional<size_t> bar_closed_at(std::span<const BarSpan> spans, uint64_t cursor) {
    if (spans.empty() || cursor == 0) return std::nullopt;
    const size_t a = bar_of_candle(spans, size_t((cursor - 1) / TICKS_PER_CANDLE));
    if (uint64_t(spans[a].end) * TICKS_PER_CANDLE != cursor) return std::nullopt;
    return a;
}

bool last_bar_of_day(std::span<const TapeCandle> candles, std::span<const BarSpan> spans, size_t a) {
    if (a + 1 >= spans.size()) return true;
    const size_t first = spans[a].first, next = spans[a + 1].first;
    if (first >= candles.size() || next >= candles.size()) return true;
    return !same_day(candles[first], candles[next]);
}

}  // namespace model
