#pragma once
// The bot in the application: its switch, what it does when a bar of the open
// Replay closes, the AI's verdicts reaching it, and the texts of its state for
// the chart header and the Bot flyout. Its messages show at the Bot button.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/app.h"
#include "model/ai_protocol.h"

namespace app {

inline constexpr std::string_view BOT_DAILY_TEXT = "O bot opera candles de 1 e 5 minutos: este arquivo é diário";

// The bot's message for a source whose rows are this many minutes apart; empty when it
// can trade it.
std::string bot_source_refusal(int64_t base_timeframe);

// "Ligar/desligar o bot": on only with an open Replay of bars up to 60 minutes, asking
// for the AI configuration.
void bot_toggle(App& app);

// After a playback tick or a step forward of the open Replay.
void bot_on_bar_close(App& app);

// The AI's verdict on one request (the answer or the error text).
void bot_on_ai_verdict(App& app, uint64_t request_id, const std::expected<model::AiVerdict, std::string>& verdict);

// Applies, in order, the AI answers the worker channel delivered.
void bot_take_ai_answers(App& app);

// Before the open Replay jumps forward to another day: the bot's position closes.
void bot_before_day_jump(App& app);

// After any change of the open Replay: a cursor that went back takes the bot's
// later entries, refusals and pending request with it.
void bot_follow_cursor(App& app);

// The Replay closes: the bot stops and forgets what it drew.
void bot_replay_closed(App& app);

// The chart header's bot part; empty while the bot is off or without a Replay.
std::string bot_header(const App& app);

}  // namespace app
