// The observation log through the program: the user's trades followed after
// every change of the Replay, one JSON line per ended trade appended to the
// data folder's observacoes.jsonl, and what is never written.

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/bot/bot.h"
#include "app/observe/observe.h"
#include "app/replay/replay.h"
#include "base/debug_log.h"
#include "model/money_format.h"
#include "bot_fixture.h"
#include "fixture.h"

namespace {

using apptest::Core;
using apptest::PointerPhase;
using apptest::SurfaceId;
using namespace bottest;
using model::orders::Order;
using model::orders::OrderKind;
using model::orders::Side;
using Json = nlohmann::ordered_json;

class Observe : public Core {
public:
    std::string data = testing_support::temp_dir("observe");

    Observe() {
        // append_observation looks up XDG_DATA_HOME each time it writes, as the last test shows by
        // changing it between appends, so every test's log lands in its own temporary folder.
        shell().set_environment("XDG_DATA_HOME", data);
        // observe_toggle flips observing, so each test starts with it on; a test that toggles
        // twice, as the count test does, ends with it on again.
        app::observe_toggle(app());
    }
    // Each helper that changes the Replay ends with reanchor_replay_drawings; that is the call
    // these tests rely on for the observer to follow the change, since nothing else here tells it.
    void open(std::vector<model::TapeCandle> candles, size_t bar) {
        app().replay.open = replay_of(std::move(candles), bar);
        app::reanchor_replay_drawings(app());
    }
    // Dereferences the open Replay, so it assumes open() ran and close_replay has not.
    app::ReplayState& r() { return *app().replay.open; }
    // An order of the ticket at the cursor; the Replay's change follows.
    void order(Order o) {
        // The order is placed at the current cursor, so its fill price comes from the tape at that
        // point.
        model::orders::place_order(r().book, r().ticks, r().cursor, o, {});
        app::reanchor_replay_drawings(app());
    }
    void buy(uint32_t n) { order({.kind = OrderKind::Market, .side = Side::Buy, .quantity = n}); }
    void move_to_end_of(size_t bar) {
        // The cursor counts ticks: move_to_end_of(13) puts it at bars[13].end × TICKS_PER_CANDLE,
        // and settle then runs the book up to it, so a stop crossed inside bar 13 has filled
        // before the log is read.
        const uint64_t cursor = r().bars[bar].end * model::TICKS_PER_CANDLE;
        r().cursor = cursor;
        r().book.settle(r().ticks, cursor, false);
        app::reanchor_replay_drawings(app());
    }
    // Lets a frame carry out the queued appends, then reads the log's lines.
    std::vector<std::string> lines() {
        // A handled pointer move is followed by a frame, and the frame carries out the queued
        // appends; without it the file would be read before anything is written.
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
        std::ifstream in(data + "/Lousaviva/observacoes.jsonl");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // An empty string stands for no toast.
    std::string toast() { return app().toast ? app().toast->text : std::string(); }
};

// ordered_json keeps insertion order, so comparing this vector checks the order in which the
// fields were written, not just their presence.
std::vector<std::string> keys(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

TEST_F(Observe, ABuyOfTwoStoppedOutIsOneLineWithItsOrdersAndItsExit) {
    open(violinada_day({{1020, 1025, 990, 995}, {995, 1000, 990, 995}}), 12);
    buy(2);
    order({.kind = OrderKind::Stop, .price = 1000});
    EXPECT_TRUE(lines().empty()) << "nothing while the trade is open";
    move_to_end_of(13);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u);
    const Json j = Json::parse(got[0]);
    EXPECT_EQ(keys(j), (std::vector<std::string>{"ativo", "tempoGrafico", "entradaMinuto", "lado", "precoEntrada",
                                                 "contratos", "pontos", "ordens", "saidas", "regra", "candles",
                                                 "candleDaEntrada"}));
    EXPECT_EQ(j["ativo"], "WINFUT");
    EXPECT_EQ(j["tempoGrafico"], 1);
    EXPECT_EQ(j["entradaMinuto"], minute_at(DAY, 612));
    EXPECT_EQ(j["lado"], "compra");
    EXPECT_EQ(j["contratos"], 2);
    ASSERT_EQ(j["ordens"].size(), 2u);
    EXPECT_EQ(j["ordens"][0].dump(), R"({"minuto":)" + std::to_string(minute_at(DAY, 612)) +
                                         R"(,"acao":"compra","contratos":2,"preco":1020.0})");
    EXPECT_EQ(j["ordens"][1]["acao"], "stop");
    EXPECT_EQ(j["ordens"][1]["contratos"], 0);
    EXPECT_EQ(j["ordens"][1]["preco"], 1000.0);
    ASSERT_EQ(j["saidas"].size(), 1u);
    EXPECT_EQ(keys(j["saidas"][0]),
              (std::vector<std::string>{"minuto", "contratos", "precoEntrada", "precoSaida", "motivo", "pontos"}));
    EXPECT_EQ(j["saidas"][0]["motivo"], "stop");
    EXPECT_EQ(j["saidas"][0]["contratos"], 2);
    const double exit = j["saidas"][0]["precoSaida"];
    EXPECT_LE(exit, 1000.0);
    // Points are contracts × (exit − entry) for a buy: an exit at 1000 gives 2 × (1000 − 1020) =
    // −40.
    EXPECT_EQ(j["pontos"], 2 * (exit - 1020));
    EXPECT_EQ(j["candles"].size(), 12u) << "the twelve complete bars before the entry bar";
    // Checked on the raw line, because parsing the JSON would not show whether 1020 was written as
    // 1020.0.
    EXPECT_NE(got[0].find("\"precoEntrada\":1020.0,"), std::string::npos) << "whole doubles keep their .0";
    EXPECT_EQ(toast(), "Operação observada (" + model::pnl_text(2 * (exit - 1020), r().point_value, r().tick_size) + ") · 1 nesta sessão");
}

TEST_F(Observe, AReversalWritesTheOldTradeAtOnceAndTheReversalAgainInTheNewOne) {
    open(violinada_day(quiet_bars(4)), 12);
    buy(1);
    move_to_end_of(13);
    // Reverse closes the long and opens a short with the same fill, so the first trade ends here
    // with a market exit.
    order({.kind = OrderKind::Reverse});
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u) << "the long trade ends with the reversal";
    Json first = Json::parse(got[0]);
    EXPECT_EQ(first["lado"], "compra");
    ASSERT_EQ(first["ordens"].size(), 2u);
    EXPECT_EQ(first["ordens"][1]["acao"], "virar");
    ASSERT_EQ(first["saidas"].size(), 1u);
    EXPECT_EQ(first["saidas"][0]["motivo"], "mercado");

    move_to_end_of(14);
    order({.kind = OrderKind::Flatten});
    got = lines();
    ASSERT_EQ(got.size(), 2u);
    Json second = Json::parse(got[1]);
    EXPECT_EQ(second["lado"], "venda");
    // The short's entry price is the reversal's exit price, which ties the two lines together.
    EXPECT_EQ(second["precoEntrada"], first["saidas"][0]["precoSaida"]) << "the reversal fill starts the new trade";
    ASSERT_EQ(second["ordens"].size(), 2u);
    EXPECT_EQ(second["ordens"][0]["acao"], "virar");
    EXPECT_EQ(second["ordens"][1]["acao"], "zerar");
    ASSERT_EQ(second["saidas"].size(), 2u) << "the exit the reversal caused appears again";
    // The reversal's exit is listed again as the first exit of the new trade.
    EXPECT_EQ(second["saidas"][0], first["saidas"][0]);
}

TEST_F(Observe, ATradeInTheTapesFirstBarHasNoCandlesAndNoRule) {
    open(violinada_day(quiet_bars(2)), 0);
    // The entry falls inside bar 0, so no complete bar precedes it: candles is written as an empty
    // array and regra as null.
    r().cursor = 3;
    r().book.settle(r().ticks, r().cursor, true);
    buy(1);
    move_to_end_of(1);
    order({.kind = OrderKind::Flatten});
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("regra":null,"candles":[],"candleDaEntrada":[)"), std::string::npos) << got[0];
}

TEST_F(Observe, SteppingBackBeforeTheEntryForgetsTheTrade) {
    open(violinada_day(quiet_bars(4)), 12);
    buy(1);
    move_to_end_of(13);
    // Two steps back take the cursor before the buy, which undoes it; an unfinished trade is
    // dropped rather than written.
    app::replay_command(app(), app::ReplayCommand::StepBack);
    app::replay_command(app(), app::ReplayCommand::StepBack);
    EXPECT_FALSE(r().book.position().is_open());
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(app().observe.observed_side, app::OBSERVED_NONE);
}

TEST_F(Observe, TheBotsTradesAreNeverWritten) {
    open(violinada_day({{1020, 1125, 1015, 1120}, {1120, 1125, 1115, 1120}, {1120, 1125, 1115, 1120}}), 11);
    // With the bot on, its entry and target fill are kept in bot_trades, and observations_written
    // stays 0.
    app().bot.on = true;
    app::replay_command(app(), app::ReplayCommand::StepForward);  // the bot enters the violinada
    ASSERT_EQ(app().bot.bot_trades.size(), 1u);
    app::replay_command(app(), app::ReplayCommand::StepForward);  // its target fills
    EXPECT_FALSE(r().book.position().is_open());
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(app().observe.observations_written, 0u);
}

TEST_F(Observe, TheCountKeepsRisingAcrossReplaysAndSwitches) {
    for (int round = 1; round <= 2; ++round) {
        open(violinada_day(quiet_bars(4)), 12);
        buy(1);
        move_to_end_of(13);
        order({.kind = OrderKind::Flatten});
        EXPECT_NE(toast().find(std::to_string(round) + " nesta sessão"), std::string::npos) << toast();
        // Closing the Replay and switching observing off and on again both leave the session count
        // in place, so the second round's toast says 2.
        app::close_replay(app());
        app::observe_toggle(app());
        app::observe_toggle(app());
    }
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(app().observe.observations_written, 2u);
}

TEST_F(Observe, ClosingTheReplayForgetsAnOpenTradeAndKeepsObserving) {
    open(violinada_day(quiet_bars(4)), 12);
    buy(1);
    EXPECT_NE(app().observe.observed_side, app::OBSERVED_NONE);
    app::close_replay(app());
    EXPECT_EQ(app().observe.observed_side, app::OBSERVED_NONE);
    EXPECT_TRUE(app().observe.observing);
    EXPECT_TRUE(lines().empty());
}

TEST_F(Observe, AFolderThatCannotBeMadeIsOneDiagnosticLineAndTheNextLineIsTriedAgain) {
    // A regular file sits where the Lousaviva folder would be created, so creating the folder
    // fails.
    std::ofstream(data + "/blocked") << "a file where the folder should be";
    shell().set_environment("XDG_DATA_HOME", data + "/blocked");
    std::vector<std::string> diagnostics;
    // Diagnostics are captured here, and the sink is reset to empty right after the append.
    base::set_debug_sink([&](std::string_view line) { diagnostics.emplace_back(line); });
    app::append_observation(shell(), "{}");
    base::set_debug_sink({});
    ASSERT_EQ(diagnostics.size(), 1u);
    // rfind with position 0 only matches at the start, which makes this a prefix check on the
    // single diagnostic line.
    EXPECT_EQ(diagnostics[0].rfind("Lousaviva: pasta das observações: ", 0), 0u) << diagnostics[0];

    // With the folder reachable again, the next append is tried afresh; the "{}" that failed
    // earlier is not written, so the file holds exactly these two lines.
    shell().set_environment("XDG_DATA_HOME", data);
    app::append_observation(shell(), R"({"a":1})");
    app::append_observation(shell(), R"({"b":2})");
    EXPECT_EQ(lines(), (std::vector<std::string>{R"({"a":1})", R"({"b":2})"}));
}

}  // namespace
