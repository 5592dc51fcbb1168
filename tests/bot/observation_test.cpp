// The observation line: exact bytes for a stopped-out buy, every line parsed back
// as JSON with its keys in order, and the bars and rule taken around the entry.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "model/observation.h"

namespace {

using model::ObservedAction;
using model::ObservedBar;
using model::ObservedExitReason;
using model::ObservedTrade;
using model::SignalSide;
using model::TapeCandle;
using nlohmann::ordered_json;

// Price step for every tick path, observation and rule evaluation below; the expected stop of 930
// in the violinada case is two of these steps under the 940 low.
constexpr double TICK = 5;
constexpr int64_t T0 = 29545096;  // 05/03/2026 10:16

// Parsing with exceptions off returns a discarded value on bad input, so a malformed line fails
// the test here with the line shown, not with an exception. A newline would also mean the record
// spans two lines.
ordered_json parsed(const std::string& line) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const ordered_json j = ordered_json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    return j;
}

// ordered_json keeps keys in the order the text gave them, so this list is the order
// observation_line wrote them in.
std::vector<std::string> keys_of(const ordered_json& j) {
    std::vector<std::string> k;
    for (const auto& [key, value] : j.items()) k.push_back(key);
    return k;
}

// A buy of 2 at 187035 stopped out at 186945, seen after two bars.
ObservedTrade stopped_buy_of_two() {
    // Losing 90 points on each of 2 contracts gives the -180 in the exit and, summed over exits,
    // in the top-level "pontos".
    ObservedTrade t;
    t.symbol = "WINFUT";
    t.timeframe = 5;
    t.entry_minute = T0 + 5;
    t.side = SignalSide::Buy;
    t.entry_price = 187035;
    // The stop order carries 0 contracts and rests at 186950, while the exit fills at 186945; the
    // line records both prices as given.
    t.orders = {{.minute = T0 + 5, .action = ObservedAction::Compra, .contracts = 2, .price = 187035},
                {.minute = T0 + 5, .action = ObservedAction::Stop, .contracts = 0, .price = 186950}};
    t.exits = {{.minute = T0 + 7,
                .contracts = 2,
                .entry_price = 187035,
                .exit_price = 186945,
                .reason = ObservedExitReason::Stop,
                .points = -180}};
    // The second candle has no minute and fractional prices, to show a null time and non-integral
    // numbers inside the "candles" arrays.
    t.bars.candles = {ObservedBar{T0, 187000, 187065, 186890, 186950}, ObservedBar{std::nullopt, 1, 2, 0.5, 1.5}};
    t.bars.entry_bar = ObservedBar{T0 + 5, 186950, 187035, 186950, 187035};
    // The rule is set independently of the trade's side, with a fractional stop; only setup, side,
    // stop and target reach the output.
    t.bars.rule = model::Signal{.stop = 187100.5, .target = 186900, .setup = model::Setup::TesteDoRompimento,
                                .side = SignalSide::Sell};
    return t;
}

TEST(ObservationLine, StoppedOutBuyOfTwoExactBytes) {
    // Prices are written with a decimal point even when whole (187035.0), while minutes, the time
    // frame and contract counts are written as integers.
    const std::string want =
        R"({"ativo":"WINFUT","tempoGrafico":5,"entradaMinuto":29545101,"lado":"compra","precoEntrada":187035.0,)"
        R"("contratos":2,"pontos":-180.0,)"
        R"("ordens":[{"minuto":29545101,"acao":"compra","contratos":2,"preco":187035.0},)"
        R"({"minuto":29545101,"acao":"stop","contratos":0,"preco":186950.0}],)"
        R"("saidas":[{"minuto":29545103,"contratos":2,"precoEntrada":187035.0,"precoSaida":186945.0,)"
        R"("motivo":"stop","pontos":-180.0}],)"
        R"("regra":{"setup":"teste do rompimento","lado":"venda","stop":187100.5,"alvo":186900.0},)"
        R"("candles":[[29545096,187000.0,187065.0,186890.0,186950.0],[null,1.0,2.0,0.5,1.5]],)"
        R"("candleDaEntrada":[29545101,186950.0,187035.0,186950.0,187035.0]})";
    EXPECT_EQ(model::observation_line(stopped_buy_of_two()), want);
}

TEST(ObservationLine, ParsesWithKeysInOrder) {
    const ordered_json j = parsed(model::observation_line(stopped_buy_of_two()));
    EXPECT_EQ(keys_of(j), (std::vector<std::string>{"ativo", "tempoGrafico", "entradaMinuto", "lado", "precoEntrada",
                                                    "contratos", "pontos", "ordens", "saidas", "regra", "candles",
                                                    "candleDaEntrada"}));
    EXPECT_EQ(keys_of(j["ordens"][0]), (std::vector<std::string>{"minuto", "acao", "contratos", "preco"}));
    EXPECT_EQ(keys_of(j["saidas"][0]),
              (std::vector<std::string>{"minuto", "contratos", "precoEntrada", "precoSaida", "motivo", "pontos"}));
    EXPECT_EQ(keys_of(j["regra"]), (std::vector<std::string>{"setup", "lado", "stop", "alvo"}));
    // The integer and float checks pin down the same formatting rule as the exact-bytes test, but
    // on the parsed value.
    EXPECT_TRUE(j["tempoGrafico"].is_number_integer());
    EXPECT_TRUE(j["contratos"].is_number_integer());
    EXPECT_TRUE(j["precoEntrada"].is_number_float());
    EXPECT_TRUE(j["candles"][1][0].is_null());
}

TEST(ObservationLine, ContractsAndPointsComeFromTheExits) {
    ObservedTrade t = stopped_buy_of_two();
    // A reversal's exit and a later partial exit: 2 + 3 contracts, -180 + 37.5 points.
    t.exits.push_back({.minute = std::nullopt,
                       .contracts = 3,
                       .entry_price = 100,
                       .exit_price = 112.5,
                       .reason = ObservedExitReason::Alvo,
                       .points = 37.5});
    // The two exits give 5 contracts and -142.5 points, and an exit without a minute is written as
    // null.
    ordered_json j = parsed(model::observation_line(t));
    EXPECT_EQ(j["contratos"], 5);
    EXPECT_EQ(j["pontos"], -142.5);
    EXPECT_TRUE(j["saidas"][1]["minuto"].is_null());
    EXPECT_EQ(j["saidas"][1]["motivo"], "alvo");

    // No exit yet: one contract, zero points, empty lists, and no time anywhere.
    t.exits.clear();
    t.orders.clear();
    t.entry_minute.reset();
    t.bars = {};
    t.side = SignalSide::Sell;
    const std::string line = model::observation_line(t);
    j = parsed(line);
    EXPECT_EQ(j["contratos"], 1);
    // With the entry minute reset, "entradaMinuto" stays in place as null instead of being
    // dropped, and a sell is written "venda".
    EXPECT_NE(line.find(R"("entradaMinuto":null,"lado":"venda")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("pontos":0.0,"ordens":[],"saidas":[],"regra":null,"candles":[],"candleDaEntrada":null})"),
              std::string::npos)
        << line;
}

TEST(ObservationLine, EveryActionAndReasonIsNamed) {
    ObservedTrade t = stopped_buy_of_two();
    t.orders.clear();
    for (ObservedAction a : {ObservedAction::Compra, ObservedAction::Venda, ObservedAction::Zerar, ObservedAction::Virar,
                             ObservedAction::Stop, ObservedAction::Alvo})
        t.orders.push_back({.minute = T0, .action = a, .contracts = 0, .price = 1});
    t.exits.clear();
    for (ObservedExitReason r : {ObservedExitReason::Mercado, ObservedExitReason::Stop, ObservedExitReason::Alvo})
        t.exits.push_back({.minute = T0, .contracts = 1, .reason = r});
    const ordered_json j = parsed(model::observation_line(t));
    std::vector<std::string> actions, reasons;
    for (const auto& o : j["ordens"]) actions.push_back(o["acao"]);
    for (const auto& e : j["saidas"]) reasons.push_back(e["motivo"]);
    EXPECT_EQ(actions, (std::vector<std::string>{"compra", "venda", "zerar", "virar", "stop", "alvo"}));
    EXPECT_EQ(reasons, (std::vector<std::string>{"mercado", "stop", "alvo"}));
}

TEST(ObservationLine, SymbolTextIsEscaped) {
    ObservedTrade t = stopped_buy_of_two();
    // A quote, a backslash, a newline and a control byte: the line must escape them all to stay
    // one parseable line, and the round trip must give back the same text.
    t.symbol = "WIN\"FUT\\\n\x01";
    const ordered_json j = parsed(model::observation_line(t));
    EXPECT_EQ(j["ativo"], t.symbol);
}

// ---------------------------------------------------------------------------
// Bars around the entry, from a small tape

struct MiniTape {
    std::vector<TapeCandle> candles;
    std::vector<double> ticks;
    std::vector<model::BarSpan> spans;

    // One-minute candles from (open, high, low, close), timed unless told otherwise.
    MiniTape(const std::vector<std::array<double, 4>>& px, int64_t timeframe, bool with_time = true) {
        for (size_t i = 0; i < px.size(); ++i) {
            TapeCandle c;
            c.has_time = with_time;
            // Untimed candles get minute 0 and no label, which the observed bars turn into null
            // minutes.
            c.minute = with_time ? T0 + 4 + int64_t(i) : 0;  // 10:20 onwards
            if (with_time) c.label = model::label_of_minute(c.minute);
            c.open = px[i][0];
            c.high = px[i][1];
            c.low = px[i][2];
            c.close = px[i][3];
            candles.push_back(c);
        }
        ticks = model::build_tick_path(candles, TICK);
        spans = model::group_bars(candles, timeframe);
    }
    // The bars as seen at the given tick index: complete bars before the one holding the tick, the
    // rule over them, and that bar as formed so far.
    model::ObservedBars at(uint64_t tick) const { return model::observe_bars(candles, ticks, spans, tick, TICK); }
};

// Twenty flat one-minute bars, a swing low of 950 at bar 8, a move to `move_high`
// at bar 11 and a false break to 940 closing 1000 at bar 19, then two more bars.
std::vector<std::array<double, 4>> violinada_tape(double move_high = 1060) {
    std::vector<std::array<double, 4>> px(22, {1000, 1010, 990, 1000});
    px[8] = {1000, 1005, 950, 990};
    px[11] = {1000, move_high, 995, move_high - 10};
    px[19] = {995, 1005, 940, 1000};
    px[20] = {1000, 1020, 980, 1015};
    return px;
}

TEST(ObservationBars, FirstBarTradeHasNoCandlesAndNoRule) {
    // At 5 minutes the first bar spans candles 0 to 4, and tick 27 falls in candle 2, so no
    // complete bar precedes the entry and no rule can be judged.
    const MiniTape tape(violinada_tape(), 5);  // first 5-minute bar: 10:20..10:24
    const auto bars = tape.at(12 * 2 + 3);
    EXPECT_TRUE(bars.candles.empty());
    EXPECT_EQ(bars.rule, std::nullopt);
    ASSERT_TRUE(bars.entry_bar);
    EXPECT_EQ(bars.entry_bar->minute, T0 + 4);
    EXPECT_EQ(bars.entry_bar->open, 1000);
    // The partial bar's close is the path price at the entry tick itself.
    EXPECT_EQ(bars.entry_bar->close, tape.ticks[12 * 2 + 3]);

    ObservedTrade t = stopped_buy_of_two();
    t.bars = bars;
    const ordered_json j = parsed(model::observation_line(t));
    EXPECT_TRUE(j["candles"].is_array() && j["candles"].empty());
    EXPECT_TRUE(j["regra"].is_null());
    EXPECT_EQ(j["candleDaEntrada"][0], T0 + 4);
}

TEST(ObservationBars, RuleJudgesTheCompleteBarsBeforeTheEntryBar) {
    const MiniTape tape(violinada_tape(), 1);
    // Entry on the 4th tick of bar 20: the false break of bar 19 is the last bar seen.
    const auto bars = tape.at(12 * 20 + 3);
    ASSERT_EQ(bars.candles.size(), 20u);
    EXPECT_EQ(bars.candles.back().minute, T0 + 4 + 19);
    EXPECT_EQ(bars.candles.back().low, 940);
    EXPECT_EQ(bars.candles.back().close, 1000);
    // Bar 8 holds the swing low; the zone runs from the false break's 940 low to bar 8's 990
    // close, the target is 100 above bar 19's close of 1000, and the stop is 930.
    const model::Signal want{.reference_bar = 8,
                             .zone_low = 940,
                             .zone_high = 990,
                             .stop = 930,
                             .target = 1100,
                             .setup = model::Setup::Violinada,
                             .side = SignalSide::Buy};
    EXPECT_EQ(bars.rule, want);
    // The entry bar as formed up to and including the entry tick.
    ASSERT_TRUE(bars.entry_bar);
    EXPECT_EQ(bars.entry_bar->open, 1000);
    EXPECT_EQ(bars.entry_bar->close, tape.ticks[12 * 20 + 3]);
    EXPECT_LT(bars.entry_bar->high, 1020) << "the bar's high comes later than the entry tick";

    // The rule always wants a 100-point move from the swing low: 95 points is not enough,
    // even though a bot set to a 50-point target would trade it.
    const MiniTape short_move(violinada_tape(1045), 1);
    EXPECT_EQ(short_move.at(12 * 20 + 3).rule, std::nullopt);
    std::vector<TapeCandle> seen;
    // The same 20 complete bars built by hand, so only the target setting differs from what
    // observe_bars judged.
    for (size_t b = 0; b < 20; ++b) seen.push_back(*model::aggregate_bar(short_move.candles, short_move.ticks,
                                                                           short_move.spans[b], short_move.ticks.size()));
    EXPECT_TRUE(model::evaluate(seen, {.target_points = 50}, TICK));
}

TEST(ObservationBars, AtMostSixtySixBarsAndNullMinutesWithoutTime) {
    std::vector<std::array<double, 4>> px(80, {1000, 1010, 990, 1005});
    const MiniTape timed(px, 1);
    // Tick 900 is the first tick of candle 75, so candles 0 to 74 are complete; the cap keeps the
    // last 66 of them, 9 to 74.
    const auto bars = timed.at(12 * 75);
    ASSERT_EQ(bars.candles.size(), model::BOT_BARS);
    EXPECT_EQ(bars.candles.front().minute, T0 + 4 + 75 - 66);

    const MiniTape untimed(px, 1, false);
    // Tick 911 is the last tick of candle 75, so the partial entry bar already closes at the
    // candle's own close, 1005.
    const auto u = untimed.at(12 * 75 + 11);
    ASSERT_EQ(u.candles.size(), model::BOT_BARS);
    EXPECT_EQ(u.candles.front().minute, std::nullopt);
    ASSERT_TRUE(u.entry_bar);
    EXPECT_EQ(u.entry_bar->minute, std::nullopt);
    EXPECT_EQ(u.entry_bar->close, 1005);

    // An index equal to the path's size lies past its end and yields no bars, even though candles
    // exist.
    EXPECT_TRUE(timed.at(timed.ticks.size()).candles.empty()) << "a tick past the path has no bars";
}

TEST(ObservationTicks, MinuteAndPriceOfATickPastThePathAreTheLastOnes) {
    const MiniTape tape(violinada_tape(), 1);
    EXPECT_EQ(model::minute_of_tick(tape.candles, 0), T0 + 4);
    // The last tick of candle 19 maps to its minute, and its price is that candle's close, 1000.
    EXPECT_EQ(model::minute_of_tick(tape.candles, 12 * 19 + 11), T0 + 4 + 19);
    // An index past the path clamps to the last candle, candle 21, and to the last path price.
    EXPECT_EQ(model::minute_of_tick(tape.candles, 1'000'000), T0 + 4 + 21);
    EXPECT_EQ(model::price_at_tick(tape.ticks, 12 * 19 + 11), 1000);
    EXPECT_EQ(model::price_at_tick(tape.ticks, 1'000'000), tape.ticks.back());
    // With no candles there is no minute, and with no ticks the price is 0.
    EXPECT_EQ(model::minute_of_tick({}, 0), std::nullopt);
    EXPECT_EQ(model::price_at_tick({}, 0), 0);
    const MiniTape untimed(violinada_tape(), 1, false);
    // Candles without time give no minute for any tick.
    EXPECT_EQ(model::minute_of_tick(untimed.candles, 5), std::nullopt);
}

}  // namespace
