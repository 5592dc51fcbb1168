#pragma once
// Shapes: on the App side the Draw tool's pointer handling while it draws a shape (the ends
// stick to candles through the magnet); lines, arrows and boxes dragged out from the press
// point, with the Shift locks (45° for lines and arrows, squares and circles for boxes), and
// their painting.

#include <array>
#include <optional>

#include "app/tools/gesture.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace platform {
struct Event;
}

namespace app {

struct App;

// The shape the Draw tool makes when it is not drawing freehand.
model::ShapeKind current_shape(const App& app);
// A pointer event on the canvas for the Draw tool with a shape.
void shape_pointer(App& app, const platform::Event& e);
// Ends the shape in progress as its release would; false for any other gesture.
bool release_shape(App& app);

// The end a Shift-held drag gives: boxes become squares on the pointer's side, lines and
// arrows turn to the nearest multiple of 45° keeping their length.
base::Point shift_locked_end(model::ShapeKind shape, base::Point start, base::Point p);

// Starts a shape at the (already snapped) press point, replacing any other gesture.
void shape_press(Gesture& gesture, base::Point start, model::ShapeKind shape);
// Moves the end of the shape in progress; false when no shape is being dragged.
bool shape_move(Gesture& gesture, base::Point end);
// Ends the shape in progress: it becomes an annotation of colour and width when its ends
// lie at least 3 × s apart, else it is dropped. False (gesture untouched) when no shape
// was being dragged.
bool shape_release(Gesture& gesture, model::AnnotationDocument& doc, base::Rgba colour, float width, float s);

// The box a shape's paint can touch: its two ends, grown by half the width and by what
// an arrow head can reach past them.
base::RectF shape_paint_bounds(model::ShapeKind shape, base::Point start, base::Point end, float width);

// Where an arrow's parts go: the shaft, and each head as its tip and two base corners.
struct ArrowGeometry {
    float head = 0;  // the heads' length, also their width at the base
    base::Point shaft_from, shaft_to;
    std::array<base::Point, 3> end_head{};    // tip at the end
    std::array<base::Point, 3> start_head{};  // tip at the start; double arrows only
    bool double_headed = false;
};

// An arrow's parts, none when it is shorter than a pixel. Heads are 0.9 × length (0.45
// for a double arrow) capped at max(3.5 w, 12); the shaft stops 0.8 × head before a tip.
std::optional<ArrowGeometry> arrow_geometry(bool double_headed, base::Point start, base::Point end, float w);

// Paints one shape: the stroke is width w with round caps and joins; fills by the shape's
// Fill (translucent at 28 % of the colour's alpha); arrows end in filled heads.
void draw_shape(render::PixmapView target, model::ShapeKind shape, base::Point start, base::Point end,
                base::Rgba colour, float w);

}  // namespace app
