#pragma once
// Reference coverage for tests: the exact area of (polygon ∩ pixel square), computed by
// clipping in double precision.

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/raster/path.h"
#include "render/raster/pixmap.h"

namespace raster_test {

struct P {
    double x, y;
};
using Polygon = std::vector<P>;

inline double signed_area(const Polygon& poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const P& p = poly[i];
        const P& q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Keeps the part of poly where sign·(coord − limit) ≥ 0 on the given axis.
inline Polygon clip_half(const Polygon& poly, bool x_axis, double limit, double sign) {
    Polygon out;
    auto inside = [&](const P& p) { return sign * ((x_axis ? p.x : p.y) - limit) >= 0; };
    for (size_t i = 0; i < poly.size(); ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % poly.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            double ca = x_axis ? a.x : a.y, cb = x_axis ? b.x : b.y;
            double t = (limit - ca) / (cb - ca);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// Area of a simple polygon inside the pixel (x, y).
inline double pixel_area(const Polygon& poly, int x, int y) {
    Polygon c = clip_half(poly, true, x, 1);
    c = clip_half(c, true, x + 1, -1);
    c = clip_half(c, false, y, 1);
    c = clip_half(c, false, y + 1, -1);
    return c.size() < 3 ? 0.0 : std::fabs(signed_area(c));
}

inline render::Path path_of(const Polygon& poly) {
    render::Path path;
    path.move_to(float(poly[0].x), float(poly[0].y));
    for (size_t i = 1; i < poly.size(); ++i) path.line_to(float(poly[i].x), float(poly[i].y));
    path.close();
    return path;
}

// Sum of the alpha of every pixel, in pixels (255 = one pixel).
inline double total_alpha(const render::Pixmap& pm) {
    double s = 0;
    for (int y = 0; y < pm.height(); ++y)
        for (int x = 0; x < pm.width(); ++x) s += render::pixel_a(pm.at(x, y));
    return s / 255.0;
}

}  // namespace raster_test
