// The bot runner over small Replays: entries at a bar's close, the end of the
// day, the daily loss limit, the AI's verdicts in and out of time, and what a
// step back or a jump to another day does to the bot.

#include <gtest/gtest.h>

#include "app/bot/runner.h"
#include "bot_fixture.h"

namespace {

using namespace bottest;
using app::AiStatus;
using app::BotState;
using app::ReplayState;
using model::orders::Order;
using model::orders::OrderKind;
using model::orders::Side;

// Only `on` is set; every other field of the bot keeps its default, so each test starts with no
// trades, refusals or pending question.
BotState bot_on() {
    BotState b;
    b.on = true;
    return b;
}

// Steps one bar forward and lets the bot see the close, as the Replay does.
app::BotStep step(BotState& bot, ReplayState& r, AiStatus ai = AiStatus::Off) {
    // The order matters: the Replay advances first, so the cursor stands at the end of the bar
    // just closed when the bot looks at it. Calling the bot before the step would evaluate the
    // previous bar again.
    app::step_forward(r);
    return app::bot_bar_closed(bot, r, ai);
}

// Gives an empty string when nothing was said, so a test can compare against an expected message
// without indexing an empty vector.
std::string last_message(const app::BotStep& s) { return s.messages.empty() ? std::string() : s.messages.back(); }

// The reason text reappears in the trade's note, as in "IA 85%: boa".
model::AiVerdict approve(int confidence = 80) { return {.approve = true, .confidence = confidence, .reason = "boa"}; }

// The cursor starts at the end of bar 11, so this single step closes bar 12, the signal bar. The
// entry fills at that bar's close of 1020. The message formats prices with a thousands dot, so
// 1020 reads 1.020.
TEST(BotRunner, EntersTheSignalAtTheBarCloseWithItsStopAndTarget) {
    ReplayState r = replay_of(violinada_day(quiet_bars(10)), 11);
    BotState bot = bot_on();
    app::BotStep s = step(bot, r);
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    const auto& orders = r.book.orders();
    ASSERT_EQ(orders.size(), 3u);
    // The cursor points one past the last tick played, so this is the final tick of bar 12, where
    // the bot placed all three orders.
    const uint64_t tick = r.cursor - 1;
    EXPECT_EQ(orders[0], (Order{.kind = OrderKind::Market, .side = Side::Buy, .quantity = 1, .tick = tick}));
    EXPECT_EQ(orders[1], (Order{.kind = OrderKind::Stop, .price = 980, .tick = tick}));
    EXPECT_EQ(orders[2], (Order{.kind = OrderKind::Target, .price = 1120, .tick = tick}));
    EXPECT_EQ(r.book.position().average, 1020);
    const app::BotTrade& t = bot.bot_trades[0];
    EXPECT_EQ(t.tick, tick);
    EXPECT_EQ(t.first_candle, 5u) << "the box starts at the pivot bar";
    EXPECT_EQ(t.last_candle, 12u) << "and ends at the signal bar";
    EXPECT_EQ(t.zone_low, 990);
    EXPECT_EQ(t.zone_high, 1010);
    EXPECT_EQ(last_message(s), "Bot (violinada): compra 1 @ 1.020  ·  alvo 1.120  ·  stop 980");
}

// This calls the bot directly, without a step, so the bar has not closed and nothing is entered.
// The second half steps with the bot switched off.
TEST(BotRunner, ActsOnlyWhenTheCursorStandsAtTheEndOfABar) {
    ReplayState r = replay_of(violinada_day(quiet_bars(10)), 11);
    BotState bot = bot_on();
    r.cursor -= 1;  // one tick before bar 12 closes
    app::bot_bar_closed(bot, r, AiStatus::Off);
    EXPECT_TRUE(bot.bot_trades.empty());
    bot.on = false;
    step(bot, r);
    EXPECT_TRUE(bot.bot_trades.empty()) << "a bot that is off never trades";
}

// Day one has bars 0 to 14. Bar 12 enters, bar 13 passes, and bar 14 is the day's last. Its close
// flattens the 1020 buy at the quiet 1030, which gives +10 points, shown as R$ 2,00.
TEST(BotRunner, ASignalOnTheDaysLastBarIsNotTakenAndTheBotsPositionIsFlattened) {
    // Day one: the violinada and two quiet bars; day two repeats the signal as its thirteenth bar.
    std::vector<model::TapeCandle> candles = violinada_day(quiet_bars(2));
    std::vector<model::TapeCandle> second;
    add_bars(second, minute_at(DAY + 1, 600), violinada_bars());
    candles.insert(candles.end(), second.begin(), second.end());
    ReplayState r = replay_of(candles, 11);
    BotState bot = bot_on();
    step(bot, r);
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    step(bot, r);
    app::BotStep end = step(bot, r);  // bar 14 closes the day
    EXPECT_FALSE(r.book.position().is_open());
    // The exit comes from a flatten order placed by the bot, not from the stop or the target
    // filling.
    EXPECT_EQ(r.book.closed_trades().back().reason, model::orders::ExitReason::Order);
    EXPECT_EQ(last_message(end), "Bot zerou no fim do pregão: +10 pts (R$ 2,00)");

    // The next day's bars up to its own violinada at its last bar: never entered.
    for (int i = 0; i < 13; ++i) step(bot, r);
    EXPECT_EQ(bot.bot_trades.size(), 1u) << "the day's last bar is never evaluated";
}

// The bot enters at bar 12 and bar 13 closes. The user then buys at the end of bar 13, and bar 14
// closes day one without the bot flattening or saying anything.
TEST(BotRunner, AUserFillAfterTheBotsEntryKeepsThePositionOpenAtTheClose) {
    std::vector<model::TapeCandle> candles = violinada_day(quiet_bars(2));
    add_bars(candles, minute_at(DAY + 1, 600), quiet_bars(3));
    ReplayState r = replay_of(candles, 11);
    BotState bot = bot_on();
    step(bot, r);
    step(bot, r);
    model::orders::place_order(r.book, r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = Side::Buy, .quantity = 1}, {});
    app::BotStep end = step(bot, r);
    EXPECT_TRUE(r.book.position().is_open()) << "the user's own execution came after the bot's entry";
    EXPECT_EQ(r.book.position().quantity, 2u);
    EXPECT_TRUE(end.messages.empty());
}

// A trade of the user in bar `bar`: in at its open, out at its close.
void user_trade(ReplayState& r, size_t bar, Side side) {
    // This puts the cursor on the bar's first tick, so the market order fills at the bar's opening
    // price.
    r.cursor = r.bars[bar].first * model::TICKS_PER_CANDLE + 1;
    r.book.settle(r.ticks, r.cursor, false);
    model::orders::place_order(r.book, r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = side, .quantity = 1}, {});
    // The cursor moves to the bar's end, so the flatten closes at the bar's closing price.
    r.cursor = r.bars[bar].end * model::TICKS_PER_CANDLE;
    r.book.settle(r.ticks, r.cursor, false);
    model::orders::place_order(r.book, r.ticks, r.cursor, Order{.kind = OrderKind::Flatten}, {});
}

// Selling bar 6 from 1010 to 1055 loses 45 points, and selling bar 7 from 1055 to 1110 loses 55.
// That makes two losses before the signal bar 12 closes.
TEST(BotRunner, TwoLossesInADayStopTheBotUntilTheNextDay) {
    ReplayState r = replay_of(violinada_day(quiet_bars(10)), 0);
    BotState bot = bot_on();
    user_trade(r, 6, Side::Sell);  // 1010 -> 1055
    user_trade(r, 7, Side::Sell);  // 1055 -> 1110
    ASSERT_EQ(app::bot_losses_today(r), 2u);
    r.cursor = r.bars[11].end * model::TICKS_PER_CANDLE;
    r.book.settle(r.ticks, r.cursor, false);
    step(bot, r);
    EXPECT_TRUE(bot.bot_trades.empty()) << "the violinada is not entered after two losses";
    // The header reports why the bot is idle even though it is still on.
    EXPECT_EQ(app::bot_header_suffix(bot, r, AiStatus::Off), "  ·  BOT parou (2 perdas hoje)");
}

// Each day-one bar falls from 1100 to 1050, so buying at the open and flattening at the close
// loses 50 points each time. Day two's quiet bars start at minute 613, straight after its thirteen
// bars, so its signal bar 12 is not the day's last bar.
TEST(BotRunner, TheLossCountStartsAgainOnTheNextDay) {
    std::vector<model::TapeCandle> candles;
    add_bars(candles, minute_at(DAY, 600), std::vector<Bar>(4, Bar{1100, 1100, 1050, 1050}));
    add_bars(candles, minute_at(DAY + 1, 600), violinada_bars());
    add_bars(candles, minute_at(DAY + 1, 613), quiet_bars(3));
    ReplayState r = replay_of(candles, 0);
    BotState bot = bot_on();
    user_trade(r, 0, Side::Buy);
    user_trade(r, 1, Side::Buy);
    ASSERT_EQ(app::bot_losses_today(r), 2u);
    // Global bar 15 is day two's bar 11. The following step closes day two's signal bar, global
    // bar 16.
    r.cursor = r.bars[4 + 11].end * model::TICKS_PER_CANDLE;
    r.book.settle(r.ticks, r.cursor, false);
    EXPECT_EQ(app::bot_losses_today(r), 0u) << "yesterday's losses do not count today";
    step(bot, r);
    EXPECT_EQ(bot.bot_trades.size(), 1u);
}

// ---- the AI ----

struct AiCase : ::testing::Test {
    // Each test starts one bar before the signal, with ten quiet bars at 1030 after it, so the
    // levels 980 and 1120 stay untouched.
    ReplayState r = replay_of(violinada_day(quiet_bars(10, 1030)), 11);
    BotState bot = bot_on();
    // With the AI ready, the signal produces a question instead of an entry. This helper returns
    // that question's id, or 0 if none was asked, and the verdict calls use that id.
    uint64_t ask() {
        app::BotStep s = step(bot, r, AiStatus::Ready);
        EXPECT_TRUE(s.ask.has_value());
        EXPECT_EQ(last_message(s), "Bot: sinal de violinada — a IA está analisando…");
        EXPECT_EQ(app::bot_header_suffix(bot, r, AiStatus::Ready), "  ·  BOT · IA analisando…");
        return s.ask ? s.ask->request_id : 0;
    }
};

TEST_F(AiCase, AnApprovalWhileTheNextBarFormsEntersAtTheThenPrice) {
    const uint64_t id = ask();
    EXPECT_TRUE(r.book.orders().empty()) << "nothing is entered while the AI thinks";
    // Playing ticks without closing a bar keeps the verdict inside the next bar, which the bot
    // still accepts.
    r.cursor += 7;  // inside bar 13
    r.book.settle(r.ticks, r.cursor, false);
    const double then = app::current_price(r);
    app::BotStep s = app::bot_ai_verdict(bot, &r, id, approve(85));
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    EXPECT_EQ(bot.bot_trades[0].note, "IA 85%: boa");
    // The trade is stamped at the tick the verdict arrived, not at the signal bar's close, and it
    // fills at the price then current.
    EXPECT_EQ(bot.bot_trades[0].tick, r.cursor - 1);
    EXPECT_EQ(bot.bot_trades[0].last_candle, 12u) << "the box still ends at the signal bar";
    EXPECT_EQ(r.book.position().average, then);
    EXPECT_FALSE(bot.pending_ai);
}

TEST_F(AiCase, NoAnswerBeforeTheNextBarClosesDiscardsTheSignalAndALateAnswerIsIgnored) {
    const uint64_t id = ask();
    // This step closes bar 13 with no answer, which ends the wait for the question.
    app::BotStep s = step(bot, r, AiStatus::Ready);
    ASSERT_FALSE(s.messages.empty());
    EXPECT_EQ(s.messages.front(), "Bot: a IA não respondeu antes do candle seguinte fechar — sinal descartado");
    EXPECT_FALSE(bot.pending_ai);
    app::BotStep late = app::bot_ai_verdict(bot, &r, id, approve());
    EXPECT_TRUE(late.messages.empty());
    EXPECT_TRUE(bot.bot_trades.empty());
    EXPECT_TRUE(r.book.orders().empty());
}

TEST_F(AiCase, SteppingBackBeforeThePendingRequestCancelsIt) {
    const uint64_t id = ask();
    app::step_back(r);
    // `true` means something was dropped: here the pending question, because its tick now lies
    // ahead of the cursor.
    EXPECT_TRUE(app::bot_forget_future(bot, r.cursor));
    EXPECT_FALSE(bot.pending_ai);
    EXPECT_TRUE(app::bot_ai_verdict(bot, &r, id, approve()).messages.empty()) << "its answer is ignored";
    EXPECT_TRUE(bot.bot_trades.empty());
}

// A fresh Replay replaces the fixture's one, while the bot is reused. Bar 13's high of 1125 passes
// the target 1120.
TEST_F(AiCase, AnApprovalAfterThePriceTouchedALevelIsNotEntered) {
    // The next bar reaches the target level 1120 before the answer arrives.
    r = replay_of(violinada_day({{1020, 1125, 1015, 1120}, {1120, 1125, 1115, 1120}}), 11);
    const uint64_t id = ask();
    r.cursor += 11;  // the last tick of bar 13 is still inside it
    r.book.settle(r.ticks, r.cursor, false);
    ASSERT_GE(app::current_price(r), 1120);
    app::BotStep s = app::bot_ai_verdict(bot, &r, id, approve());
    EXPECT_EQ(last_message(s), "Bot: a IA aprovou, mas o preço já passou do Stop ou do Alvo");
    EXPECT_TRUE(r.book.orders().empty());
}

// Reaching a level exactly counts the same as passing it.
TEST_F(AiCase, AnApprovalWithThePriceExactlyAtTheStopOrTargetIsNotEntered) {
    struct Case {
        const char* what;
        Bar next;      // bar 13, while the AI thinks
        double level;  // the stop 980 or the target 1120
    };
    const Case cases[] = {
        {"at the target", {1020, 1120, 1015, 1120}, 1120},
        {"at the stop", {1020, 1025, 980, 980}, 980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r = replay_of(violinada_day({c.next, {1030, 1035, 1025, 1030}}), 11);
        // A fresh bot for each case, so the second question is not mixed up with the first.
        bot = bot_on();
        const uint64_t id = ask();
        // Up to the first tick of bar 13 at the level itself.
        const uint64_t first = r.bars[13].first * model::TICKS_PER_CANDLE;
        uint64_t k = first;
        while (k < first + model::TICKS_PER_CANDLE && r.ticks[k] != c.level) ++k;
        // Scanning bar 13's ticks for the first one equal to the level and setting the cursor one
        // past it makes that tick the last one played. If no tick matched, the scan would run out
        // of the bar, and the checks that follow would fail.
        r.cursor = k + 1;
        r.book.settle(r.ticks, r.cursor, false);
        ASSERT_EQ(app::current_price(r), c.level);
        ASSERT_EQ(app::replay_current_bar(r), 13u);
        app::BotStep s = app::bot_ai_verdict(bot, &r, id, approve());
        EXPECT_EQ(last_message(s), "Bot: a IA aprovou, mas o preço já passou do Stop ou do Alvo");
        EXPECT_TRUE(r.book.orders().empty());
        EXPECT_TRUE(bot.bot_trades.empty());
    }
}

// At five minutes, the bot counts its "next bar" in the chart's bars, not in one-minute candles.
// The verdict is therefore still in time while bar 2 is forming.
TEST_F(AiCase, APendingAiQuestionAcrossATimeFrameChange) {
    // Asked at 1 minute; the chart then shows 5 minutes, where the signal's candle 12
    // lies in the third bar (candles 10 to 14). A verdict while that bar forms is in time.
    const uint64_t id = ask();
    ASSERT_EQ(app::set_timeframe(r, 1), "");
    ASSERT_EQ(app::replay_current_bar(r), 2u);
    app::BotStep s = app::bot_ai_verdict(bot, &r, id, approve());
    EXPECT_NE(last_message(s), "Bot: a resposta da IA chegou tarde — sinal descartado");
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    EXPECT_EQ(bot.bot_trades[0].first_candle, 5u);
    EXPECT_EQ(bot.bot_trades[0].last_candle, 12u);
    EXPECT_TRUE(r.book.position().is_open());

    // Without a verdict: the close of the signal's own bar leaves it waiting, and the
    // close of the bar after it discards it.
    r = replay_of(violinada_day(quiet_bars(10, 1030)), 11);
    bot = bot_on();
    const uint64_t unanswered = ask();
    ASSERT_EQ(app::set_timeframe(r, 1), "");
    app::BotStep own = step(bot, r, AiStatus::Ready);
    EXPECT_TRUE(own.messages.empty());
    EXPECT_TRUE(bot.pending_ai);
    app::BotStep after = step(bot, r, AiStatus::Ready);
    ASSERT_FALSE(after.messages.empty());
    EXPECT_EQ(after.messages.front(), "Bot: a IA não respondeu antes do candle seguinte fechar — sinal descartado");
    EXPECT_FALSE(bot.pending_ai);
    EXPECT_TRUE(app::bot_ai_verdict(bot, &r, unanswered, approve()).messages.empty());
    EXPECT_TRUE(bot.bot_trades.empty());
}

// A refusal is stored with the AI's reason, prefixed "IA: ", and no order is placed.
TEST_F(AiCase, ARefusalIsKeptAndAnErrorEntersByTheRule) {
    uint64_t id = ask();
    app::BotStep refused = app::bot_ai_verdict(bot, &r, id, model::AiVerdict{.approve = false, .confidence = 70, .reason = "contra a tendência"});
    EXPECT_EQ(last_message(refused), "Bot: a IA recusou a compra (violinada) — IA: contra a tendência");
    ASSERT_EQ(bot.ai_refusals.size(), 1u);
    EXPECT_EQ(bot.ai_refusals[0].note, "IA: contra a tendência");
    EXPECT_TRUE(r.book.orders().empty());

    // The same signal again, answered with an error: entered by the rule.
    r = replay_of(violinada_day(quiet_bars(10, 1030)), 11);
    id = ask();
    // An error value in place of a verdict makes the bot fall back to its own rule and enter.
    app::BotStep error = app::bot_ai_verdict(bot, &r, id, std::unexpected(std::string("tempo esgotado")));
    EXPECT_EQ(last_message(error), "Bot: IA indisponível (tempo esgotado) — entrou pela regra");
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    EXPECT_EQ(bot.bot_trades[0].note, "sem IA");
}

// The user's sell fills at the cursor, so the position is no longer flat. The bot then treats the
// verdict as arriving too late.
TEST_F(AiCase, AnAnswerWhenThePositionIsNoLongerFlatArrivesTooLate) {
    const uint64_t id = ask();
    model::orders::place_order(r.book, r.ticks, r.cursor, Order{.kind = OrderKind::Market, .side = Side::Sell, .quantity = 1}, {});
    app::BotStep s = app::bot_ai_verdict(bot, &r, id, approve());
    EXPECT_EQ(last_message(s), "Bot: a resposta da IA chegou tarde — sinal descartado");
    EXPECT_TRUE(bot.bot_trades.empty());
}

// With the AI unavailable, the bot enters at once, with no question, and marks the trade "sem IA".
TEST(BotRunner, AnUnavailableAiEntersWithTheSemIaNote) {
    ReplayState r = replay_of(violinada_day(quiet_bars(10)), 11);
    BotState bot = bot_on();
    app::BotStep s = step(bot, r, AiStatus::Unavailable);
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    EXPECT_EQ(bot.bot_trades[0].note, "sem IA");
    EXPECT_EQ(last_message(s), "Bot (violinada): compra 1 @ 1.020  ·  alvo 1.120  ·  stop 980  ·  sem IA");
    EXPECT_EQ(app::bot_header_suffix(bot, r, AiStatus::Unavailable), "  ·  BOT (sem IA)");
    EXPECT_EQ(app::bot_header_suffix(bot, r, AiStatus::Ready), "  ·  BOT + IA");
    EXPECT_EQ(app::bot_header_suffix(bot, r, AiStatus::Off), "  ·  BOT");
}

// The entry's tick lies before the cursor until the step back. After it, the box and the three
// orders go together.
TEST(BotRunner, AStepBackBeforeAnEntryForgetsItsBoxWithTheOrders) {
    ReplayState r = replay_of(violinada_day(quiet_bars(10)), 11);
    BotState bot = bot_on();
    step(bot, r);
    ASSERT_EQ(bot.bot_trades.size(), 1u);
    EXPECT_FALSE(app::bot_forget_future(bot, r.cursor)) << "standing still forgets nothing";
    app::step_back(r);
    EXPECT_TRUE(app::bot_forget_future(bot, r.cursor));
    EXPECT_TRUE(bot.bot_trades.empty());
    EXPECT_TRUE(r.book.orders().empty());
}

// The bot's flatten must run before `next_day`. Flattening at the current price of 1020 gives the
// 0 points reported in the message.
TEST(BotRunner, JumpingToTheNextDayClosesTheBotsPositionFirst) {
    std::vector<model::TapeCandle> candles = violinada_day(quiet_bars(5));
    add_bars(candles, minute_at(DAY + 1, 600), quiet_bars(5, 900));
    ReplayState r = replay_of(candles, 11);
    BotState bot = bot_on();
    step(bot, r);
    ASSERT_TRUE(r.book.position().is_open());
    ASSERT_TRUE(app::next_day_exists(r));
    app::BotStep s = app::bot_flatten_before_jump(bot, r);
    app::next_day(r);
    EXPECT_FALSE(r.book.position().is_open()) << "no gap overnight: the stop at 980 would have filled at 900";
    ASSERT_EQ(r.book.closed_trades().size(), 1u);
    EXPECT_EQ(r.book.closed_trades()[0].exit_price, 1020);
    EXPECT_EQ(last_message(s), "Bot zerou no fim do pregão: 0 pts (R$ 0,00)");
}

}  // namespace
