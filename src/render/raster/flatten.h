#pragma once
// Paths turned into polylines: curves become line segments within a tolerance.

#include <cstdint>
#include <vector>

#include "render/raster/path.h"

namespace render::detail {

struct DPoint {
    double x = 0, y = 0;
};

// Contours as runs of points; `corner` marks the points where two segments of the
// original path meet (the others were made by flattening a curve).
struct Polylines {
    struct Contour {
        size_t begin = 0, end = 0;
        bool closed = false;
        // Direction of square caps when every point coincides (a dot).
        DPoint tangent{1, 0};
    };
    std::vector<DPoint> points;
    std::vector<uint8_t> corner;
    std::vector<Contour> contours;

    void clear() {
        points.clear();
        corner.clear();
        contours.clear();
    }
};

// A rectangle outside which curves may be replaced by their chords (for fills, whose
// coverage inside it does not change).
struct CullBox {
    double left, top, right, bottom;
};

// Flattens path mapped by t so that no point of a curve lies further than tolerance
// from its segments. A lone move is dropped; a move closed at once is kept (a dot).
void flatten(const Path& path, const Transform& t, double tolerance, Polylines& out,
             const CullBox* cull = nullptr);

// How many segments a curve of the given degree needs, from the largest second
// difference of its control points (Wang's bound).
int curve_segments(int degree, double second_difference, double tolerance);

}  // namespace render::detail
