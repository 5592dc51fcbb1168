#pragma once
// The transient state of the drawing tools: the gesture in progress, the vanishing ink,
// the laser, the selection and the pointer over the canvas.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/tools/candle.h"
#include "app/tools/freehand.h"
#include "app/tools/gesture.h"
#include "app/tools/merged_moves.h"
#include "app/tools/text_editor.h"
#include "app/tools/trade.h"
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
// The laser dot's outer radius and the trail's widest line, in design pixels (× scale).
inline constexpr float LASER_DOT_RADIUS = 12;
inline constexpr float LASER_TRAIL_WIDTH = 6;

// What the Select tool's pointer is over: it chooses the cursor.
enum class SelectHover : uint8_t { Nothing = 0, Body = 1, Handle = 2 };

// What the drawing tools hold between events.
struct ToolState {
    Gesture gesture;                           // the press-drag-release in progress, Idle between
    FreehandState freehand;                    // vanishing strokes still on screen
    MoveHistory move_history;                  // the newest recorded pointer position the stroke took
    bool laser_active = false;                 // the laser dot is drawn at laser_position
    base::Point laser_position;                // canvas pixels
    std::vector<LaserPoint> laser_trail;       // oldest first
    std::optional<uint64_t> selected_text;     // annotation id of the selected text
    std::optional<uint32_t> selected_block;    // candle block series of the selection
    std::optional<TextEditor> editor;          // the text being typed, none when no editor is open
    SelectHover select_hover = SelectHover::Nothing;  // what the Select tool's pointer is over
    std::optional<TradeTarget> hover_target;   // the trade annotation part under the pointer while Idle
    CandleBlockState candle_block;             // which block the next hand-drawn candle joins (app/tools/candle)
    std::optional<base::Point> pointer;        // over the canvas, none when elsewhere
};

}  // namespace app
