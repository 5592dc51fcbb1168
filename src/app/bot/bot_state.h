#pragma once
// The bot's state record.

#include <cstdint>

namespace app {

struct BotState {
    bool on = false;            // the bot trades the open Replay
    uint64_t bot_revision = 0;  // advances whenever what the bot shows may have changed
};

}  // namespace app
