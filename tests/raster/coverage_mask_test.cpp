// Coverage recorded once and composited later gives the pixels of drawing the shape
// directly, whatever colour it is composited in.

#include <gtest/gtest.h>

#include "render/raster/pixmap.h"
#include "render/raster/raster.h"

namespace render {
namespace {

// A background with every kind of pixel a shape may land on.
Pixmap backdrop(int32_t w, int32_t h) {
    // Pixels where (x + y) is a multiple of 3 stay transparent; the rest get alpha 60 + (x·y) mod
    // 196, so 60 to 255 (at (1, 1) it is 61). A shape therefore lands on empty, translucent and
    // opaque destinations alike.
    Pixmap pm(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pm.at(x, y) = (x + y) % 3 == 0 ? 0 : premultiply(base::Rgba{uint8_t(x * 7), uint8_t(y * 5), 90, uint8_t(60 + (x * y) % 196)});
    return pm;
}

// Walks only a's extent, so b must be at least as large; every caller here passes two pixmaps of
// the same size.
bool same(const Pixmap& a, const Pixmap& b) {
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

// The start at x = −10 and the control points at y = −20 and 70 push the curve past the 100×60
// target, so recorded coverage must clip the same way direct drawing does.
Path wavy() {
    Path p;
    p.move_to(-10, 20);
    p.cubic_to({30, -20}, {50, 70}, {90, 10});
    p.quad_to({110, 60}, {40, 55});
    p.line_to(45, 58);
    return p;
}

TEST(CoverageMask, StrokesCompositeAsDrawnDirectly) {
    struct Case {
        const char* what;
        Stroke stroke;
        Transform transform;
    };
    Stroke dashed;
    dashed.width = 3;
    dashed.dashes = {7, 4};
    dashed.cap = LineCap::Butt;
    Stroke wide;
    wide.width = 14;
    wide.join = LineJoin::Miter;
    // Width 14 with miter joins makes the stroke lie over itself; the last case also shears and
    // scales the width.
    const Case cases[] = {
        {"thin", Stroke{}, Transform::identity()},
        {"dashed", dashed, Transform::identity()},
        {"wide, overlapping itself", wide, Transform::identity()},
        {"transformed, partly outside", wide, Transform{1.5f, 0.3f, -0.2f, 1.2f, 5, -8}},
    };
    for (const Case& c : cases) {
        // One opaque and one translucent colour: the mask holds coverage only, and the colour
        // enters only in fill_coverage.
        for (base::Rgba colour : {base::Rgba{255, 45, 166, 255}, base::Rgba{0, 200, 255, 97}}) {
            SCOPED_TRACE(c.what);
            Pixmap direct = backdrop(100, 60), cached = backdrop(100, 60);
            stroke_path(direct.view(), wavy(), c.stroke, colour, c.transform);
            CoverageMask mask;
            ASSERT_TRUE(stroke_path_coverage(mask, 100, 60, wavy(), c.stroke, c.transform));
            EXPECT_FALSE(mask.runs.empty());
            fill_coverage(cached.view(), mask, colour);
            EXPECT_TRUE(same(direct, cached));
        }
    }
}

TEST(CoverageMask, FillsCompositeAsDrawnDirectlyExceptRectangles) {
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        Path p = wavy();
        // Closing the wave first keeps it a separate contour from the two concentric circles, so
        // both fill rules meet overlapping contours.
        p.close();
        p.add_circle({50, 30}, 18);
        p.add_circle({50, 30}, 9);
        Pixmap direct = backdrop(100, 60), cached = backdrop(100, 60);
        fill_path(direct.view(), p, base::Rgba{30, 60, 90, 200}, rule);
        CoverageMask mask;
        ASSERT_TRUE(fill_path_coverage(mask, 100, 60, p, rule));
        fill_coverage(cached.view(), mask, base::Rgba{30, 60, 90, 200});
        EXPECT_TRUE(same(direct, cached));
    }
    // Rectangles are drawn by their own path, which the caller must use.
    Path rect;
    rect.add_rect({2.5f, 3.25f, 40, 20});
    CoverageMask mask;
    // A rectangle is refused even at fractional offsets; the caller draws it with fill_path
    // instead.
    EXPECT_FALSE(fill_path_coverage(mask, 100, 60, rect));
}

TEST(CoverageMask, NothingToDrawRecordsNothingAndTooLargeTargetsAreRefused) {
    CoverageMask mask;
    // A run is left in the mask beforehand so the test shows that recording clears old runs
    // instead of appending to them.
    mask.runs.push_back({1, 1, 1, 255});
    EXPECT_TRUE(stroke_path_coverage(mask, 100, 60, Path{}, Stroke{}));
    EXPECT_TRUE(mask.runs.empty());
    Path far;
    far.move_to(500, 500);
    far.line_to(600, 700);
    EXPECT_TRUE(stroke_path_coverage(mask, 100, 60, far, Stroke{}));
    EXPECT_TRUE(mask.runs.empty());
    // A target 70000 wide is refused and returns false.
    EXPECT_FALSE(stroke_path_coverage(mask, 70000, 10, wavy(), Stroke{}));
    // A transparent colour composites nothing.
    Pixmap pm = backdrop(100, 60), before = backdrop(100, 60);
    ASSERT_TRUE(stroke_path_coverage(mask, 100, 60, wavy(), Stroke{}));
    // An alpha of 0 must leave every pixel equal to the untouched backdrop.
    fill_coverage(pm.view(), mask, base::Rgba{255, 0, 0, 0});
    EXPECT_TRUE(same(pm, before));
}

}  // namespace
}  // namespace render
