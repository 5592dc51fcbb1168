#pragma once
// The Replay's state record: what the rest of the program asks of the lesson chart while
// it is open or being chosen.

#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace app {

struct ReplayState {
    bool open = false;                   // a Replay chart exists
    bool playing = false;                // its playback clock runs
    bool choosing_day = false;           // the calendar is waiting for a day to be picked
    uint8_t speed_index = 3;             // 5×, 10×, 15×, 20× — outlives a session
    base::RectF chart_rect;              // monitor coordinates
    std::vector<int64_t> calendar_days;  // days the calendar offers (day numbers)
};

}  // namespace app
