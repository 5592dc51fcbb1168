/*
 * Connects the application to the bot runner. Each event of the open Replay (a bar closing, an AI
 * answer, a day jump, a move back of the cursor, the Replay closing) calls the matching runner
 * function on app.bot and the open ReplayState. apply_step then turns the returned BotStep into
 * status messages at the Bot button, an AskAi request, and chart, ticket and panel damage. Turning
 * the bot on, and each new Replay day, push a FetchAiConfig request. app.ai.refresh_day remembers
 * the day last asked, and app.bot.cursor_seen keeps the last cursor so a move back can be told
 * apart.
 */
#include "app/bot/bot.h"

#include <utility>

#include "app/bot/runner.h"
#include "app/panels/items.h"
#include "app/replay/replay.h"
#include "app/status/status.h"
#include "model/candle_file.h"

namespace app {

namespace {

constexpr ToolbarButton ANCHOR = ToolbarButton::Bot;

// Messages go out in the order the runner produced them; a question is moved into the request
// queue together with its request id, which is what later pairs the answer with the pending
// signal.
void apply_step(App& app, BotStep step) {
    for (const std::string& m : step.messages) show_status(app, m, ANCHOR);
    if (step.ask) {
        app.requests.emplace_back(std::in_place_type<request::AskAi>, std::move(step.ask->question),
                                  step.ask->request_id);
    }
    // changed means the orders or the bot's drawn marks changed, so the chart, the order ticket
    // and the panel all repaint.
    if (step.changed) {
        damage_chart(app);
        app.dirty.ticket = true;
        app.dirty.panel = true;
    }
}

}  // namespace

// For example, a base of 1440 gives BOT_DAILY_TEXT, and 60 gives the same sentence ending in "60
// min". When one_bar_per_row is false the result is empty, which means the bot can trade the
// source.
std::string bot_source_refusal(int64_t base) {
    // Its setups read one- and five-minute bars; a bar a day (or a few an afternoon) is not that.
    if (!model::one_bar_per_row(base)) return {};
    return base == 1440 ? std::string(BOT_DAILY_TEXT)
                        : "O bot opera candles de 1 e 5 minutos: este arquivo é de " + std::to_string(base) + " min";
}

// Turning off drops any pending signal, so a later verdict finds no match in bot_ai_verdict and is
// ignored. The refusal branch returns early, so nothing repaints when the source is refused.
void bot_toggle(App& app) {
    if (app.bot.on) {
        app.bot.on = false;
        app.bot.pending_ai.reset();
        ++app.bot.bot_revision;
        show_status(app, BOT_OFF_TEXT, ANCHOR);
    } else if (!app.replay.open) {
        show_status(app, NO_REPLAY_TEXT, ANCHOR);
    } else if (std::string refusal = bot_source_refusal(app.replay.open->base_timeframe); !refusal.empty()) {
        show_status(app, refusal, ANCHOR);
        return;
    } else {
        app.bot.on = true;
        ++app.bot.bot_revision;
        app.requests.emplace_back(std::in_place_type<request::FetchAiConfig>);
        // Marks today as already asked, so bot_on_bar_close does not ask again before the day
        // changes; -1 when the Replay has no current day.
        app.ai.refresh_day = replay_current_day(*app.replay.open).value_or(-1);
        show_status(app, BOT_ON_TEXT, ANCHOR);
    }
    damage_chart(app);
    app.dirty.panel = true;
    app.dirty.toolbar = true;
}

void bot_on_bar_close(App& app) {
    if (!app.replay.open) return;
    // Each new day of the Replay asks the account again, as the ten-minute timer does.
    if (auto day = replay_current_day(*app.replay.open); app.bot.on && day && *day != app.ai.refresh_day) {
        app.ai.refresh_day = *day;
        app.requests.emplace_back(std::in_place_type<request::FetchAiConfig>);
    }
    // Runs even while the bot is off; the runner then returns an empty step.
    apply_step(app, bot_bar_closed(app.bot, *app.replay.open, app.ai.ai_status));
}

void bot_on_ai_verdict(App& app, uint64_t request_id, const std::expected<model::AiVerdict, std::string>& verdict) {
    // Without a Replay the runner still clears a matching pending request but enters nothing.
    ReplayState* replay = app.replay.open ? &*app.replay.open : nullptr;
    apply_step(app, bot_ai_verdict(app.bot, replay, request_id, verdict));
}

void bot_take_ai_answers(App& app) {
    // Taking the list out first empties app.ai.outcomes, so each answer is applied once, in
    // arrival order.
    std::vector<AiAnswer> answers = std::exchange(app.ai.outcomes, {});
    for (const AiAnswer& a : answers) bot_on_ai_verdict(app, a.request_id, a.verdict);
}

void bot_before_day_jump(App& app) {
    if (!app.replay.open) return;
    apply_step(app, bot_flatten_before_jump(app.bot, *app.replay.open));
}

void bot_follow_cursor(App& app) {
    // No Replay counts as cursor 0, so cursor_seen drops to 0 as well.
    const uint64_t cursor = app.replay.open ? app.replay.open->cursor : 0;
    // Only a move back forgets; a move forward just records the new cursor.
    if (cursor < app.bot.cursor_seen && bot_forget_future(app.bot, cursor)) {
        damage_chart(app);
        app.dirty.panel = true;
    }
    app.bot.cursor_seen = cursor;
}

void bot_replay_closed(App& app) {
    // Qualified so it reaches the runner's BotState overload and not this App overload again.
    app::bot_replay_closed(app.bot);
    app.bot.cursor_seen = 0;
    app.dirty.panel = true;
}

std::string bot_header(const App& app) {
    if (!app.replay.open) return {};
    return bot_header_suffix(app.bot, *app.replay.open, app.ai.ai_status);
}

}  // namespace app
