#pragma once
// Vector paths: move, line, quadratic, cubic, close, with rectangle, rounded rectangle
// and oval helpers and an affine transform.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry.h"

namespace render {

// x' = sx·x + kx·y + tx;  y' = ky·x + sy·y + ty.
struct Transform {
    float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;

    static constexpr Transform identity() { return {}; }
    static constexpr Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Transform scale(float s) { return {s, 0, 0, s, 0, 0}; }
    static constexpr Transform scale_translate(float s, float x, float y) { return {s, 0, 0, s, x, y}; }
    constexpr base::Point apply(base::Point p) const { return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty}; }
    // This transform applied after `first`.
    constexpr Transform after(const Transform& first) const {
        return {sx * first.sx + kx * first.ky, ky * first.sx + sy * first.ky,
                sx * first.kx + kx * first.sy, ky * first.kx + sy * first.sy,
                sx * first.tx + kx * first.ty + tx, ky * first.tx + sy * first.ty + ty};
    }
    constexpr bool is_identity() const { return sx == 1 && ky == 0 && kx == 0 && sy == 1 && tx == 0 && ty == 0; }
};

enum class PathVerb : uint8_t { Move, Line, Quad, Cubic, Close };

// How many points a verb carries.
size_t verb_point_count(PathVerb v);

// A path as verbs and their points (Move/Line 1 point, Quad 2, Cubic 3, Close 0).
class Path {
public:
    void move_to(base::Point p);
    void line_to(base::Point p);
    void quad_to(base::Point c, base::Point p);
    void cubic_to(base::Point c1, base::Point c2, base::Point p);
    void close();

    void move_to(float x, float y) { move_to({x, y}); }
    void line_to(float x, float y) { line_to({x, y}); }

    // Closed contours.
    void add_rect(const base::RectF& r);
    // Each corner one cubic with control points 0.44771522 × radius from the corner;
    // the radius is clamped to half the width and height.
    void add_round_rect(const base::RectF& r, float radius);
    void add_oval(const base::RectF& r);
    void add_circle(base::Point centre, float radius);

    void transform(const Transform& t);
    // The bounds of every point (control points included); none for an empty path.
    std::optional<base::RectF> bounds() const;
    bool empty() const { return verbs_.empty(); }
    // False when a coordinate is not finite (such a path draws nothing).
    bool is_finite() const;
    void clear() { verbs_.clear(); points_.clear(); }

    const std::vector<PathVerb>& verbs() const { return verbs_; }
    const std::vector<base::Point>& points() const { return points_; }

private:
    std::vector<PathVerb> verbs_;
    std::vector<base::Point> points_;
};

}  // namespace render
