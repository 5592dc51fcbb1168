#pragma once
// The status toast and the delayed tooltip, the two things the bubble window shows.

#include <cstdint>
#include <string>

#include "base/time.h"
#include "ui/toolbar.h"

namespace app {

// A tooltip waits for its delay (Pending) before it is shown.
enum class TooltipState : uint8_t { None, Pending, Shown };

// The delayed tooltip of the hovered toolbar button.
struct Tooltip {
    TooltipState state = TooltipState::None;
    uint8_t button = ui::NO_BUTTON;  // toolbar button byte the tooltip belongs to
};

// The status message in the bubble beside a toolbar button; replaced, never queued.
struct Toast {
    std::string text;        // UTF-8, one line
    base::Instant deadline;  // creation + 2.5 s
    uint8_t anchor = 0;      // toolbar button id
    bool warning = false;    // in red: the click it answers must be repeated to take effect
};

}  // namespace app
