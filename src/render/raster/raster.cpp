#include "render/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <optional>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "render/raster/blend.h"
#include "render/raster/coverage.h"
#include "render/raster/flatten.h"
#include "render/raster/stroke.h"

namespace render {

namespace {

// Largest distance, in pixels, between a curve and the segments that replace it. Strokes
// flatten finer: dashes are measured along the flattened length, which falls short of the
// true one as the tolerance grows.
constexpr double TOLERANCE = 0.1;
constexpr double STROKE_TOLERANCE = 0.05;

// Scratch memory reused between calls (drawing happens on one thread, but each thread
// gets its own).
struct Scratch {
    detail::CoverageRasterizer rasterizer;
    detail::Polylines lines, dashes;
    detail::Polygons polygons;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

bool finite(const Transform& t) {
    return std::isfinite(t.sx) && std::isfinite(t.ky) && std::isfinite(t.kx) && std::isfinite(t.sy) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The largest factor by which t stretches a length.
double max_scale(const Transform& t) {
    double a = t.sx, b = t.kx, c = t.ky, d = t.sy;
    double s = a * a + b * b + c * c + d * d;
    double det = a * d - b * c;
    double disc = std::sqrt(std::max(0.0, s * s - 4 * det * det));
    return std::sqrt((s + disc) / 2);
}

detail::DPoint map(const Transform& t, detail::DPoint p) {
    return {double(t.sx) * p.x + double(t.kx) * p.y + double(t.tx), double(t.ky) * p.x + double(t.sy) * p.y + double(t.ty)};
}

uint32_t opacity_byte(float opacity) {
    if (!(opacity > 0)) return 0;  // NaN too
    if (opacity >= 1) return 255;
    return uint32_t(opacity * 255.0f + 0.5f);
}

// The covered area of each pixel of an axis-aligned rectangle, composited row by row
// without the general sweep (panels, toolbars and boxes are mostly rectangles).
void fill_rect(PixmapView dst, double x0, double y0, double x1, double y1, uint32_t colour) {
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, double(dst.width));
    y1 = std::min(y1, double(dst.height));
    if (!(x1 > x0 && y1 > y0)) return;
    const int32_t ix0 = int32_t(std::floor(x0)), ix1 = int32_t(std::ceil(x1));
    const int32_t iy0 = int32_t(std::floor(y0)), iy1 = int32_t(std::ceil(y1));
    // The pixels drawn: the rectangle's within the clip. Each pixel's coverage depends
    // only on its own row and column, so clipping changes none of them.
    const base::RectI clip = dst.clip_rect();
    const int32_t cx0 = std::max(ix0, clip.x), cx1 = std::min(ix1, clip.right());
    const int32_t cy0 = std::max(iy0, clip.y), cy1 = std::min(iy1, clip.bottom());
    if (cx1 <= cx0 || cy1 <= cy0) return;
    auto byte = [](double cov) { return uint32_t(cov * 255.0 + 0.5); };
    auto scaled = [&](uint32_t cov) { return cov >= 255 ? colour : blend::scale_pixel(colour, cov); };
    const double left = std::min(double(ix0 + 1), x1) - x0;  // width covered in the first column
    const double right = x1 - double(ix1 - 1);                 // and in the last
    for (int32_t y = cy0; y < cy1; ++y) {
        const double cy = std::min(double(y + 1), y1) - std::max(double(y), y0);
        uint32_t* row = dst.row(y);
#if defined(__SSE2__)
        // The next row's ends, fetched while this one is drawn.
        if (y + 1 < cy1) {
            _mm_prefetch(reinterpret_cast<const char*>(dst.row(y + 1) + cx0), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dst.row(y + 1) + cx1 - 1), _MM_HINT_T0);
        }
#endif
        if (ix1 - ix0 == 1) {
            blend::solid_span(row + ix0, 1, scaled(byte((x1 - x0) * cy)));
            continue;
        }
        if (cx0 == ix0) blend::solid_span(row + ix0, 1, scaled(byte(left * cy)));
        const int32_t in0 = std::max(cx0, ix0 + 1), in1 = std::min(cx1, ix1 - 1);
        if (in1 > in0) blend::solid_span(row + in0, in1 - in0, scaled(byte(cy)));
        if (cx1 == ix1) blend::solid_span(row + ix1 - 1, 1, scaled(byte(right * cy)));
    }
}

// Whether a path mapped by t, grown by margin on every side, can touch the clip of dst.
// Shapes that cannot are not built at all.
bool may_touch_clip(const PixmapView& dst, const Path& path, const Transform& t, double margin) {
    const base::RectI clip = dst.clip_rect();
    if (clip.empty()) return false;
    // The whole view is the clip: the usual case, left to the rasteriser's own culling.
    if (clip.x == 0 && clip.y == 0 && clip.width == dst.width && clip.height == dst.height) return true;
    const std::optional<base::RectF> box = path.bounds();
    if (!box) return false;
    const base::RectF& bounds = *box;
    double l = 1e300, r = -1e300, tp = 1e300, b = -1e300;
    const double xs[2] = {bounds.x, double(bounds.x) + bounds.width};
    const double ys[2] = {bounds.y, double(bounds.y) + bounds.height};
    for (double x : xs)
        for (double y : ys) {
            const detail::DPoint q = map(t, {x, y});
            l = std::min(l, q.x);
            r = std::max(r, q.x);
            tp = std::min(tp, q.y);
            b = std::max(b, q.y);
        }
    // One pixel more: anti-aliasing reaches into the pixel an edge merely touches.
    margin += 1;
    return !(r + margin <= clip.x || l - margin >= clip.right() || b + margin <= clip.y || tp - margin >= clip.bottom());
}

// The corners of a polyline that is an axis-aligned rectangle, if it is one.
bool as_rect(const detail::Polylines& lines, double& x0, double& y0, double& x1, double& y1) {
    if (lines.contours.size() != 1) return false;
    const auto& c = lines.contours[0];
    size_t n = c.end - c.begin;
    const detail::DPoint* p = lines.points.data() + c.begin;
    if (n == 5 && p[4].x == p[0].x && p[4].y == p[0].y) n = 4;
    if (n != 4) return false;
    const bool first_horizontal = p[0].y == p[1].y;
    for (size_t i = 0; i < 4; ++i) {
        const detail::DPoint a = p[i], b = p[(i + 1) % 4];
        const bool horizontal = (i % 2 == 0) == first_horizontal;
        if (horizontal ? a.y != b.y : a.x != b.x) return false;
    }
    x0 = std::min(p[0].x, p[2].x);
    x1 = std::max(p[0].x, p[2].x);
    y0 = std::min(p[0].y, p[2].y);
    y1 = std::max(p[0].y, p[2].y);
    return true;
}

// The shape of a fill: an axis-aligned rectangle (left in x0..y1, drawn without the
// rasteriser) or edges added to the rasteriser.
enum class FillShape { Rect, Edges };

FillShape prepare_fill(Scratch& s, int32_t width, int32_t height, const Path& path, const Transform& transform,
                       double& x0, double& y0, double& x1, double& y1, const base::RectI* clip = nullptr) {
    const detail::CullBox cull{0, 0, double(width), double(height)};
    detail::flatten(path, transform, TOLERANCE, s.lines, &cull);
    if (as_rect(s.lines, x0, y0, x1, y1)) return FillShape::Rect;
    s.rasterizer.reset(width, height);
    if (clip) s.rasterizer.clip_to(*clip);
    for (const auto& c : s.lines.contours) {
        const detail::DPoint* p = s.lines.points.data();
        for (size_t i = c.begin + 1; i < c.end; ++i) s.rasterizer.add_line(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
        // Every contour of a fill is closed.
        s.rasterizer.add_line(p[c.end - 1].x, p[c.end - 1].y, p[c.begin].x, p[c.begin].y);
    }
    return FillShape::Edges;
}

// The outline polygons of a stroke, added to the rasteriser; false when nothing is drawn.
bool prepare_stroke(Scratch& s, int32_t width, int32_t height, const Path& path, const Stroke& stroke,
                    const Transform& transform, const base::RectI* clip = nullptr) {
    if (!(stroke.width > 0) || !std::isfinite(stroke.width)) return false;
    const double scale = max_scale(transform);
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    // Outlines are built in the path's own units, so the tolerance is scaled to them.
    const double tolerance = STROKE_TOLERANCE / scale;
    detail::flatten(path, Transform::identity(), tolerance, s.lines);
    const detail::Polylines* lines = &s.lines;
    std::vector<double> pattern = detail::dash_pattern(stroke);
    if (!pattern.empty() && detail::dash(s.lines, pattern, stroke.dash_phase, s.dashes)) lines = &s.dashes;
    s.polygons.clear();
    detail::stroke_outline(*lines, double(stroke.width) / 2, stroke.cap, stroke.join, double(stroke.miter_limit),
                           tolerance, s.polygons);
    s.rasterizer.reset(width, height);
    if (clip) s.rasterizer.clip_to(*clip);
    if (!transform.is_identity())
        for (detail::DPoint& p : s.polygons.points) p = map(transform, p);
    const detail::DPoint* pts = s.polygons.points.data();
    size_t begin = 0;
    for (size_t end : s.polygons.ends) {
        if (end - begin >= 3) s.rasterizer.add_polygon(pts + begin, end - begin);
        begin = end;
    }
    return true;
}

// Runs hold 16-bit positions.
constexpr int32_t MAX_MASK_SIDE = 65535;

void record(detail::CoverageRasterizer& r, FillRule rule, CoverageMask& out) {
    r.sweep(
        rule,
        [&](int32_t x, int32_t y, int32_t n, uint32_t cov) {
            out.runs.push_back({uint16_t(x), uint16_t(y), uint16_t(n), uint8_t(cov)});
        },
        [](int32_t, int32_t) {});
}

}  // namespace

void fill_path(PixmapView dst, const Path& path, base::Rgba colour, FillRule rule, const Transform& transform) {
    if (dst.empty() || path.empty() || colour.a == 0 || !path.is_finite() || !finite(transform)) return;
    if (!may_touch_clip(dst, path, transform, 0)) return;
    Scratch& s = scratch();
    double x0, y0, x1, y1;
    const base::RectI clip = dst.clip_rect();
    switch (prepare_fill(s, dst.width, dst.height, path, transform, x0, y0, x1, y1, &clip)) {
        case FillShape::Rect: fill_rect(dst, x0, y0, x1, y1, premultiply(colour)); return;
        case FillShape::Edges: s.rasterizer.fill(dst, premultiply(colour), rule); return;
    }
}

void stroke_path(PixmapView dst, const Path& path, const Stroke& stroke, base::Rgba colour,
                 const Transform& transform) {
    if (dst.empty() || path.empty() || colour.a == 0 || !path.is_finite() || !finite(transform)) return;
    // The outline reaches half the width beyond the path, a miter join up to the miter
    // limit times that, a square cap √2 times (the limit applies only to miters).
    // (Widths that are not finite are left to the outline builder, which refuses them.)
    double reach = double(stroke.width) / 2 * max_scale(transform);
    if (stroke.join == LineJoin::Miter) reach *= std::max(1.0, double(stroke.miter_limit));
    if (stroke.cap == LineCap::Square) reach *= 1.4142135623730951;
    if (std::isfinite(reach) && !may_touch_clip(dst, path, transform, reach)) return;
    Scratch& s = scratch();
    const base::RectI clip = dst.clip_rect();
    if (prepare_stroke(s, dst.width, dst.height, path, stroke, transform, &clip))
        s.rasterizer.fill(dst, premultiply(colour), FillRule::NonZero);
}

bool fill_path_coverage(CoverageMask& out, int32_t width, int32_t height, const Path& path, FillRule rule,
                        const Transform& transform) {
    out.runs.clear();
    if (width > MAX_MASK_SIDE || height > MAX_MASK_SIDE) return false;
    if (width <= 0 || height <= 0 || path.empty() || !path.is_finite() || !finite(transform)) return true;
    Scratch& s = scratch();
    double x0, y0, x1, y1;
    switch (prepare_fill(s, width, height, path, transform, x0, y0, x1, y1)) {
        case FillShape::Rect: return false;
        case FillShape::Edges: record(s.rasterizer, rule, out); return true;
    }
    return true;
}

bool stroke_path_coverage(CoverageMask& out, int32_t width, int32_t height, const Path& path, const Stroke& stroke,
                          const Transform& transform) {
    out.runs.clear();
    if (width > MAX_MASK_SIDE || height > MAX_MASK_SIDE) return false;
    if (width <= 0 || height <= 0 || path.empty() || !path.is_finite() || !finite(transform)) return true;
    Scratch& s = scratch();
    if (prepare_stroke(s, width, height, path, stroke, transform)) record(s.rasterizer, FillRule::NonZero, out);
    return true;
}

void fill_coverage(PixmapView dst, const CoverageMask& mask, base::Rgba colour) {
    const uint32_t c = premultiply(colour);
    if (dst.empty() || colour.a == 0 || c == 0 || mask.runs.empty()) return;
    // The colour at every coverage, kept while masks of one colour follow each other.
    thread_local uint32_t scaled[256];
    thread_local uint32_t scaled_for = 0;
    thread_local bool scaled_valid = false;
    if (scaled_for != c || !scaled_valid) {
        for (uint32_t k = 0; k < 256; ++k) scaled[k] = blend::scale_pixel(c, k);
        scaled_for = c;
        scaled_valid = true;
    }
    const bool opaque = (c >> 24) == 255;
    const base::RectI clip = dst.clip_rect();
    if (clip.empty()) return;
    const CoverageRun* run = mask.runs.data();
    const CoverageRun* end = run + mask.runs.size();
    // Runs come row by row from the top: the rows above the clip are passed over by
    // search and the walk stops below it.
    const bool whole = clip.y == 0 && clip.bottom() == dst.height;
    if (!whole) {
        run = std::partition_point(run, end, [&](const CoverageRun& r) { return r.y < clip.y; });
        end = std::partition_point(run, end, [&](const CoverageRun& r) { return r.y < clip.bottom(); });
    }
    const int32_t cx0 = clip.x, cx1 = clip.right();
    for (; run != end; ++run) {
        // A mask made for another size of target is clipped rather than trusted.
        if (run->y >= clip.bottom() || run->y < clip.y || run->x >= cx1) continue;
        const int32_t x0 = std::max<int32_t>(run->x, cx0);
        const int32_t n = std::min<int32_t>(run->x + run->n, cx1) - x0;
        if (n <= 0) continue;
        uint32_t* d = dst.row(run->y) + x0;
        const uint32_t sp = scaled[run->coverage];
#if defined(__SSE2__)
        // The runs a few ahead are fetched while this one is drawn.
        if (end - run > 32) _mm_prefetch(reinterpret_cast<const char*>(dst.row(run[32].y) + run[32].x), _MM_HINT_T0);
#endif
        if (n == 1) {
            *d = run->coverage == 255 && opaque ? sp : blend::over_pixel(sp, *d);
            continue;
        }
        blend::solid_span(d, n, sp);
    }
}

void draw_pixmap(PixmapView dst, ConstPixmapView src, int32_t x, int32_t y, float opacity) {
    if (dst.empty() || src.empty()) return;
    const uint32_t o = opacity_byte(opacity);
    if (o == 0) return;
    // Clip in 64 bits: offsets may be anywhere.
    const base::RectI clip = dst.clip_rect();
    const int64_t x0 = std::max<int64_t>(clip.x, x), y0 = std::max<int64_t>(clip.y, y);
    const int64_t x1 = std::min<int64_t>(clip.right(), int64_t(x) + src.width);
    const int64_t y1 = std::min<int64_t>(clip.bottom(), int64_t(y) + src.height);
    if (x1 <= x0 || y1 <= y0) return;
    for (int64_t row = y0; row < y1; ++row) {
        blend::pixmap_span(dst.row(int32_t(row)) + x0, src.row(int32_t(row - y)) + (x0 - x), int(x1 - x0), o);
    }
}

void draw_pixmap_transformed(PixmapView dst, ConstPixmapView src, const Transform& t, float opacity) {
    if (dst.empty() || src.empty() || !finite(t)) return;
    const uint32_t o = opacity_byte(opacity);
    if (o == 0) return;
    const double det = double(t.sx) * t.sy - double(t.kx) * t.ky;
    if (!(std::fabs(det) > 1e-12)) return;
    // Inverse mapping: destination pixel centre → source position.
    const double ia = t.sy / det, ib = -t.kx / det, ic = -t.ky / det, id = t.sx / det;
    const double itx = -(ia * t.tx + ib * t.ty), ity = -(ic * t.tx + id * t.ty);
    // Destination pixels that can see the source (one pixel of filtering margin).
    double l = 1e300, r = -1e300, tp = 1e300, b = -1e300;
    const double cx[4] = {-1, double(src.width) + 1, -1, double(src.width) + 1};
    const double cy[4] = {-1, -1, double(src.height) + 1, double(src.height) + 1};
    for (int i = 0; i < 4; ++i) {
        detail::DPoint q = map(t, {cx[i], cy[i]});
        l = std::min(l, q.x);
        r = std::max(r, q.x);
        tp = std::min(tp, q.y);
        b = std::max(b, q.y);
    }
    const base::RectI clip = dst.clip_rect();
    const int32_t x0 = int32_t(std::clamp(std::floor(l), double(clip.x), double(clip.right())));
    const int32_t x1 = int32_t(std::clamp(std::ceil(r), double(clip.x), double(clip.right())));
    const int32_t y0 = int32_t(std::clamp(std::floor(tp), double(clip.y), double(clip.bottom())));
    const int32_t y1 = int32_t(std::clamp(std::ceil(b), double(clip.y), double(clip.bottom())));
    auto texel = [&](int64_t sx, int64_t sy) -> uint32_t {
        if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) return 0;
        return src.at(int32_t(sx), int32_t(sy));
    };
    for (int32_t y = y0; y < y1; ++y) {
        uint32_t* out = dst.row(y);
        for (int32_t x = x0; x < x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double u = ia * px + ib * py + itx - 0.5, v = ic * px + id * py + ity - 0.5;
            if (!(u > -1 && v > -1 && u < src.width && v < src.height)) continue;
            const double fu = std::floor(u), fv = std::floor(v);
            const int64_t su = int64_t(fu), sv = int64_t(fv);
            // 8-bit weights: 0 … 256 for the right and lower neighbours.
            const uint32_t wx = uint32_t((u - fu) * 256 + 0.5), wy = uint32_t((v - fv) * 256 + 0.5);
            const uint32_t p00 = texel(su, sv), p10 = texel(su + 1, sv), p01 = texel(su, sv + 1),
                           p11 = texel(su + 1, sv + 1);
            if ((p00 | p10 | p01 | p11) == 0) continue;
            const uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
            uint32_t s = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t c = ((p00 >> shift) & 0xFF) * w00 + ((p10 >> shift) & 0xFF) * w10 +
                             ((p01 >> shift) & 0xFF) * w01 + ((p11 >> shift) & 0xFF) * w11;
                s |= ((c + 32768) >> 16) << shift;
            }
            if (o != 255) s = blend::scale_pixel(s, o);
            out[x] = blend::over(s, out[x]);
        }
    }
}

}  // namespace render
