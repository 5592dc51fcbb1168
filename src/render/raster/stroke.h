#pragma once
// Stroke outlines: each flattened contour becomes closed polygons (one for an open
// contour, two for a closed one) whose non-zero fill is the stroke.

#include <vector>

#include "render/raster/flatten.h"
#include "render/raster/raster.h"

namespace render::detail {

// Closed polygons; polygon i ends at ends[i] (exclusive) in points.
struct Polygons {
    std::vector<DPoint> points;
    std::vector<size_t> ends;
    void clear() {
        points.clear();
        ends.clear();
    }
};

// At most this many dashes per stroke; a pattern that would make more strokes solid.
inline constexpr size_t MAX_DASHES = 10000;

// The dash pattern of a stroke as on/off lengths (an odd count repeated once), or
// empty when there is none or it is invalid (negative, non-finite, all zero).
std::vector<double> dash_pattern(const Stroke& stroke);

// Cuts contours into dashes (open contours). Returns false (out then holds nothing of
// use) when
// the pattern would make more than MAX_DASHES dashes.
bool dash(const Polylines& in, const std::vector<double>& pattern, double phase, Polylines& out);

// Outlines of every contour of in, stroked with half width hw; tolerance bounds the
// error of round joins and caps.
void stroke_outline(const Polylines& in, double hw, LineCap cap, LineJoin join, double miter_limit,
                    double tolerance, Polygons& out);

}  // namespace render::detail
