#pragma once
// The observation log's state record.

namespace app {

struct ObserveState {
    bool observing = false;  // the user's own Replay trades are written as examples for the bot
};

}  // namespace app
