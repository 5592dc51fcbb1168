/*
 * Turns a Path's verbs into polylines in double precision. Each point is mapped by the transform,
 * lines are kept as they are, and curves are sampled at evenly spaced parameters into a segment
 * count taken from their control polygon. All points go into one shared array, with a parallel
 * corner flag, and each contour records the range of that array it covers. A contour starts at a
 * Move and ends at the next Move, at a Close or at the end of the path.
 */
#include "render/raster/flatten.h"

#include <algorithm>
#include <cmath>

namespace render::detail {

namespace {

// Enough for any curve on screen; a curve needing more is far larger than any target.
constexpr int MAX_CURVE_SEGMENTS = 500;

DPoint map(const Transform& t, base::Point p) {
    double x = p.x, y = p.y;
    return {double(t.sx) * x + double(t.kx) * y + double(t.tx), double(t.ky) * x + double(t.sy) * y + double(t.ty)};
}

double len(double x, double y) { return std::sqrt(x * x + y * y); }

// True only when every point lies on or beyond the same side of the box. A Bézier curve stays
// inside its control polygon, so such a curve cannot enter the box. With no box, nothing is
// outside.
bool outside(const CullBox* c, const DPoint* p, int n) {
    if (!c) return false;
    bool l = true, r = true, t = true, b = true;
    for (int i = 0; i < n; ++i) {
        l = l && p[i].x <= c->left;
        r = r && p[i].x >= c->right;
        t = t && p[i].y <= c->top;
        b = b && p[i].y >= c->bottom;
    }
    return l || r || t || b;
}

}  // namespace

int curve_segments(int degree, double second_difference, double tolerance) {
    // k is n(n−1)/8, so 0.25 for a quadratic and 0.75 for a cubic. For a cubic with second
    // difference 100 at tolerance 0.1, this gives ceil(sqrt(750)) = 28 segments.
    double k = degree * (degree - 1) / 8.0;
    double n = std::ceil(std::sqrt(k * second_difference / tolerance));
    // A zero difference, or a NaN from non-finite input, fails this test and gives one segment,
    // which is the chord.
    if (!(n >= 1)) return 1;
    return int(std::min<double>(n, MAX_CURVE_SEGMENTS));
}

void flatten(const Path& path, const Transform& t, double tolerance, Polylines& out, const CullBox* cull) {
    out.clear();
    const auto& verbs = path.verbs();
    const auto& pts = path.points();
    size_t pi = 0;
    size_t start = 0;
    DPoint last{};
    bool open = false;
    // Keeps the points added since start as a contour when there are at least two of them or the
    // contour is closed; otherwise it discards them, so a lone Move leaves nothing behind.
    auto finish = [&](bool closed) {
        if (open && (out.points.size() - start >= 2 || closed)) out.contours.push_back({start, out.points.size(), closed});
        else out.points.resize(start), out.corner.resize(start);
        open = false;
    };
    auto add = [&](DPoint p, bool corner) {
        out.points.push_back(p);
        out.corner.push_back(corner ? 1 : 0);
    };
    for (PathVerb v : verbs) {
        switch (v) {
            case PathVerb::Move: {
                finish(false);
                start = out.points.size();
                last = map(t, pts[pi]);
                add(last, true);
                open = true;
                break;
            }
            case PathVerb::Line: {
                last = map(t, pts[pi]);
                add(last, true);
                break;
            }
            case PathVerb::Quad: {
                DPoint c[3] = {last, map(t, pts[pi]), map(t, pts[pi + 1])};
                if (!outside(cull, c, 3)) {
                    // A straight quadratic, whose control point is the midpoint, has difference 0
                    // and so gets a single segment.
                    double dd = len(c[0].x - 2 * c[1].x + c[2].x, c[0].y - 2 * c[1].y + c[2].y);
                    int n = curve_segments(2, dd, tolerance);
                    // Only the interior samples u = i/n are added here, flagged as non-corners.
                    // The end point is added below in every case, so a culled curve keeps its
                    // chord.
                    for (int i = 1; i < n; ++i) {
                        double u = double(i) / n, w = 1 - u;
                        add({w * w * c[0].x + 2 * w * u * c[1].x + u * u * c[2].x,
                             w * w * c[0].y + 2 * w * u * c[1].y + u * u * c[2].y},
                            false);
                    }
                }
                last = c[2];
                add(last, true);
                break;
            }
            case PathVerb::Cubic: {
                DPoint c[4] = {last, map(t, pts[pi]), map(t, pts[pi + 1]), map(t, pts[pi + 2])};
                if (!outside(cull, c, 4)) {
                    double d1 = len(c[0].x - 2 * c[1].x + c[2].x, c[0].y - 2 * c[1].y + c[2].y);
                    double d2 = len(c[1].x - 2 * c[2].x + c[3].x, c[1].y - 2 * c[2].y + c[3].y);
                    int n = curve_segments(3, std::max(d1, d2), tolerance);
                    for (int i = 1; i < n; ++i) {
                        double u = double(i) / n, w = 1 - u;
                        double a = w * w * w, b = 3 * w * w * u, cc = 3 * w * u * u, d = u * u * u;
                        add({a * c[0].x + b * c[1].x + cc * c[2].x + d * c[3].x,
                             a * c[0].y + b * c[1].y + cc * c[2].y + d * c[3].y},
                            false);
                    }
                }
                last = c[3];
                add(last, true);
                break;
            }
            case PathVerb::Close: {
                // A Close adds no point. The contour is only marked closed, and the pen returns to
                // the contour's first point.
                if (open) last = out.points[start];
                finish(true);
                start = out.points.size();
                break;
            }
        }
        // Keeps pi on the next verb's first point. Curves take their start point from last rather
        // than from pts.
        pi += verb_point_count(v);
    }
    finish(false);
}

}  // namespace render::detail
