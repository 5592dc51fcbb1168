#pragma once
// The observation log's state record: whether the user's own Replay trades are
// written as examples for the bot, and the trade being followed.

#include <cstdint>

namespace app {

// observed_side when no trade is followed.
inline constexpr uint8_t OBSERVED_NONE = 2;

struct ObserveState {
    bool observing = false;               // survives the closing of the Replay
    uint8_t observed_side = OBSERVED_NONE;  // 0 long, 1 short, 2 none (not following a trade)
    uint64_t observed_start = 0;          // tick at which the followed trade began
    uint64_t observations_written = 0;    // lines produced since the program started; never reset
};

}  // namespace app
