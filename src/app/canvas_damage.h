#pragma once
// What of the canvas changed since it was last presented. Whoever changes what the canvas
// shows reports it here, with the smallest rectangle it knows; the next present repaints
// and pushes only that rectangle. What cannot say where it changed the canvas reports all
// of it (as the canvas repaint flag does: setting DirtyFlags::canvas is the same).
//
//     damage_canvas(app, bounds_of_what_changed, line_width);  // a pen segment, a drag …
//     damage_canvas_all(app);                                  // undo, board, tool, monitor …
//
// A rectangle must hold every pixel that may differ from the last frame: for a drag, the
// union of the old and the new bounds. The repaint inside it is exact (the same pixels as
// painting the whole frame), so a rectangle too large only costs time; one too small leaves
// stale pixels on screen.

#include "base/geometry.h"

namespace app {

struct App;

// The union of the rectangles reported since the last present, in canvas pixels; empty
// when none was (the canvas flag may still ask for all of it).
struct CanvasDamage {
    base::RectI rect;
};

// Reports that the canvas changed inside bounds (canvas pixels), drawn with lines up to
// line_width wide: the rectangle is grown by half that width and one pixel of
// anti-aliasing, and rounded out to whole pixels.
void damage_canvas(App& app, base::RectF bounds, float line_width = 0);

// Reports a change anywhere on the canvas: the whole canvas is painted again.
void damage_canvas_all(App& app);

// The union of two integer rectangles (an empty one counts as nothing).
base::RectI union_rect(const base::RectI& a, const base::RectI& b);

}  // namespace app
