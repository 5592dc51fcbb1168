/*
 * Builds the parts of an observed trade and writes the trade as one compact JSON line.
 * observe_bars turns the tape's candles and tick path into bars of the trade's time frame, and
 * runs the rules on the complete bars before the entry. Small helpers turn a trade's exits into
 * totals and a tick into its minute or price. observation_line then walks the ObservedTrade field
 * by field through a Writer, which only appends text to one string.
 */
#include "model/observation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "base/float_text.h"

namespace model {

namespace {

// A candle without time keeps its prices but has no minute, so its minute is later written as
// null.
ObservedBar observed_bar(const TapeCandle& b) {
    return {.minute = b.has_time ? std::optional<int64_t>(b.minute) : std::nullopt,
            .open = b.open,
            .high = b.high,
            .low = b.low,
            .close = b.close};
}

// Writes the compact JSON text of the line piece by piece: keys in a fixed
// order, doubles in their shortest form with a ".0" on whole values, integers
// without a fraction.
struct Writer {
    // This is the line so far. key and item read its last character to decide on a separating
    // comma, so every value must be appended here in order.
    std::string out;

    void raw(std::string_view s) { out += s; }
    void string(std::string_view s) {
        // The library escapes quotes, backslashes and control characters; a byte
        // that is not UTF-8 becomes U+FFFD instead of breaking the line.
        out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // No comma is added after an opening brace or bracket, so the first key of an object gets none
    // and each later key gets one.
    void key(std::string_view k) {
        if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
        string(k);
        out += ':';
    }
    // This is the separator for array elements. Each element after the first gets a comma, because
    // the text before it then ends in '}' or ']'.
    void item() {
        if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
    }
    // When shortest_text gives no text, the value is written as null, which keeps the line valid
    // JSON.
    void number(double v) { out += base::shortest_text(v).value_or("null"); }
    void integer(int64_t v) { out += std::to_string(v); }
    void minute(const std::optional<int64_t>& m) {
        if (m)
            integer(*m);
        else
            raw("null");
    }
    // The minute always opens the array, so the four prices take their commas directly instead of
    // through item.
    void bar(const ObservedBar& b) {
        raw("[");
        minute(b.minute);
        for (double v : {b.open, b.high, b.low, b.close}) {
            raw(",");
            number(v);
        }
        raw("]");
    }
};

}  // namespace

std::string_view observed_action_name(ObservedAction a) {
    switch (a) {
        case ObservedAction::Compra: return "compra";
        case ObservedAction::Venda: return "venda";
        case ObservedAction::Zerar: return "zerar";
        case ObservedAction::Virar: return "virar";
        case ObservedAction::Stop: return "stop";
        case ObservedAction::Alvo: return "alvo";
    }
    std::unreachable();
}

std::string_view observed_exit_reason_name(ObservedExitReason r) {
    switch (r) {
        case ObservedExitReason::Mercado: return "mercado";
        case ObservedExitReason::Stop: return "stop";
        case ObservedExitReason::Alvo: return "alvo";
    }
    std::unreachable();
}

// The sum is kept in 64 bits so that many large exits cannot wrap, and a sum beyond the 32-bit
// range is capped at UINT32_MAX. Exits of 2 and 3 contracts give 5. A trade with no exits, or only
// zero-contract ones, counts as 1.
uint32_t observed_contracts(const ObservedTrade& t) {
    uint64_t sum = 0;
    for (const ObservedExit& e : t.exits) sum += e.contracts;
    if (sum == 0) return 1;
    return sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

double observed_points(const ObservedTrade& t) {
    double sum = 0;
    for (const ObservedExit& e : t.exits) sum += e.points;
    return sum;
}

// The candle index is tick / TICKS_PER_CANDLE, clamped to the last candle, so any tick at or past
// the end reads the last candle's minute.
std::optional<int64_t> minute_of_tick(std::span<const TapeCandle> candles, uint64_t tick) {
    if (candles.empty()) return std::nullopt;
    const uint64_t i = std::min<uint64_t>(tick / TICKS_PER_CANDLE, candles.size() - 1);
    const TapeCandle& c = candles[i];
    return c.has_time ? std::optional<int64_t>(c.minute) : std::nullopt;
}

// The tick is clamped the same way, so a tick past the end reads the last price.
double price_at_tick(std::span<const double> ticks, uint64_t tick) {
    if (ticks.empty()) return 0;
    return ticks[std::min<uint64_t>(tick, ticks.size() - 1)];
}

ObservedBars observe_bars(std::span<const TapeCandle> candles, std::span<const double> ticks,
                          std::span<const BarSpan> spans, uint64_t start_tick, double tick_size) {
    ObservedBars out;
    // With no spans, or with an entry tick outside the path, nothing is observed and every field
    // stays empty.
    if (spans.empty() || start_tick >= ticks.size()) return out;
    // The entry bar is the bar that holds the candle of the entry tick.
    const size_t entry = bar_of_candle(spans, size_t(start_tick / TICKS_PER_CANDLE));
    // Only an entry bar with bars before it has history. For the first bar, candles stays empty
    // and rule stays unset.
    if (entry > 0) {
        const size_t before = entry - 1;
        // These are the bars up to and including the one before the entry, cut at the tick where
        // that bar's span ends, so only complete bars are seen.
        const std::vector<TapeCandle> seen =
            bars_for_rules(candles, ticks, spans, before, spans[before].end * TICKS_PER_CANDLE);
        out.candles.reserve(seen.size());
        for (const TapeCandle& b : seen) out.candles.push_back(observed_bar(b));
        // The rules run with the fixed observation settings, not with the bot's own.
        if (!seen.empty()) out.rule = evaluate(seen, OBSERVATION_RULE_SETTINGS, tick_size);
    }
    // The count start_tick + 1 includes the entry tick itself, so the entry bar is shown as it
    // stood when the trade began.
    if (const auto bar = aggregate_bar(candles, ticks, spans[entry], size_t(start_tick) + 1)) out.entry_bar = observed_bar(*bar);
    return out;
}

// A missing minute, rule or entry bar is written as null. The contract and point totals are
// derived from the exits, not read from stored fields.
std::string observation_line(const ObservedTrade& t) {
    Writer w;
    w.raw("{");
    w.key("ativo");
    w.string(t.symbol);
    w.key("tempoGrafico");
    w.integer(t.timeframe);
    w.key("entradaMinuto");
    w.minute(t.entry_minute);
    w.key("lado");
    w.string(side_name(t.side));
    w.key("precoEntrada");
    w.number(t.entry_price);
    w.key("contratos");
    w.integer(observed_contracts(t));
    w.key("pontos");
    w.number(observed_points(t));

    w.key("ordens");
    w.raw("[");
    for (const ObservedOrder& o : t.orders) {
        w.item();
        w.raw("{");
        w.key("minuto");
        w.minute(o.minute);
        w.key("acao");
        w.string(observed_action_name(o.action));
        w.key("contratos");
        w.integer(o.contracts);
        w.key("preco");
        w.number(o.price);
        w.raw("}");
    }
    w.raw("]");

    w.key("saidas");
    w.raw("[");
    for (const ObservedExit& e : t.exits) {
        w.item();
        w.raw("{");
        w.key("minuto");
        w.minute(e.minute);
        w.key("contratos");
        w.integer(e.contracts);
        w.key("precoEntrada");
        w.number(e.entry_price);
        w.key("precoSaida");
        w.number(e.exit_price);
        w.key("motivo");
        w.string(observed_exit_reason_name(e.reason));
        w.key("pontos");
        w.number(e.points);
        w.raw("}");
    }
    w.raw("]");

    w.key("regra");
    if (const auto& r = t.bars.rule) {
        w.raw("{");
        w.key("setup");
        w.string(setup_name(r->setup));
        w.key("lado");
        w.string(side_name(r->side));
        w.key("stop");
        w.number(r->stop);
        w.key("alvo");
        w.number(r->target);
        w.raw("}");
    } else {
        w.raw("null");
    }

    w.key("candles");
    w.raw("[");
    for (const ObservedBar& b : t.bars.candles) {
        w.item();
        w.bar(b);
    }
    w.raw("]");

    w.key("candleDaEntrada");
    if (t.bars.entry_bar)
        w.bar(*t.bars.entry_bar);
    else
        w.raw("null");
    w.raw("}");
    return std::move(w.out);
}

}  // namespace model
