#pragma once
// Freehand pens: on the App side the Draw tool's pointer handling while it draws with a pen
// (the stroke, with the positions the system merged while the program was busy); capturing
// a stroke, committing it, the vanishing ink that fades out by itself, and painting a stroke.

#include <cstdint>
#include <span>
#include <vector>

#include "app/tools/gesture.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "base/time.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"
#include "render/raster/raster.h"

namespace platform {
struct Event;
}

namespace app {

struct App;

// A pointer event on the canvas for the Draw tool with a pen.
void freehand_pointer(App& app, const platform::Event& e);
// Ends the stroke in progress as its release would: it leaves the preview for the document
// or the vanishing ink, in the same place and look. False for any other gesture.
bool release_stroke(App& app);

// A stroke of vanishing ink: kept outside the document, never undone.
struct VanishingStroke {
    std::vector<base::Point> points;
    base::Instant created;  // the release
    base::Rgba color;
    float width = 0;
};

// The vanishing strokes on screen, oldest first.
struct FreehandState {
    std::vector<VanishingStroke> vanishing;
};

// What a stroke takes from the current style; read again at release.
struct PenStyle {
    base::Rgba ink;
    uint64_t width_index = 1;
    float scale = 1;
};

// Vanishing ink stays whole this long after release, then fades out over VANISH_FADE.
inline constexpr base::Duration VANISH_HOLD = base::Duration::from_ms(1200);
inline constexpr base::Duration VANISH_FADE = base::Duration::from_ms(600);

// Stroke width of a pen for a width preset at scale s (the highlighter is wider).
float pen_width(model::PenKind pen, uint64_t width_index, float s);

// Starts a stroke at p, replacing any other gesture.
void stroke_press(Gesture& gesture, base::Point p, model::PenKind pen);
// Adds p when it is at least 1 × s from the last point; true when it was added.
bool stroke_move(Gesture& gesture, base::Point p, float s);
// Ends the stroke: pens other than vanishing ink become a Stroke annotation (one undo
// step), vanishing ink joins the vanishing list stamped with now. Does nothing (and leaves
// the gesture alone) when no stroke is in progress; returns whether one was ended.
bool stroke_release(Gesture& gesture, model::AnnotationDocument& doc, FreehandState& freehand,
                    const PenStyle& style, base::Instant now);

// The fade factor 0..1 of vanishing ink of the given age.
float vanishing_factor(base::Duration age);
// The alpha a vanishing stroke of colour alpha a is painted with at this age.
uint8_t vanishing_alpha(uint8_t a, base::Duration age);
// Drops the strokes that have fully faded; true when any was dropped.
bool expire_vanishing(FreehandState& freehand, base::Instant now);

// Paints one stroke: the quadratic midpoint path, the pen's colour and dashes; one point is
// a disc of diameter width, no points paint nothing.
void draw_stroke(render::PixmapView target, std::span<const base::Point> points, model::PenKind pen,
                 base::Rgba color, float width);

// The coverage draw_stroke paints for a target of target_width × target_height, to be
// composited again with render::fill_coverage in stroke_color(pen, color). False when the
// stroke cannot be recorded that way: it is then drawn with draw_stroke.
bool stroke_coverage(render::CoverageMask& out, int32_t target_width, int32_t target_height,
                     std::span<const base::Point> points, model::PenKind pen, float width);

// The colour a pen's strokes are painted in for an ink colour.
base::Rgba stroke_color(model::PenKind pen, base::Rgba color);

// The bounds of a stroke's points (draw the stroke as wide as it is to cover it).
base::RectF stroke_bounds(std::span<const base::Point> points);

// What painting a stroke changes when its last point was just added, as bounds to be grown
// by the stroke's width: the rows its new end reaches, across the whole stroke. Only the
// end changes shape, but where it crosses the stroke the rows it reaches are covered
// differently all along them.
base::RectF stroke_tail_bounds(std::span<const base::Point> points);

}  // namespace app
