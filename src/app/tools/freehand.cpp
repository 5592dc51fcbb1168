#include "app/tools/freehand.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/tools/merged_moves.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace app {

float pen_width(model::PenKind pen, uint64_t width_index, float s) {
    float w = model::preset_width(width_index, s);
    return pen == model::PenKind::Highlighter ? model::highlighter_width(width_index, s) : w;
}

void stroke_press(Gesture& gesture, base::Point p, model::PenKind pen) {
    gesture = gesture::Stroke{{p}, pen};
}

bool stroke_move(Gesture& gesture, base::Point p, float s) {
    auto* stroke = std::get_if<gesture::Stroke>(&gesture);
    if (!stroke) return false;
    // Slow movements would otherwise pile up points a fraction of a pixel apart.
    if (!stroke->points.empty() && base::distance(p, stroke->points.back()) < s) return false;
    stroke->points.push_back(p);
    return true;
}

bool stroke_release(Gesture& gesture, model::AnnotationDocument& doc, FreehandState& freehand,
                    const PenStyle& style, base::Instant now) {
    auto* stroke = std::get_if<gesture::Stroke>(&gesture);
    if (!stroke) return false;
    gesture::Stroke done = std::move(*stroke);
    gesture = gesture::Idle{};
    float w = pen_width(done.pen, style.width_index, style.scale);
    if (done.pen == model::PenKind::Vanishing) {
        freehand.vanishing.push_back({std::move(done.points), now, style.ink, w});
    } else {
        model::add(doc, model::Stroke{done.pen, std::move(done.points)}, style.ink, w);
    }
    return true;
}

float vanishing_factor(base::Duration age) {
    if (age < VANISH_HOLD) return 1;
    double f = 1.0 - double(age.ns - VANISH_HOLD.ns) / double(VANISH_FADE.ns);
    return float(std::clamp(f, 0.0, 1.0));
}

uint8_t vanishing_alpha(uint8_t a, base::Duration age) {
    float v = std::round(std::min(vanishing_factor(age), 1.0f) * float(a));
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

bool expire_vanishing(FreehandState& freehand, base::Instant now) {
    auto gone = [now](const VanishingStroke& v) { return now - v.created >= VANISH_HOLD + VANISH_FADE; };
    return std::erase_if(freehand.vanishing, gone) > 0;
}

namespace {

uint8_t highlighter_alpha(uint8_t a) {
    return uint8_t(std::clamp(std::round(float(a) * 0.38f), 0.0f, 255.0f));
}

}  // namespace

base::Rgba stroke_color(model::PenKind pen, base::Rgba color) {
    if (pen == model::PenKind::Highlighter) color.a = highlighter_alpha(color.a);
    return color;
}

namespace {

// The path and stroke style of a stroke of two points or more.
void stroke_geometry(render::Path& path, render::Stroke& stroke, std::span<const base::Point> points,
                     model::PenKind pen, float width) {
    // Quadratic curves through the midpoints of the captured polyline, tangent to it there.
    size_t n = points.size();
    path.move_to(points[0]);
    for (size_t i = 1; i + 1 < n; ++i) path.quad_to(points[i], (points[i] + points[i + 1]) * 0.5f);
    path.line_to(points[n - 1]);
    stroke.width = width;
    stroke.miter_limit = 4;
    stroke.cap = render::LineCap::Round;
    stroke.join = render::LineJoin::Round;
    if (pen == model::PenKind::Dashed) stroke.dashes = {2.5f * width, 2.2f * width};
}

}  // namespace

void draw_stroke(render::PixmapView target, std::span<const base::Point> points, model::PenKind pen,
                 base::Rgba color, float width) {
    if (points.empty()) return;
    color = stroke_color(pen, color);
    // Reused between strokes: a full render draws thousands of them in a row.
    thread_local render::Path path;
    path.clear();
    if (points.size() == 1) {
        // A click without movement: a dot as wide as the line would be, dashed or not.
        path.add_circle(points[0], width / 2);
        render::fill_path(target, path, color);
        return;
    }
    render::Stroke stroke;
    stroke_geometry(path, stroke, points, pen, width);
    render::stroke_path(target, path, stroke, color);
}

bool stroke_coverage(render::CoverageMask& out, int32_t target_width, int32_t target_height,
                     std::span<const base::Point> points, model::PenKind pen, float width) {
    out.runs.clear();
    if (points.empty()) return true;
    thread_local render::Path path;
    path.clear();
    if (points.size() == 1) {
        path.add_circle(points[0], width / 2);
        return render::fill_path_coverage(out, target_width, target_height, path);
    }
    render::Stroke stroke;
    stroke_geometry(path, stroke, points, pen, width);
    return render::stroke_path_coverage(out, target_width, target_height, path, stroke);
}

base::RectF stroke_bounds(std::span<const base::Point> points) {
    if (points.empty()) return {};
    float l = points[0].x, t = points[0].y, r = l, b = t;
    for (base::Point p : points) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    return {l, t, r - l, b - t};
}

base::RectF stroke_tail_bounds(std::span<const base::Point> points) {
    const size_t n = points.size();
    if (n == 0) return {};
    // Before the last point came, the path ended with a line from `from` to the point before
    // the last (a dot when that was the only one); now a quadratic through that point
    // continues to the middle of the new segment and a line to the new end. Everything that
    // changed lies in the hull of those three points.
    const base::Point last = points[n - 1], before = n >= 2 ? points[n - 2] : last;
    const base::Point from = n >= 4 ? (points[n - 3] + points[n - 2]) * 0.5f : points[0];
    const float top = std::min({from.y, before.y, last.y}), bottom = std::max({from.y, before.y, last.y});
    const base::RectF all = stroke_bounds(points);
    return {all.x, top, all.width, bottom - top};
}

// ---- the tool in the App ----

namespace {

PenStyle pen_style(const App& app) { return {app.settings.ink, app.settings.width_index, app.scale}; }

// The width the stroke being drawn is previewed with.
float preview_width(const App& app, model::PenKind pen) { return pen_width(pen, app.settings.width_index, app.scale); }

// Adds a point to the stroke being drawn and reports what its new end changed.
void add_stroke_point(App& app, base::Point p) {
    auto& t = app.tools;
    if (!stroke_move(t.gesture, p, app.scale)) return;
    const auto& stroke = std::get<gesture::Stroke>(t.gesture);
    damage_canvas(app, stroke_tail_bounds(stroke.points), preview_width(app, stroke.pen));
}

}  // namespace

bool release_stroke(App& app) {
    auto& t = app.tools;
    const auto* stroke = std::get_if<gesture::Stroke>(&t.gesture);
    if (!stroke) return false;
    const base::RectF bounds = stroke_bounds(stroke->points);
    const float width = preview_width(app, stroke->pen);
    if (!stroke_release(t.gesture, app.document, t.freehand, pen_style(app), app.now)) return false;
    damage_canvas(app, bounds, width);
    app.dirty.toolbar = true;
    return true;
}

void freehand_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    const base::Point p = e.client;
    switch (e.phase) {
        case platform::PointerPhase::Press: {
            // A gesture of another kind in progress may show anywhere.
            if (!std::holds_alternative<gesture::Idle>(t.gesture)) damage_canvas_all(app);
            const model::PenKind pen = app.settings.pen;
            stroke_press(t.gesture, p, pen);
            reset_move_history(t.move_history, e);
            damage_canvas(app, {p.x, p.y, 0, 0}, preview_width(app, pen));
            return;
        }
        case platform::PointerPhase::Move: {
            if (!std::holds_alternative<gesture::Stroke>(t.gesture)) return;
            // Positions the system merged while the program was busy come first.
            for (base::Point q : recover_merged_moves(t.move_history, e.history, e.screen - e.client))
                add_stroke_point(app, q);
            if (e.history.empty())
                t.move_history.last_seen = platform::MovePoint{int32_t(std::lround(e.screen.x)),
                                                               int32_t(std::lround(e.screen.y)), e.time};
            add_stroke_point(app, p);
            return;
        }
        case platform::PointerPhase::Release:
            // Moves merged into the release still belong to the stroke (the release itself
            // adds no point).
            if (std::holds_alternative<gesture::Stroke>(t.gesture))
                for (base::Point q : recover_merged_moves(t.move_history, e.history, e.screen - e.client))
                    add_stroke_point(app, q);
            release_stroke(app);
            return;
    }
}

}  // namespace app
