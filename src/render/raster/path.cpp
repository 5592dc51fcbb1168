/*
 * Stores a path as two parallel arrays: the verbs and the points they carry. The building calls
 * keep the verb list well formed. A Move always comes first, consecutive Moves collapse into one,
 * segments after a Close start a new contour at the previous contour's start, and repeated Closes
 * are dropped. The shape helpers emit closed contours through these same calls, running clockwise
 * on screen (y down), and they reject rectangles with negative or non-finite sides. Transform,
 * bounds and is_finite work on the point array alone.
 */
#include "render/raster/path.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Distance of a cubic control point from its corner for a quarter circle, as a
// fraction of the radius (1 − 0.5522847498).
constexpr float CORNER_CONTROL = 0.44771522f;
// The distance of a control point from its arc end along the tangent, as a fraction of the radius
// (about 0.5523); add_oval uses it.
constexpr float ARC_CONTROL = 1.0f - CORNER_CONTROL;

bool finite_rect(const base::RectF& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Rectangles with negative or non-finite sides cannot be built and add nothing.
bool buildable(const base::RectF& r) { return finite_rect(r) && r.width >= 0 && r.height >= 0; }

}  // namespace

size_t verb_point_count(PathVerb v) {
    switch (v) {
        case PathVerb::Move:
        case PathVerb::Line: return 1;
        case PathVerb::Quad: return 2;
        case PathVerb::Cubic: return 3;
        case PathVerb::Close: return 0;
    }
    // Values outside the enum carry no points.
    return 0;
}

void Path::move_to(base::Point p) {
    // A move right after a move replaces it: an empty contour draws nothing.
    if (!verbs_.empty() && verbs_.back() == PathVerb::Move) {
        points_.back() = p;
        return;
    }
    verbs_.push_back(PathVerb::Move);
    points_.push_back(p);
}

// Segments need a current contour; without one (start of the path or after a close)
// they begin where the last contour began, or at the origin.
static void ensure_contour(std::vector<PathVerb>& verbs, std::vector<base::Point>& points) {
    // The first segment of an empty path starts at the origin.
    if (verbs.empty()) {
        verbs.push_back(PathVerb::Move);
        points.push_back({0, 0});
        return;
    }
    if (verbs.back() != PathVerb::Close) return;
    // The closed contour began at the last Move.
    base::Point start{0, 0};
    size_t pi = 0;
    // Scans the whole list for the latest Move's point, with pi tracking each verb's first point,
    // so each call after a Close costs time in proportion to the path's length.
    for (PathVerb v : verbs) {
        if (v == PathVerb::Move) start = points[pi];
        pi += verb_point_count(v);
    }
    verbs.push_back(PathVerb::Move);
    points.push_back(start);
}

void Path::line_to(base::Point p) {
    ensure_contour(verbs_, points_);
    verbs_.push_back(PathVerb::Line);
    points_.push_back(p);
}

void Path::quad_to(base::Point c, base::Point p) {
    ensure_contour(verbs_, points_);
    verbs_.push_back(PathVerb::Quad);
    points_.push_back(c);
    points_.push_back(p);
}

void Path::cubic_to(base::Point c1, base::Point c2, base::Point p) {
    ensure_contour(verbs_, points_);
    verbs_.push_back(PathVerb::Cubic);
    points_.push_back(c1);
    points_.push_back(c2);
    points_.push_back(p);
}

void Path::close() {
    // A Close right after a Move is kept, and flattening turns it into a closed one-point contour,
    // a dot.
    if (verbs_.empty() || verbs_.back() == PathVerb::Close) return;
    verbs_.push_back(PathVerb::Close);
}

void Path::add_rect(const base::RectF& r) {
    if (!buildable(r)) return;
    move_to({r.x, r.y});
    line_to({r.right(), r.y});
    line_to({r.right(), r.bottom()});
    line_to({r.x, r.bottom()});
    close();
}

void Path::add_round_rect(const base::RectF& r, float radius) {
    if (!buildable(r)) return;
    // A NaN or infinite radius becomes 0; any other radius is clamped to the range 0 to half the
    // shorter side. For a 100 × 40 rectangle with radius 30, rad is 20 and k is about 8.95.
    float rad = std::isfinite(radius) ? std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2) : 0.0f;
    if (rad <= 0) {
        add_rect(r);
        return;
    }
    float l = r.x, t = r.y, rt = r.right(), b = r.bottom();
    float k = CORNER_CONTROL * rad;
    // Starts on the top edge just past the top-left corner and goes clockwise. The last cubic ends
    // on this point, so the close adds a zero-length edge.
    move_to({l + rad, t});
    line_to({rt - rad, t});
    cubic_to({rt - k, t}, {rt, t + k}, {rt, t + rad});
    line_to({rt, b - rad});
    cubic_to({rt, b - k}, {rt - k, b}, {rt - rad, b});
    line_to({l + rad, b});
    cubic_to({l + k, b}, {l, b - k}, {l, b - rad});
    line_to({l, t + rad});
    cubic_to({l, t + k}, {l + k, t}, {l + rad, t});
    close();
}

void Path::add_oval(const base::RectF& r) {
    if (!buildable(r)) return;
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float rx = r.width / 2, ry = r.height / 2;
    // The four quarters start at the rightmost point and run clockwise on screen, each with its
    // controls ARC_CONTROL × radius along the tangents.
    float kx = ARC_CONTROL * rx, ky = ARC_CONTROL * ry;
    move_to({cx + rx, cy});
    cubic_to({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    cubic_to({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    cubic_to({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    cubic_to({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::add_circle(base::Point centre, float radius) {
    // A negative or NaN radius gives a negative or non-finite width, so add_oval adds nothing.
    add_oval({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
}

void Path::transform(const Transform& t) {
    // Works in place in float; Bézier curves are affine invariant, so mapping the control points
    // maps the curves exactly.
    for (base::Point& p : points_) p = t.apply(p);
}

std::optional<base::RectF> Path::bounds() const {
    if (points_.empty()) return std::nullopt;
    // Starting from the first point avoids the need for sentinel values, and a single point gives
    // a zero-size box.
    float l = points_[0].x, r = l, t = points_[0].y, b = t;
    for (const base::Point& p : points_) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    return base::RectF{l, t, r - l, b - t};
}

bool Path::is_finite() const {
    // An empty path counts as finite.
    return std::all_of(points_.begin(), points_.end(),
                       [](base::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

}  // namespace render
