#pragma once
// The bot's state record: whether it trades, its settings from the Bot flyout,
// the signal waiting for the AI's verdict, and the entries and refusals drawn
// on the chart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/bot_rules.h"

namespace app {

// A signal sent to the AI, waiting for its verdict. Its time is kept in candles of
// the tape, not in bars: the time frame may change while the AI thinks.
struct PendingAi {
    uint64_t request_id = 0;
    uint64_t signal_candle = 0;     // last candle of the bar that signalled
    uint64_t cursor = 0;            // the cursor when the AI was asked
    uint64_t reference_candle = 0;  // first candle of the signal's reference bar
    model::Signal signal;
};

// One bot entry or one refusal of the AI, drawn as a box over its bars.
struct BotTrade {
    std::string note;            // "sem IA", "IA 80%: …", "IA: …" or empty
    uint64_t tick = 0;           // tick of the entry or of the refusal: cursor − 1 then
    uint64_t first_candle = 0;   // first candle of the reference bar
    uint64_t last_candle = 0;    // last candle of the signal bar
    double zone_low = 0;
    double zone_high = 0;
    model::SignalSide side = model::SignalSide::Buy;
    // What the rules proposed, kept for the backtest's report.
    model::Setup setup = model::Setup::Violinada;
    double stop = 0;
    double target = 0;
};

struct BotState {
    bool on = false;           // the bot trades the open Replay
    uint8_t target_index = 1;  // target of 50, 100, 150, 200 points
    uint8_t stop_index = 0;    // stop behind the wick, or fixed at 50, 100, 150 points
    std::optional<PendingAi> pending_ai;  // at most one signal waits for the AI
    uint64_t ai_request_counter = 0;      // last request id handed out
    std::vector<BotTrade> bot_trades;     // one per bot entry, in entry order
    std::vector<BotTrade> ai_refusals;    // one per signal the AI refused
    uint64_t bot_revision = 0;            // advances whenever what the bot shows may have changed
    uint64_t cursor_seen = 0;             // the Replay's cursor at the last change, to see moves back
};

// Losing trades in a day after which the bot enters no more that day.
inline constexpr size_t BOT_DAILY_LOSS_LIMIT = 2;

// The rules' settings from the flyout's indexes.
model::BotSettings bot_settings(const BotState& bot);

}  // namespace app
