#pragma once
// Drawing into pixmaps: anti-aliased fills and strokes of paths, source-over, and
// pixmap-over-pixmap compositing. Colours are straight Rgba; the output is premultiplied
// BGRA. Geometry that cannot be drawn (empty, non-finite) is skipped silently.

#include <cstdint>
#include <vector>

#include "base/rgba.h"
#include "render/raster/path.h"
#include "render/raster/pixmap.h"

namespace render {

enum class FillRule : uint8_t { NonZero, EvenOdd };
enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };

// How a path is stroked. Dash intervals alternate on, off, … in pixels; an empty list
// (or an invalid one) strokes solid.
struct Stroke {
    float width = 1;
    float miter_limit = 4;
    LineCap cap = LineCap::Round;
    LineJoin join = LineJoin::Round;
    std::vector<float> dashes;
    float dash_phase = 0;
};

// Fills a path with a solid colour, anti-aliased with exact area coverage.
void fill_path(PixmapView dst, const Path& path, base::Rgba colour, FillRule rule = FillRule::NonZero,
               const Transform& transform = Transform::identity());

// Strokes a path (width, caps, joins, miter limit and dashes in the path's own units
// before the transform).
void stroke_path(PixmapView dst, const Path& path, const Stroke& stroke, base::Rgba colour,
                 const Transform& transform = Transform::identity());

// The coverage a fill or stroke would composite, kept to be composited again in any colour
// without rasterising the shape once more. Runs are in target pixels, row by row in the
// order they are drawn; they hold only for a target of the size they were made for.
struct CoverageRun {
    uint16_t x, y, n;
    uint8_t coverage;  // 1..255
};
struct CoverageMask {
    std::vector<CoverageRun> runs;
    size_t bytes() const { return runs.capacity() * sizeof(CoverageRun) + sizeof(*this); }
};

// What fill_path / stroke_path would cover in a target of width × height, into out
// (replacing what it held). False when the shape is drawn another way than as coverage
// runs or the target is too large for them: the caller then draws the shape directly.
bool fill_path_coverage(CoverageMask& out, int32_t width, int32_t height, const Path& path,
                        FillRule rule = FillRule::NonZero, const Transform& transform = Transform::identity());
bool stroke_path_coverage(CoverageMask& out, int32_t width, int32_t height, const Path& path, const Stroke& stroke,
                          const Transform& transform = Transform::identity());

// Composites a recorded coverage in a colour, with the pixels fill_path / stroke_path
// would give for the same shape, colour and target.
void fill_coverage(PixmapView dst, const CoverageMask& mask, base::Rgba colour);

// Source-over of src onto dst with its top-left at (x, y), all channels scaled by opacity 0..1.
void draw_pixmap(PixmapView dst, ConstPixmapView src, int32_t x, int32_t y, float opacity = 1);

// Source-over of src mapped into dst by transform (src pixel space → dst pixel space),
// sampled bilinearly at pixel centres.
void draw_pixmap_transformed(PixmapView dst, ConstPixmapView src, const Transform& transform,
                             float opacity = 1);

}  // namespace render
