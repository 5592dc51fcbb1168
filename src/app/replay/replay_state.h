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
    uint8_t time_frame = 0;              // 1, 5, 15, 60 minutes
    uint8_t time_frames_allowed = 0x0F;  // bit i: the data allow time frame i
    bool number_day_candles = false;     // "Numerar candles do dia"
    base::RectF chart_rect;              // monitor coordinates
    std::vector<int64_t> calendar_days;  // days the calendar offers (day numbers)
};

}  // namespace app
