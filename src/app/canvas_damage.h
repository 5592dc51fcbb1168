#pragma once
// What of the canvas changed since it was last presented. Whoever changes what the canvas
// shows reports it here, with the smallest rectangle it knows; the next present repaints
// and pushes only that rectangle. What cannot say where it changed the canvas reports all
// of it (as the canvas repaint flag does: setting DirtyFlags::canvas is the same).
//
//     damage_canvas(app, bounds_of_what_changed, line_width);  // a pen segment, a drag …
//     damage_canvas_all(app);                                  // undo, board, tool, monitor …
//     damage_live_layers(app);                                 // a preview or handle moved
//     damage_edited(app, old_and_new_bounds);                   // a drawing moved in place
//     damage_chart(app);                                       // the Replay chart changed
//
// A rectangle must hold every pixel that may differ from the last frame: for a drag, the
// union of the old and the new bounds. The repaint inside it is exact (the same pixels as
// painting the whole frame), so a rectangle too large only costs time; one too small leaves
// stale pixels on screen.

#include <cstdint>

#include "base/geometry.h"
#include "model/annotation.h"

namespace app {

struct App;

// The union of the rectangles reported since the last present, in canvas pixels; empty
// when none was (the canvas flag may still ask for all of it).
struct CanvasDamage {
    base::RectI rect;
    // The live items (previews, handles, selection boxes, the magnet's indicator, the text
    // editor) may have changed: the painter adds the boxes they had in the last frame and
    // have now.
    bool live = false;
    // The Replay chart may look different: the painter draws its old and new areas again
    // when its inputs changed.
    bool chart = false;
    // The document revision whose changes in place lie inside rect (edits_revision ==
    // the document's revision); any other change of the document repaints everything.
    uint64_t edits_revision = UINT64_MAX;
};

// Reports that the canvas changed inside bounds (canvas pixels), drawn with lines up to
// line_width wide: the rectangle is grown by half that width and one pixel of
// anti-aliasing, and rounded out to whole pixels.
void damage_canvas(App& app, base::RectF bounds, float line_width = 0);

// Reports a change anywhere on the canvas: the whole canvas is painted again.
void damage_canvas_all(App& app);

// Reports that the live items may look different (a gesture's preview moved, a hover
// target or a selection changed, a character was typed). Their old and new boxes are
// repainted.
void damage_live_layers(App& app);

// Reports drawings changed in place (moved, reshaped, removed), after the change: bounds
// holds each one's paint before and after it, revision_before is the document's revision
// before it. Drawings only appended need no report. Reports hold only while they follow
// each other from the revision last painted: a change between them that nobody reported
// makes the next frame repaint everything.
void damage_edited(App& app, base::RectF bounds, uint64_t revision_before);

// Reports that the Replay chart may have changed (a tick, a step, the view, its area, an
// order, the bot, closing it). Only what the chart is drawn from is compared: its old and
// new areas are repainted when that changed, nothing when it did not.
void damage_chart(App& app);

// The paint of an annotation on this App's canvas (see annotation_paint_bounds).
base::RectF painted_bounds(const App& app, const model::Annotation& a);

// The union of two integer rectangles (an empty one counts as nothing).
base::RectI union_rect(const base::RectI& a, const base::RectI& b);

}  // namespace app
