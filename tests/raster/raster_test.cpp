// Fills against the exact-area oracle, fill invariants, paths, and pixmap drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "oracle.h"
#include "render/raster/blend.h"
#include "render/raster/coverage.h"
#include "render/raster/raster.h"

using namespace render;
using raster_test::P;
using raster_test::Polygon;

namespace {

constexpr base::Rgba WHITE{255, 255, 255, 255};

// Largest difference between the rendered alpha and the exact area, in 1/255 steps.
int worst_error(const Pixmap& pm, const Polygon& poly) {
    int worst = 0;
    for (int y = 0; y < pm.height(); ++y)
        for (int x = 0; x < pm.width(); ++x) {
            int expected = int(std::lround(raster_test::pixel_area(poly, x, y) * 255));
            worst = std::max(worst, std::abs(int(pixel_a(pm.at(x, y))) - expected));
        }
    return worst;
}

bool same_pixels(const Pixmap& a, const Pixmap& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

}  // namespace

// Wrong area formulas, lost remainders at cell ends, band seams and bad clipping all show
// up as pixels whose alpha differs from the exact covered area.
TEST(FillCoverage, MatchesExactAreaOracle) {
    struct Case {
        const char* name;
        int w, h;
        Polygon poly;
    };
    const Case cases[] = {
        {"rect at fractional offsets", 12, 10, {{2.3, 1.7}, {9.6, 1.7}, {9.6, 7.2}, {2.3, 7.2}}},
        {"edges on pixel boundaries", 8, 8, {{2, 2}, {6, 2}, {6, 5}, {2, 5}}},
        {"sliver 0.1 wide", 8, 12, {{3.45, 1.2}, {3.55, 1.2}, {3.55, 10.8}, {3.45, 10.8}}},
        {"near-horizontal edge", 40, 8, {{0.5, 3.1}, {39.5, 4.3}, {39.5, 7.5}, {0.5, 7.5}}},
        {"near-vertical edge", 8, 40, {{3.1, 0.5}, {4.4, 39.5}, {7.5, 39.5}, {7.5, 0.5}}},
        {"thin diagonal triangle", 30, 30, {{1.2, 1.7}, {28.9, 27.3}, {27.1, 28.8}}},
        {"crosses every side", 10, 10, {{-3.3, 4.2}, {5.1, -2.7}, {13.6, 5.5}, {4.9, 12.9}}},
        {"spans many bands", 9, 150, {{1.5, 0.25}, {7.75, 3.5}, {6.2, 149.6}, {2.1, 140.3}}},
        {"coordinates of ±1e7", 20, 20, {{-1e7, 3.25}, {1e7, 12.5}, {1e7, 17.25}, {-1e7, 8.5}}},
        {"wider than the pixmap", 6, 6, {{-100.5, 1.5}, {200.5, 1.5}, {200.5, 4.25}, {-100.5, 4.25}}},
        {"concave", 20, 20, {{1.5, 1.5}, {18.5, 1.5}, {10.2, 9.7}, {18.5, 18.5}, {1.5, 18.5}}},
    };
    for (const Case& c : cases) {
        Pixmap pm(c.w, c.h);
        fill_path(pm, raster_test::path_of(c.poly), WHITE);
        // Float accumulation and rounding of area to 8 bits: one step at most.
        EXPECT_LE(worst_error(pm, c.poly), 1) << c.name;
        // A redundant point halfway along the first edge keeps the shape but takes
        // rectangles off their fast path: both paths must agree with the oracle.
        Polygon split = c.poly;
        split.insert(split.begin() + 1, {(c.poly[0].x + c.poly[1].x) / 2, (c.poly[0].y + c.poly[1].y) / 2});
        Pixmap ps(c.w, c.h);
        fill_path(ps, raster_test::path_of(split), WHITE);
        EXPECT_LE(worst_error(ps, c.poly), 1) << c.name << " (general path)";
        // Reversing the contour changes no pixel of a non-zero fill.
        Polygon rev(c.poly.rbegin(), c.poly.rend());
        Pixmap pr(c.w, c.h);
        fill_path(pr, raster_test::path_of(rev), WHITE);
        EXPECT_TRUE(same_pixels(pm, pr)) << c.name;
    }
}

TEST(FillCoverage, TotalEqualsPolygonArea) {
    Polygon star;
    for (int i = 0; i < 14; ++i) {
        double a = i * M_PI / 7, r = i % 2 ? 11.3 : 27.9;
        star.push_back({40.3 + r * std::cos(a), 33.1 + r * std::sin(a)});
    }
    Pixmap pm(80, 70);
    fill_path(pm, raster_test::path_of(star), WHITE);
    EXPECT_NEAR(raster_test::total_alpha(pm), std::fabs(raster_test::signed_area(star)), 0.5);
}

// A whole-pixel shift must move the output exactly (no position-dependent rounding).
TEST(FillCoverage, WholePixelShiftShiftsOutput) {
    Path path;
    path.add_circle({10.37f, 9.81f}, 7.3f);
    Pixmap a(40, 40), b(40, 40);
    fill_path(a, path, WHITE);
    fill_path(b, path, WHITE, FillRule::NonZero, Transform::translate(13, 17));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(a.at(x, y), b.at(x + 13, y + 17)) << x << "," << y;
}

// Two rectangles sharing an edge in one path leave no seam and no double coverage.
TEST(FillCoverage, AbuttingRectanglesEqualOne) {
    Path two, one;
    two.add_rect({2.3f, 1.6f, 3.45f, 6.2f});
    two.add_rect({5.75f, 1.6f, 4.1f, 6.2f});
    one.add_rect({2.3f, 1.6f, 7.55f, 6.2f});
    Pixmap a(12, 10), b(12, 10);
    fill_path(a, two, WHITE);
    fill_path(b, one, WHITE);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_NEAR(pixel_a(a.at(x, y)), pixel_a(b.at(x, y)), 1) << x << "," << y;
}

TEST(FillCoverage, FillRules) {
    // Two nested squares in the same direction: non-zero fills the hole, even-odd not.
    Path path;
    path.add_rect({1, 1, 10, 10});
    path.add_rect({4, 4, 4, 4});
    Pixmap nz(12, 12), eo(12, 12);
    fill_path(nz, path, WHITE, FillRule::NonZero);
    fill_path(eo, path, WHITE, FillRule::EvenOdd);
    EXPECT_EQ(pixel_a(nz.at(5, 5)), 255);
    EXPECT_EQ(pixel_a(eo.at(5, 5)), 0);
    EXPECT_EQ(pixel_a(eo.at(2, 5)), 255);
    // A self-intersecting pentagram: its centre has winding 2.
    Path star;
    for (int i = 0; i < 5; ++i) {
        double a = -M_PI / 2 + i * 4 * M_PI / 5;
        float x = float(20 + 18 * std::cos(a)), y = float(20 + 18 * std::sin(a));
        if (i == 0) star.move_to(x, y);
        else star.line_to(x, y);
    }
    star.close();
    Pixmap s1(40, 40), s2(40, 40);
    fill_path(s1, star, WHITE, FillRule::NonZero);
    fill_path(s2, star, WHITE, FillRule::EvenOdd);
    EXPECT_EQ(pixel_a(s1.at(20, 20)), 255);
    EXPECT_EQ(pixel_a(s2.at(20, 20)), 0);
}

TEST(FillCoverage, ColourIsPremultipliedBgra) {
    Pixmap pm(4, 4);
    Path path;
    path.add_rect({0, 0, 4, 2});
    fill_path(pm, path, base::rgb(200, 100, 50));
    EXPECT_EQ(pm.at(1, 1), make_pixel(50, 100, 200, 255));
    EXPECT_EQ(pm.at(1, 2), 0u);
    // Half coverage of a translucent colour over nothing.
    Pixmap half(2, 1);
    Path p2;
    p2.add_rect({0, 0, 0.5f, 1});
    fill_path(half, p2, base::rgb(255, 0, 0, 128));
    EXPECT_EQ(half.at(0, 0), make_pixel(0, 0, 64, 64));
}

TEST(FillCoverage, CurvesStayWithinTolerance) {
    // A circle's pixels against the polygon of 720 points on it.
    Polygon circle;
    for (int i = 0; i < 720; ++i) circle.push_back({20.4 + 15.2 * std::cos(i * M_PI / 360), 19.7 + 15.2 * std::sin(i * M_PI / 360)});
    Path path;
    path.add_circle({20.4f, 19.7f}, 15.2f);
    Pixmap pm(42, 42);
    fill_path(pm, path, WHITE);
    // The cubic arcs are within 0.03 % of the radius and their chords within 0.1 px of
    // them, inside: at most 0.1 px of the edge, and on average 2/3 of that, goes missing.
    EXPECT_LE(worst_error(pm, circle), 26);
    const double perimeter = 2 * M_PI * 15.2;
    EXPECT_GE(raster_test::total_alpha(pm), M_PI * 15.2 * 15.2 - perimeter * 0.1 * 2 / 3);
    EXPECT_LE(raster_test::total_alpha(pm), M_PI * 15.2 * 15.2 + 0.5);
}

TEST(FillCoverage, CostFollowsTheShapeNotTheTarget) {
    // A small disc on a 4K target and one far outside: both only touch what they cover.
    Pixmap pm(3840, 2160);
    Path disc;
    disc.add_circle({3000.5f, 2000.5f}, 10);
    fill_path(pm, disc, WHITE);
    EXPECT_EQ(pixel_a(pm.at(3000, 2000)), 255);
    EXPECT_EQ(pixel_a(pm.at(0, 0)), 0);
    Path far;
    far.add_circle({-1e9f, 5e8f}, 1e3f);
    far.add_rect({5e8f, -1e9f, 1e8f, 3e9f});
    fill_path(pm, far, WHITE);
    EXPECT_EQ(pixel_a(pm.at(10, 10)), 0);
}

// The cell buffer is sized to the shape's clipped bounds (in bands), never to the target
// or to how far away the coordinates reach.
TEST(FillCoverage, ScratchFollowsTheShape) {
    detail::CoverageRasterizer r;
    auto disc = [&](double cx, double cy, double radius) {
        for (int i = 0; i < 64; ++i) {
            double a0 = i * M_PI / 32, a1 = (i + 1) * M_PI / 32;
            r.add_line(cx + radius * std::cos(a0), cy + radius * std::sin(a0), cx + radius * std::cos(a1),
                       cy + radius * std::sin(a1));
        }
    };
    r.reset(3840, 2160);
    disc(3000.5, 2000.5, 10);
    int pixels = 0;
    r.sweep(FillRule::NonZero, [&](int32_t, int32_t, int32_t n, uint32_t) { pixels += n; }, [](int32_t, int32_t) {});
    EXPECT_GT(pixels, 300);
    EXPECT_LE(r.cell_capacity(), size_t(24 * 32));  // one band of 32 rows at most
    // A huge disc far away whose edge crosses a corner of the target.
    r.reset(3840, 2160);
    disc(-1e9 + 5, 5, 1e9);
    r.sweep(FillRule::NonZero, [](int32_t, int32_t, int32_t, uint32_t) {}, [](int32_t, int32_t) {});
    EXPECT_LE(r.cell_capacity(), size_t(24 * 32));  // one band of 32 rows at most
}

TEST(Path, BuildsShapesAndBounds) {
    Path rr;
    rr.add_round_rect({10, 20, 40, 10}, 8);  // radius clamped to 5
    ASSERT_EQ(rr.verbs().size(), 10u);
    EXPECT_EQ(rr.points()[0], (base::Point{15, 20}));
    EXPECT_EQ(rr.points()[2], (base::Point{50 - 0.44771522f * 5, 20}));  // first control point
    auto b = rr.bounds();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (base::RectF{10, 20, 40, 10}));

    Path rr0;
    rr0.add_round_rect({0, 0, 4, 4}, 0);
    EXPECT_EQ(rr0.verbs().size(), 5u);  // a plain rectangle

    Path oval;
    oval.add_oval({0, 0, 20, 10});
    EXPECT_EQ(*oval.bounds(), (base::RectF{0, 0, 20, 10}));
    oval.transform(Transform::scale_translate(2, 1, 3));
    EXPECT_EQ(*oval.bounds(), (base::RectF{1, 3, 40, 20}));

    Path bad;
    bad.add_rect({0, 0, -3, 4});
    bad.add_oval({0, 0, std::numeric_limits<float>::infinity(), 4});
    EXPECT_TRUE(bad.empty());
    EXPECT_FALSE(Path().bounds());

    Path nan;
    nan.move_to(0, 0);
    nan.line_to(std::nanf(""), 1);
    EXPECT_FALSE(nan.is_finite());

    // A segment after a close starts where the closed contour started.
    Path after;
    after.move_to(3, 4);
    after.line_to(8, 4);
    after.close();
    after.line_to(9, 9);
    ASSERT_EQ(after.verbs().back(), PathVerb::Line);
    EXPECT_EQ(after.points()[after.points().size() - 2], (base::Point{3, 4}));
}

TEST(DrawPixmap, OpacityOffsetsAndClipping) {
    Pixmap src(3, 2);
    src.fill(make_pixel(0, 0, 200, 200));
    Pixmap dst(4, 4);
    dst.fill(make_pixel(100, 0, 0, 255));
    draw_pixmap(dst, src, 2, 3, 1);  // only (2,3) and (3,3) are inside
    const uint32_t full = blend::over(make_pixel(0, 0, 200, 200), make_pixel(100, 0, 0, 255));
    EXPECT_EQ(dst.at(2, 3), full);
    EXPECT_EQ(dst.at(3, 3), full);
    EXPECT_EQ(dst.at(1, 3), make_pixel(100, 0, 0, 255));
    EXPECT_EQ(dst.at(2, 2), make_pixel(100, 0, 0, 255));

    Pixmap d2(4, 4);
    draw_pixmap(d2, src, -1, -1, 0.5f);
    EXPECT_EQ(d2.at(0, 0), make_pixel(0, 0, 100, 100));
    EXPECT_EQ(d2.at(2, 0), 0u);
    // Far-away offsets and bad opacities draw nothing.
    Pixmap d3(4, 4);
    draw_pixmap(d3, src, INT32_MAX, INT32_MIN, 1);
    draw_pixmap(d3, src, 0, 0, std::nanf(""));
    draw_pixmap(d3, src, 0, 0, -2);
    EXPECT_EQ(raster_test::total_alpha(d3), 0);
}

TEST(DrawPixmap, TransformedBilinear) {
    Pixmap src(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) src.at(x, y) = make_pixel(uint8_t(x * 30), uint8_t(y * 40), 7, 255);
    // An integer translation samples exactly like draw_pixmap.
    Pixmap a(12, 12), b(12, 12);
    draw_pixmap(a, src, 3, 2, 0.7f);
    draw_pixmap_transformed(b, src, Transform::translate(3, 2), 0.7f);
    EXPECT_TRUE(same_pixels(a, b));

    // Half size: each destination pixel centre falls between four source pixels.
    Pixmap flat(40, 40);
    flat.fill(make_pixel(60, 120, 180, 255));
    Pixmap half(30, 30);
    draw_pixmap_transformed(half, flat, Transform::scale_translate(0.5f, 5, 5), 0.5f);
    EXPECT_EQ(half.at(10, 10), make_pixel(30, 60, 90, 128));  // inside: the colour at 50 %
    EXPECT_EQ(half.at(4, 10), 0u);                             // outside the image
    EXPECT_EQ(half.at(25, 10), 0u);
    // Half a pixel off the grid: the edge column blends with transparency outside.
    Pixmap shifted(50, 50);
    draw_pixmap_transformed(shifted, flat, Transform::translate(2.5f, 2), 1);
    EXPECT_EQ(shifted.at(2, 10), make_pixel(30, 60, 90, 128));
    EXPECT_EQ(shifted.at(3, 10), make_pixel(60, 120, 180, 255));
    EXPECT_EQ(shifted.at(1, 10), 0u);
    // Degenerate and non-finite transforms draw nothing.
    Pixmap none(10, 10);
    draw_pixmap_transformed(none, src, Transform::scale(0), 1);
    draw_pixmap_transformed(none, src, Transform::translate(std::nanf(""), 0), 1);
    EXPECT_EQ(raster_test::total_alpha(none), 0);
}

// Views with a stride wider than their width (a sub-rectangle, a DIB row pitch) are
// drawn and copied within their own pixels only.
TEST(PixmapView, DrawingAndCopyingStayInsideSubViews) {
    Pixmap pm(20, 16);
    PixmapView sub = pm.view().sub_view({5, 4, 10, 8});
    ASSERT_EQ(sub.stride, 20);
    Path big;
    big.add_circle({5, 4}, 40);
    fill_path(sub, big, WHITE);
    Stroke s;
    s.width = 30;
    stroke_path(sub, big, s, WHITE);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 4 && y < 12;
            ASSERT_EQ(pm.at(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    Pixmap src(30, 30);
    src.fill(0x11223344u);
    Pixmap dst(20, 16);
    dst.view().sub_view({2, 3, 4, 5}).copy_from(src);
    EXPECT_EQ(raster_test::total_alpha(dst), 20 * 0x11 / 255.0);
    EXPECT_EQ(dst.at(2, 3), 0x11223344u);
    EXPECT_EQ(dst.at(5, 7), 0x11223344u);
    EXPECT_EQ(dst.at(6, 7), 0u);
    // A whole-frame copy (the streamed path) is exact.
    Pixmap a(1024, 300), b(1024, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 1024; ++x) a.at(x, y) = uint32_t(x * 2654435761u + y);
    b.view().copy_from(a);
    EXPECT_TRUE(same_pixels(a, b));
}
