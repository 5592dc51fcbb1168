#pragma once
// The bot runner over one Replay: what happens when a bar closes, how a signal
// is entered or sent to the AI, how the AI's verdict is applied, the flatten at
// the end of the day, and what a step back forgets. These work on the Replay
// and the bot's record alone, so the application and the backtest run the very
// same steps; each returns the messages to show and the question to send.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/ai_state.h"
#include "app/bot/bot_state.h"
#include "app/replay/session.h"
#include "model/ai_protocol.h"

namespace app {

// A question for the AI about a pending signal.
struct BotQuestion {
    std::string question;
    uint64_t request_id = 0;
};

// What one step of the runner did.
struct BotStep {
    std::vector<std::string> messages;  // status texts in the order they arose (the last one stays)
    std::optional<BotQuestion> ask;     // the AI is to be asked
    bool changed = false;               // the orders or what the bot draws changed
};

// Losing trades of the current day (closed at or after the first tick of the day's first bar).
size_t bot_losses_today(const ReplayState& replay);

// After a forward move of the cursor: acts only when the move completed a bar.
BotStep bot_bar_closed(BotState& bot, ReplayState& replay, AiStatus ai_status);

// The AI's verdict on request `request_id`: the answer or the error text.
BotStep bot_ai_verdict(BotState& bot, ReplayState* replay, uint64_t request_id,
                       const std::expected<model::AiVerdict, std::string>& verdict);

// The bot's position closes before the Replay jumps forward to another day, as it
// would at the day's last bar. Only while the bot's entry is the last execution.
BotStep bot_flatten_before_jump(BotState& bot, ReplayState& replay);

// After the cursor moved back: entries and refusals stamped at or after it go,
// and a request asked at or after it is cancelled. True when anything went.
bool bot_forget_future(BotState& bot, uint64_t cursor);

// Closing the Replay: the bot stops and forgets its marks and its request.
void bot_replay_closed(BotState& bot);

// "  ·  BOT parou (2 perdas hoje)", "  ·  BOT · IA analisando…", "  ·  BOT + IA",
// "  ·  BOT (sem IA)", "  ·  BOT"; empty while the bot is off.
std::string bot_header_suffix(const BotState& bot, const ReplayState& replay, AiStatus ai_status);

}  // namespace app
