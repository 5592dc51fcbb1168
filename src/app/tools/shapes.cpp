/*
 * Builds, previews and commits the Shape tool's drawings. shape_pointer drives a gesture::Shape
 * through three steps: the press sets a snapped start, each move sets the end (locked with shift,
 * snapped without), and the release adds the shape to the document if it is long enough.
 * draw_shape paints lines, arrows and box shapes, and arrows take their heads from arrow_geometry.
 * shape_paint_bounds sizes the damage box with the same head-size bound that arrow_geometry uses.
 */
#include "app/tools/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "app/tools/magnet.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace app {

using base::Point;
using model::Fill;
using model::ShapeForm;

namespace {

bool is_box(ShapeForm f) { return f == ShapeForm::Rect || f == ShapeForm::Ellipse || f == ShapeForm::Diamond; }

// The sign of 0 counts as +1, so a box pulled straight sideways still grows downwards.
float sign_of(float v) { return v < 0 ? -1.0f : 1.0f; }

// Round caps and joins, so line ends and corners have no sharp points.
render::Stroke shape_stroke(float w) {
    render::Stroke s;
    s.width = w;
    s.miter_limit = 4;
    s.cap = render::LineCap::Round;
    s.join = render::LineJoin::Round;
    return s;
}

// A translucent fill takes 28% of the colour's alpha, so an alpha of 255 gives 71. The outline is
// always stroked over the fill.
void fill_and_stroke(render::PixmapView target, const render::Path& path, Fill fill, base::Rgba colour, float w) {
    switch (fill) {
        case Fill::Outline: break;
        case Fill::Translucent: {
            float a = std::clamp(std::round(float(colour.a) * 0.28f), 0.0f, 255.0f);
            render::fill_path(target, path, colour.with_alpha(uint8_t(a)));
            break;
        }
        case Fill::Solid: render::fill_path(target, path, colour); break;
    }
    render::stroke_path(target, path, shape_stroke(w), colour);
}

// Draws nothing when arrow_geometry rejects the arrow as too short.
void draw_arrow(render::PixmapView target, bool both_ends, Point start, Point end, base::Rgba colour, float w) {
    const auto geo = arrow_geometry(both_ends, start, end, w);
    if (!geo) return;
    render::Path shaft;
    shaft.move_to(geo->shaft_from);
    shaft.line_to(geo->shaft_to);
    render::stroke_path(target, shaft, shape_stroke(w), colour);
    auto head = [&](const std::array<Point, 3>& tri) {
        render::Path path;
        path.move_to(tri[0]);
        path.line_to(tri[1]);
        path.line_to(tri[2]);
        path.close();
        render::fill_path(target, path, colour);
    };
    head(geo->end_head);
    if (geo->double_headed) head(geo->start_head);
}

}  // namespace

std::optional<ArrowGeometry> arrow_geometry(bool double_headed, Point start, Point end, float w) {
    const Point d = end - start;
    const float len = std::hypot(d.x, d.y);
    // The negated comparison also rejects NaN, and isfinite rejects infinite lengths, so u is
    // always a finite unit vector.
    if (!(len >= 1) || !std::isfinite(len)) return std::nullopt;
    const Point u = d * (1 / len);
    // Short arrows take heads in proportion; long ones a head that grows with the width,
    // never below 12 pixels.
    const float g = std::min((double_headed ? 0.45f : 0.9f) * len, std::max(3.5f * w, 12.0f));
    ArrowGeometry out;
    out.head = g;
    out.double_headed = double_headed;
    out.shaft_from = double_headed ? start + u * (0.8f * g) : start;
    // The shaft stops 0.8 g short of the tip, so its round cap stays hidden under the head.
    out.shaft_to = end - u * (0.8f * g);
    // A head as wide at its base as it is long.
    const Point across{-u.y * (g / 2), u.x * (g / 2)};
    const Point end_base = end - u * g;
    out.end_head = {end, end_base + across, end_base - across};
    const Point start_base = start + u * g;
    if (double_headed) out.start_head = {start, start_base - across, start_base + across};
    return out;
}

Point shift_locked_end(model::ShapeKind shape, Point start, Point p) {
    const Point d = p - start;
    // Box shapes become squares whose side is the larger of |dx| and |dy|, in the direction
    // dragged. For d = (30, −10), the end is start + (30, −30).
    if (is_box(shape.form)) {
        const float m = std::max(std::fabs(d.x), std::fabs(d.y));
        return start + Point{m * sign_of(d.x), m * sign_of(d.y)};
    }
    const float len = std::hypot(d.x, d.y);
    if (len == 0) return p;
    constexpr double step = std::numbers::pi / 4;
    // Other shapes keep their length and snap to the nearest multiple of 45°. For d = (10, 9), the
    // angle of about 42° rounds to 45°, and the length 13.45 gives about (9.51, 9.51).
    const double angle = std::round(std::atan2(double(d.y), double(d.x)) / step) * step;
    // Exact axes and diagonals: cos(π/2) is not quite 0 in floating point, and a
    // "horizontal" line must not drift by a hair.
    const long k = std::lround(angle / step);
    double c = std::cos(angle), s = std::sin(angle);
    // An even k means a multiple of 90°, including negative k such as −2, where cos and sin round
    // to exactly 0 or ±1.
    if (k % 2 == 0) {
        c = std::round(c);
        s = std::round(s);
    }
    return start + Point{float(len * c), float(len * s)};
}

void shape_press(Gesture& gesture, Point start, model::ShapeKind shape) {
    // The end starts at the start, so a release with no move is a click.
    gesture = gesture::Shape{start, start, shape};
}

bool shape_move(Gesture& gesture, Point end) {
    auto* g = std::get_if<gesture::Shape>(&gesture);
    if (!g) return false;
    g->end = end;
    return true;
}

bool shape_release(Gesture& gesture, model::AnnotationDocument& doc, base::Rgba colour, float width, float s) {
    auto* g = std::get_if<gesture::Shape>(&gesture);
    if (!g) return false;
    gesture::Shape done = *g;
    // The gesture returns to Idle even when the shape is too short to keep.
    gesture = gesture::Idle{};
    // A click, or a twitch of the hand while clicking, draws nothing.
    if (base::distance(done.start, done.end) >= 3 * s)
        model::add(doc, model::Shape{done.shape, done.start, done.end}, colour, width);
    return true;
}

base::RectF shape_paint_bounds(model::ShapeKind shape, Point start, Point end, float width) {
    // Half the stroke width plus one pixel of anti-aliasing. With w = 2, an arrow grows by max(2,
    // 12 / 2 + 1) = 7.
    float grow = width / 2 + 1;
    // A head's base corners stand out sideways by half its length, at most 3.5 w or 12.
    if (shape.form == ShapeForm::Arrow || shape.form == ShapeForm::DoubleArrow)
        grow = std::max(grow, std::max(3.5f * width, 12.0f) / 2 + 1);
    return base::inflate(base::rect_from_corners(start, end), grow);
}

void draw_shape(render::PixmapView target, model::ShapeKind shape, Point start, Point end, base::Rgba colour,
                float w) {
    // Open shapes are drawn and return here; box shapes fall through to the path below.
    switch (shape.form) {
        case ShapeForm::Line: {
            render::Path path;
            path.move_to(start);
            path.line_to(end);
            render::stroke_path(target, path, shape_stroke(w), colour);
            return;
        }
        case ShapeForm::Arrow: draw_arrow(target, false, start, end, colour, w); return;
        case ShapeForm::DoubleArrow: draw_arrow(target, true, start, end, colour, w); return;
        case ShapeForm::Rect:
        case ShapeForm::Ellipse:
        case ShapeForm::Diamond: break;
    }
    const base::RectF box = base::rect_from_corners(start, end);
    render::Path path;
    switch (shape.form) {
        case ShapeForm::Rect:
            // A rectangle or ellipse thinner than 1 in either direction draws nothing, while a
            // diamond is drawn at any size.
            if (!(box.width >= 1 && box.height >= 1)) return;
            // Clockwise from the top-left corner.
            path.move_to(box.x, box.y);
            path.line_to(box.right(), box.y);
            path.line_to(box.right(), box.bottom());
            path.line_to(box.x, box.bottom());
            path.close();
            break;
        case ShapeForm::Ellipse:
            if (!(box.width >= 1 && box.height >= 1)) return;
            path.add_oval(box);
            break;
        case ShapeForm::Diamond: {
            const Point c = box.centre();
            path.move_to(c.x, box.y);
            path.line_to(box.right(), c.y);
            path.line_to(c.x, box.bottom());
            path.line_to(box.x, c.y);
            path.close();
            break;
        }
        case ShapeForm::Line:
        case ShapeForm::Arrow:
        case ShapeForm::DoubleArrow: return;
    }
    fill_and_stroke(target, path, shape.fill, colour, w);
}

// ---- the tool in the App ----

model::ShapeKind current_shape(const App& app) {
    // Without a chosen shape, the tool draws plain lines.
    return app.settings.shape.value_or(model::ShapeKind(model::ShapeForm::Line));
}

bool release_shape(App& app) {
    // The stroke width is the preset width scaled for the screen, taken at release.
    if (!shape_release(app.tools.gesture, app.document, app.settings.ink,
                       model::preset_width(app.settings.width_index, app.scale), app.scale))
        return false;
    // The preview goes; the painter finds the appended drawing.
    damage_live_layers(app);
    app.dirty.toolbar = true;
    return true;
}

void shape_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    const Point p = e.client;
    switch (e.phase) {
        // The start is snapped at the press; the end snaps only during moves without shift.
        case platform::PointerPhase::Press: shape_press(t.gesture, snap(app, p), current_shape(app)); break;
        case platform::PointerPhase::Move:
            if (const auto* g = std::get_if<gesture::Shape>(&t.gesture)) {
                // Shift locks the shape; only without it do the ends stick to candles.
                shape_move(t.gesture, e.shift ? shift_locked_end(g->shape, g->start, p) : snap(app, p));
            }
            break;
        case platform::PointerPhase::Release: release_shape(app); break;
    }
    // The preview and the magnet's indicator follow the pointer.
    damage_live_layers(app);
}

}  // namespace app
