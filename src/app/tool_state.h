#pragma once
// The transient state of the drawing tools: the gesture in progress, the vanishing ink,
// the laser, the selection and the pointer over the canvas.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/paint.h"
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

struct ToolState {
    Gesture gesture;
    FreehandState freehand;
    bool laser_active = false;
    base::Point laser_position;
    std::vector<LaserPoint> laser_trail;  // oldest first
    std::optional<uint64_t> selected_text;
    std::optional<uint32_t> selected_block;
    uint8_t select_hover = 0;  // what the Select tool's pointer is over (0 = nothing)
    bool editing_text = false;
    std::optional<base::Point> pointer;  // over the canvas, none when elsewhere
    CanvasCache canvas_cache;
};

}  // namespace app
