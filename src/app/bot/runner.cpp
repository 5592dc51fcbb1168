/*
 * Applies the bot's rules to a ReplayState and a BotState. bot_bar_closed runs after each forward
 * move: it drops an overdue AI signal and flattens at the day's last bar. Otherwise it evaluates
 * the rules on the bars up to the closed one and either enters at once or asks the AI, keeping a
 * PendingAi. bot_ai_verdict then matches that pending request by id and enters, records a refusal
 * or discards the signal. Every order passes through bot_order. Each change to what the bot shows
 * bumps bot_revision and sets step.changed. Later, bot_holds_position recognises the bot's
 * position by comparing its last entry tick with the last fill's tick.
 */
#include "app/bot/runner.h"

#include <algorithm>
#include <array>

#include "app/replay/chart_view.h"
#include "model/money_format.h"

namespace app {

namespace {

using model::orders::Order;
using model::orders::OrderKind;
using model::orders::Side;

// Indexed by target_index; bot_settings clamps the index, so an index above 3 gives 200.
constexpr std::array<uint32_t, 4> BOT_TARGETS = {50, 100, 150, 200};

Side order_side(model::SignalSide s) { return s == model::SignalSide::Buy ? Side::Buy : Side::Sell; }

// The one door through which the bot's orders reach the order log: validated,
// placed at the cursor and settled exactly as the ticket's `place_order` does,
// without the ticket's report at the Replay button (the bot words its own).
model::orders::OrderReport bot_order(ReplayState& r, const Order& order) {
    // The Replay's revision advances only when the order was actually placed, so views refresh
    // only on a real change.
    auto report = model::orders::place_order(r.book, r.ticks, r.cursor, order, quote_units(r));
    if (report.placed) ++r.revision;
    return report;
}

// Bars hold the half-open candle range [first, end), so a bar's last candle is end − 1; the bar
// index must be valid.
uint64_t first_candle_of(const ReplayState& r, uint64_t bar) { return r.bars[bar].first; }
uint64_t last_candle_of(const ReplayState& r, uint64_t bar) { return r.bars[bar].end - 1; }

// Market entry with the signal's stop and target, all three stamped at cursor − 1; its
// box spans the candles from the reference bar's first to the signal bar's last.
void enter(BotState& bot, ReplayState& r, const model::Signal& signal, uint64_t first_candle, uint64_t last_candle,
           std::string note, BotStep& step) {
    const uint32_t contracts = r.contracts;
    // The price is the quote when the entry is made, and it is what the message reports.
    const double price = current_price(r);
    bot_order(r, Order{.kind = OrderKind::Market, .side = order_side(signal.side), .quantity = contracts});
    bot_order(r, Order{.kind = OrderKind::Stop, .price = signal.stop});
    bot_order(r, Order{.kind = OrderKind::Target, .price = signal.target});
    const int decimals = r.price_decimals;
    std::string message = "Bot (" + std::string(model::setup_name(signal.setup)) + "): " +
                          std::string(model::side_name(signal.side)) + " " + std::to_string(contracts) + " @ " +
                          model::format_price(price, decimals) + "  ·  alvo " +
                          model::format_price(signal.target, decimals) + "  ·  stop " +
                          model::format_price(signal.stop, decimals);
    if (!note.empty()) message += "  ·  " + note;
    // Stamped at cursor − 1, the tick of the entry's fill, so bot_holds_position can match it and
    // a step back to this tick or earlier erases it.
    bot.bot_trades.push_back(BotTrade{.note = std::move(note),
                                      .tick = r.cursor - 1,
                                      .first_candle = first_candle,
                                      .last_candle = last_candle,
                                      .zone_low = signal.zone_low,
                                      .zone_high = signal.zone_high,
                                      .side = signal.side,
                                      .setup = signal.setup,
                                      .stop = signal.stop,
                                      .target = signal.target});
    ++bot.bot_revision;
    step.changed = true;
    step.messages.push_back(std::move(message));
}

void ask_ai(BotState& bot, const ReplayState& r, std::span<const model::TapeCandle> bars,
            const model::Signal& signal, uint64_t first_candle, uint64_t last_candle, BotStep& step) {
    const model::AiSignal about{.side = model::side_name(signal.side),
                                .setup = model::setup_name(signal.setup),
                                .stop = signal.stop,
                                .target = signal.target};
    // The question is built from the same bars the rules read, their trend, the symbol and the
    // time frame.
    std::string question =
        model::build_question(bars, model::trend_name(model::trend(bars)), about, r.symbol, r.timeframe);
    // The counter starts at 0, so request ids run 1, 2, 3 and so on, and an answer carries an id
    // unique to its request.
    bot.ai_request_counter += 1;
    // Candles rather than bars keep the signal's place if the time frame changes. The cursor is
    // kept so that a step back to it or earlier cancels the request.
    bot.pending_ai = PendingAi{.request_id = bot.ai_request_counter,
                               .signal_candle = last_candle,
                               .cursor = r.cursor,
                               .reference_candle = first_candle,
                               .signal = signal};
    step.ask = BotQuestion{std::move(question), bot.ai_request_counter};
    ++bot.bot_revision;
    step.changed = true;
    step.messages.push_back("Bot: sinal de " + std::string(model::setup_name(signal.setup)) +
                            " — a IA está analisando…");
}

// The bot's entry is the last execution and its position is still open.
bool bot_holds_position(const BotState& bot, const ReplayState& r) {
    // True only while a position is open and the last fill carries the tick of the bot's last
    // entry; a manual order placed afterwards changes the last fill, and the bot then leaves that
    // position alone.
    const auto& fills = r.book.fills();
    return !bot.bot_trades.empty() && r.book.position().is_open() && !fills.empty() &&
           bot.bot_trades.back().tick == fills.back().tick;
}

void flatten(BotState& bot, ReplayState& r, BotStep& step) {
    if (!bot_holds_position(bot, r)) return;
    // The count taken before the flatten lets only the trades this flatten closed add to the
    // reported points; min guards against a list that got shorter.
    const size_t before = r.book.closed_trades().size();
    if (!bot_order(r, Order{.kind = OrderKind::Flatten}).placed) return;
    const auto& trades = r.book.closed_trades();
    const double points = model::orders::realized_pnl(std::span(trades).subspan(std::min(before, trades.size())));
    ++bot.bot_revision;
    step.changed = true;
    step.messages.push_back("Bot zerou no fim do pregão: " + model::pnl_text(points, r.point_value, r.tick_size));
}

}  // namespace

// For example, target_index 7 gives 200 points and stop_index 9 gives stop mode 3.
model::BotSettings bot_settings(const BotState& bot) {
    return {.target_points = BOT_TARGETS[std::min<size_t>(bot.target_index, BOT_TARGETS.size() - 1)],
            .stop_mode = model::StopMode(std::min<uint8_t>(bot.stop_index, 3))};
}

size_t bot_losses_today(const ReplayState& r) {
    // Nothing has been played without bars or at cursor 0, so there are no losses yet.
    if (r.bars.empty() || r.cursor == 0) return 0;
    return model::orders::losses_today(r.book.closed_trades(), day_first_tick(r));
}

BotStep bot_bar_closed(BotState& bot, ReplayState& r, AiStatus ai_status) {
    BotStep step;
    if (!bot.on) return step;
    // Empty when the cursor's move did not complete a bar.
    const std::optional<size_t> closed = model::bar_closed_at(r.bars, r.cursor);
    if (!closed) return step;
    const size_t a = *closed;
    // The verdict is due before the bar after the signal bar closes, in the time frame
    // shown now: the signal bar is the one that holds the signal's last candle.
    if (bot.pending_ai && model::bar_of_candle(r.bars, bot.pending_ai->signal_candle) < a) {
        bot.pending_ai.reset();
        ++bot.bot_revision;
        step.changed = true;
        step.messages.push_back("Bot: a IA não respondeu antes do candle seguinte fechar — sinal descartado");
    }
    // At the day's last bar the bot only flattens and never looks for a new signal.
    if (model::last_bar_of_day(r.candles, r.bars, a)) {
        flatten(bot, r, step);
        return step;
    }
    // A signal may still wait here: asked at a shorter time frame, it is due when the bar
    // after the one holding it closes.
    if (r.book.position().is_open() || bot_losses_today(r) >= BOT_DAILY_LOSS_LIMIT || bot.pending_ai) return step;
    const std::vector<model::TapeCandle> bars = model::bars_for_rules(r.candles, r.ticks, r.bars, a, r.cursor);
    const std::optional<model::Signal> signal = model::evaluate(bars, bot_settings(bot), r.tick_size);
    if (!signal) return step;
    // reference_bar counts inside the window from bars_for_rules, so first_bar_for_rules(a) shifts
    // it back to an index of the Replay's bars.
    const uint64_t first = first_candle_of(r, model::first_bar_for_rules(a) + signal->reference_bar);
    const uint64_t last = last_candle_of(r, a);
    switch (ai_status) {
        case AiStatus::Off: enter(bot, r, *signal, first, last, {}, step); break;
        case AiStatus::Ready: ask_ai(bot, r, bars, *signal, first, last, step); break;
        case AiStatus::Unavailable: enter(bot, r, *signal, first, last, "sem IA", step); break;
    }
    return step;
}

BotStep bot_ai_verdict(BotState& bot, ReplayState* replay, uint64_t request_id,
                       const std::expected<model::AiVerdict, std::string>& verdict) {
    BotStep step;
    // An answer whose id does not match the pending request changes nothing and returns a step
    // with changed still false.
    if (!bot.pending_ai || bot.pending_ai->request_id != request_id) return step;
    // Copied before the reset, since the signal is still needed below.
    const PendingAi p = *bot.pending_ai;
    bot.pending_ai.reset();
    ++bot.bot_revision;
    step.changed = true;
    // With the bot off or the Replay closed, the request is cleared but nothing enters.
    if (!bot.on || !replay) return step;
    ReplayState& r = *replay;
    const size_t current = replay_current_bar(r);
    const uint64_t a = model::bar_of_candle(r.bars, p.signal_candle);
    // The verdict is in time while the signal bar is still current, or while the next bar is
    // forming, that is, while the cursor is before the tick at end × TICKS_PER_CANDLE of bar a +
    // 1.
    const bool next_forming = current == a + 1 && r.cursor < r.bars[a + 1].end * model::TICKS_PER_CANDLE;
    const bool in_time = current == a || next_forming;
    const bool flat = !r.book.position().is_open();
    const double price = current_price(r);
    const double low = std::min(p.signal.stop, p.signal.target), high = std::max(p.signal.stop, p.signal.target);
    // Strictly between stop and target whatever the side: with stop 100 and target 200, a price of
    // 150 is inside, but 200 is not.
    const bool inside = price > low && price < high;
    if (!in_time || !flat) {
        step.messages.push_back("Bot: a resposta da IA chegou tarde — sinal descartado");
        return step;
    }
    if (!verdict) {
        // When the AI failed and the price has already left the range, the signal is dropped
        // without a message.
        if (!inside) return step;
        enter(bot, r, p.signal, p.reference_candle, p.signal_candle, "sem IA", step);
        step.messages.push_back("Bot: IA indisponível (" + verdict.error() + ") — entrou pela regra");
        return step;
    }
    if (verdict->approve) {
        if (inside) {
            enter(bot, r, p.signal, p.reference_candle, p.signal_candle,
                  "IA " + std::to_string(verdict->confidence) + "%: " + verdict->reason, step);
        } else {
            step.messages.push_back("Bot: a IA aprovou, mas o preço já passou do Stop ou do Alvo");
        }
        return step;
    }
    std::string note = "IA: " + verdict->reason;
    step.messages.push_back("Bot: a IA recusou a " + std::string(model::side_name(p.signal.side)) + " (" +
                            std::string(model::setup_name(p.signal.setup)) + ") — " + note);
    // Kept for drawing and stamped at cursor − 1, so a step back to that tick removes it like an
    // entry.
    bot.ai_refusals.push_back(BotTrade{.note = std::move(note),
                                       .tick = r.cursor - 1,
                                       .first_candle = p.reference_candle,
                                       .last_candle = p.signal_candle,
                                       .zone_low = p.signal.zone_low,
                                       .zone_high = p.signal.zone_high,
                                       .side = p.signal.side,
                                       .setup = p.signal.setup,
                                       .stop = p.signal.stop,
                                       .target = p.signal.target});
    return step;
}

BotStep bot_flatten_before_jump(BotState& bot, ReplayState& replay) {
    BotStep step;
    // At cursor 0 nothing has been played, so there is nothing to close.
    if (bot.on && replay.cursor > 0) flatten(bot, replay, step);
    return step;
}

// For example, with cursor 50, marks with tick 50 or above go. An entry made when the cursor was
// 50 carries tick 49, so it survives a step back to 50 and goes on a step back to 49. A request
// asked at cursor 50 or later is cancelled.
bool bot_forget_future(BotState& bot, uint64_t cursor) {
    const size_t before = bot.bot_trades.size() + bot.ai_refusals.size();
    const auto future = [cursor](const BotTrade& t) { return t.tick >= cursor; };
    std::erase_if(bot.bot_trades, future);
    std::erase_if(bot.ai_refusals, future);
    bool changed = bot.bot_trades.size() + bot.ai_refusals.size() != before;
    if (bot.pending_ai && bot.pending_ai->cursor >= cursor) {
        bot.pending_ai.reset();
        changed = true;
    }
    if (changed) ++bot.bot_revision;
    return changed;
}

void bot_replay_closed(BotState& bot) {
    bot.on = false;
    bot.bot_trades.clear();
    bot.ai_refusals.clear();
    bot.pending_ai.reset();
    ++bot.bot_revision;
}

std::string bot_header_suffix(const BotState& bot, const ReplayState& replay, AiStatus ai_status) {
    if (!bot.on) return {};
    // The loss limit is shown in place of the AI state.
    if (bot_losses_today(replay) >= BOT_DAILY_LOSS_LIMIT) {
        return "  ·  BOT parou (" + std::to_string(BOT_DAILY_LOSS_LIMIT) + " perdas hoje)";
    }
    std::string ai;
    if (bot.pending_ai) {
        ai = " · IA analisando…";
    } else {
        switch (ai_status) {
            case AiStatus::Off: break;
            case AiStatus::Ready: ai = " + IA"; break;
            case AiStatus::Unavailable: ai = " (sem IA)"; break;
        }
    }
    return "  ·  BOT" + ai;
}

}  // namespace app
