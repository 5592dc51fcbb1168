#pragma once
// The geometry and painting of the Select tool and the laser: the eight handles of a box,
// dragging an edge or corner, mapping a candle block onto a resized box, scaling a text by
// a handle, the dashed selection box and the fading laser trail.

#include <cstdint>
#include <array>
#include <optional>
#include <span>

#include "app/tool_state.h"
#include "base/geometry.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace app {

// Handle i of a box: 0 top-left, then clockwise: 1 top centre, 2 top-right, 3 right centre,
// 4 bottom-right, 5 bottom centre, 6 bottom-left, 7 left centre.
std::array<base::Point, 8> box_handles(const base::RectF& box);
// The first handle within reach of p.
std::optional<uint8_t> handle_at(const base::RectF& box, base::Point p, float reach);
// The box with the handle's edges moved to p; a dragged edge stays at least min_side from
// the opposite one.
base::RectF drag_box(const base::RectF& box, uint8_t handle, base::Point p, float min_side);
// A candle mapped from the old box onto the new one (positions and body scaled).
model::Candle map_candle(const model::Candle& c, const base::RectF& from, const base::RectF& to);
// The text scaled by the handle's drag: the factor from the new box (never below a font of
// min_px), the fixed edge or centre kept in place. width is scaled with the font.
model::Text resize_text(const model::Text& text, const base::RectF& box, uint8_t handle, base::Point p, float s);

// Whether p lies farther than d outside the box.
bool far_outside(const base::RectF& box, base::Point p, float d);

// The dashed box with its eight handles.
void draw_selection_box(render::PixmapView target, const base::RectF& box, float s);
// The fading trail, oldest segment first, and the dot while the laser is active.
void draw_laser(render::PixmapView target, std::span<const LaserPoint> trail, bool active, base::Point dot,
                base::Instant now, float s);

}  // namespace app
