#pragma once
// The bot's state record.

namespace app {

struct BotState {
    bool on = false;  // the bot trades the open Replay
};

}  // namespace app
