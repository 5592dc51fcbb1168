#pragma once
// The bot's state record.

#include <cstdint>

namespace app {

struct BotState {
    bool on = false;            // the bot trades the open Replay
    uint64_t bot_revision = 0;  // advances whenever what the bot shows may have changed
    uint8_t target_index = 1;   // target of 50, 100, 150, 200 points
    uint8_t stop_index = 0;     // stop behind the wick, or fixed at 50, 100, 150 points
};

}  // namespace app
