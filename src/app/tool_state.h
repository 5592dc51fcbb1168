#pragma once
// The transient state of the drawing tools: the gesture in progress, the vanishing ink,
// the laser, the selection and the pointer over the canvas.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/tools/freehand.h"
#include "app/tools/gesture.h"
#include "base/geometry.h"
#include "base/time.h"

namespace app {

// One point of the laser trail with the time it was recorded.
struct LaserPoint {
    base::Point position;
    base::Instant time;
};

// How long a laser trail point lives.
inline constexpr base::Duration LASER_TRAIL_LIFETIME = base::Duration::from_ms(350);

// What the drawing tools hold between events.
struct ToolState {
    Gesture gesture;                           // the press-drag-release in progress, Idle between
    FreehandState freehand;                    // vanishing strokes still on screen
    bool laser_active = false;                 // the laser dot is drawn at laser_position
    base::Point laser_position;                // canvas pixels
    std::vector<LaserPoint> laser_trail;       // oldest first
    std::optional<uint64_t> selected_text;     // annotation id of the selected text
    std::optional<uint32_t> selected_block;    // candle block series of the selection
    uint8_t select_hover = 0;                  // what the Select tool's pointer is over (0 = nothing)
    bool editing_text = false;                 // a text editor is open on the canvas
    std::optional<base::Point> pointer;        // over the canvas, none when elsewhere
};

}  // namespace app
