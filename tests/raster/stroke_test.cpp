// Strokes: outlines against exact polygons, caps, joins, the miter limit, dashes,
// hairlines, and input that must neither crash nor hang.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "oracle.h"
#include "render/raster/raster.h"

using namespace render;
using raster_test::Polygon;

namespace {

constexpr base::Rgba WHITE{255, 255, 255, 255};
constexpr float INF = std::numeric_limits<float>::infinity();

Stroke make_stroke(float width, LineCap cap, LineJoin join, float miter = 4) {
    Stroke s;
    s.width = width;
    s.cap = cap;
    s.join = join;
    s.miter_limit = miter;
    return s;
}

Path polyline(std::initializer_list<base::Point> pts, bool closed = false) {
    Path p;
    bool first = true;
    for (base::Point q : pts) {
        if (first) p.move_to(q);
        else p.line_to(q);
        first = false;
    }
    if (closed) p.close();
    return p;
}

// Worst difference between alpha and the exact area of (outer − inner) per pixel.
int worst_error(const Pixmap& pm, const Polygon& outer, const Polygon& inner = {}) {
    int worst = 0;
    for (int y = 0; y < pm.height(); ++y)
        for (int x = 0; x < pm.width(); ++x) {
            double a = raster_test::pixel_area(outer, x, y);
            if (!inner.empty()) a -= raster_test::pixel_area(inner, x, y);
            worst = std::max(worst, std::abs(int(pixel_a(pm.at(x, y))) - int(std::lround(a * 255))));
        }
    return worst;
}

Pixmap stroked(int w, int h, const Path& path, const Stroke& s, const Transform& t = Transform::identity()) {
    Pixmap pm(w, h);
    stroke_path(pm, path, s, WHITE, t);
    return pm;
}

}  // namespace

// Caps and joins whose outline is a polygon are checked pixel by pixel against it.
TEST(StrokeOutline, MatchesExactPolygons) {
    struct Case {
        const char* name;
        Path path;
        Stroke stroke;
        Polygon outer, inner;
    };
    const Case cases[] = {
        {"butt segment", polyline({{3.3f, 8.6f}, {21.7f, 8.6f}}), make_stroke(3, LineCap::Butt, LineJoin::Miter),
         {{3.3, 7.1}, {21.7, 7.1}, {21.7, 10.1}, {3.3, 10.1}}, {}},
        {"square caps", polyline({{5.5f, 6.25f}, {18.5f, 6.25f}}), make_stroke(4, LineCap::Square, LineJoin::Miter),
         {{3.5, 4.25}, {20.5, 4.25}, {20.5, 8.25}, {3.5, 8.25}}, {}},
        {"diagonal butt", polyline({{4, 4}, {20, 16}}), make_stroke(5, LineCap::Butt, LineJoin::Miter),
         {{4 - 1.5, 4 + 2}, {4 + 1.5, 4 - 2}, {20 + 1.5, 16 - 2}, {20 - 1.5, 16 + 2}}, {}},
        {"miter corner", polyline({{5, 5}, {25, 5}, {25, 25}}), make_stroke(4, LineCap::Butt, LineJoin::Miter),
         {{5, 3}, {27, 3}, {27, 25}, {23, 25}, {23, 7}, {5, 7}}, {}},
        {"bevel corner", polyline({{5, 5}, {25, 5}, {25, 25}}), make_stroke(4, LineCap::Butt, LineJoin::Bevel),
         {{5, 3}, {25, 3}, {27, 5}, {27, 25}, {23, 25}, {23, 7}, {5, 7}}, {}},
        {"miter above the limit bevels", polyline({{5, 5}, {25, 5}, {25, 25}}),
         make_stroke(4, LineCap::Butt, LineJoin::Miter, 1.41f),
         {{5, 3}, {25, 3}, {27, 5}, {27, 25}, {23, 25}, {23, 7}, {5, 7}}, {}},
        {"closed rectangle ring", polyline({{4.5f, 4.5f}, {24.5f, 4.5f}, {24.5f, 18.5f}, {4.5f, 18.5f}}, true),
         make_stroke(3, LineCap::Butt, LineJoin::Miter),
         {{3, 3}, {26, 3}, {26, 20}, {3, 20}}, {{6, 6}, {23, 6}, {23, 17}, {6, 17}}},
        {"closed anticlockwise ring", polyline({{4.5f, 4.5f}, {4.5f, 18.5f}, {24.5f, 18.5f}, {24.5f, 4.5f}}, true),
         make_stroke(3, LineCap::Butt, LineJoin::Miter),
         {{3, 3}, {26, 3}, {26, 20}, {3, 20}}, {{6, 6}, {23, 6}, {23, 17}, {6, 17}}},
        {"sub-pixel hairline", polyline({{2, 10.5f}, {18, 10.5f}}), make_stroke(0.5f, LineCap::Butt, LineJoin::Miter),
         {{2, 10.25}, {18, 10.25}, {18, 10.75}, {2, 10.75}}, {}},
    };
    for (const Case& c : cases) {
        Pixmap pm = stroked(32, 32, c.path, c.stroke);
        EXPECT_LE(worst_error(pm, c.outer, c.inner), 1) << c.name;
    }
}

TEST(StrokeOutline, MiterLimitIsTheRatioRule) {
    // A right angle has miter ratio √2: limit 1.42 keeps the miter, 1.41 bevels, and
    // the difference is the corner triangle of (w/2)² / 2.
    Path corner = polyline({{5, 5}, {25, 5}, {25, 25}});
    double keep = raster_test::total_alpha(stroked(32, 32, corner, make_stroke(4, LineCap::Butt, LineJoin::Miter, 1.42f)));
    double cut = raster_test::total_alpha(stroked(32, 32, corner, make_stroke(4, LineCap::Butt, LineJoin::Miter, 1.41f)));
    EXPECT_NEAR(keep - cut, 2.0, 0.05);
    // A limit below one always bevels.
    double low = raster_test::total_alpha(stroked(32, 32, corner, make_stroke(4, LineCap::Butt, LineJoin::Miter, 0.5f)));
    EXPECT_NEAR(low, cut, 0.01);
}

TEST(StrokeOutline, RoundCapsAndJoinsAddTheirArea) {
    // A segment of length 20 and width 6 with round caps: 20·6 + π·3².
    Path seg = polyline({{6.3f, 10.4f}, {26.3f, 10.4f}});
    double round = raster_test::total_alpha(stroked(40, 24, seg, make_stroke(6, LineCap::Round, LineJoin::Round)));
    EXPECT_NEAR(round, 120 + M_PI * 9, 0.3);
    // A right-angle round join adds a quarter disc over the bevel's corner triangle... and
    // the area of the whole L is 20·4 + 16·4 ... + π·2²/4 at the outer corner.
    Path corner = polyline({{5, 5}, {25, 5}, {25, 25}});
    double r = raster_test::total_alpha(stroked(32, 32, corner, make_stroke(4, LineCap::Butt, LineJoin::Round)));
    double miter = raster_test::total_alpha(stroked(32, 32, corner, make_stroke(4, LineCap::Butt, LineJoin::Miter)));
    EXPECT_NEAR(miter - r, 4 - M_PI, 0.15);
}

// Reversals, curls and zero-length segments: the body stays covered, nothing sticks out.
TEST(StrokeOutline, CuspsAndZeroLengthSegments) {
    // A 180° turn with a miter join: a cusp's miter would be endless, so it bevels
    // there: no spike, no hole.
    Path back = polyline({{5, 10}, {25, 10}, {10, 10}});
    Pixmap pm = stroked(40, 20, back, make_stroke(4, LineCap::Butt, LineJoin::Miter));
    EXPECT_EQ(pixel_a(pm.at(24, 10)), 255);
    EXPECT_EQ(pixel_a(pm.at(28, 10)), 0);  // a miter at a cusp would reach far out
    double area = raster_test::total_alpha(pm);
    EXPECT_NEAR(area, 20 * 4, 0.2);  // bevel at the cusp: nothing beyond x = 25
    // Repeated points change nothing.
    Path dup = polyline({{5, 5}, {5, 5}, {15, 5}, {15, 5}, {15, 5}, {15, 15}});
    Path clean = polyline({{5, 5}, {15, 5}, {15, 15}});
    Pixmap a = stroked(24, 24, dup, make_stroke(3, LineCap::Round, LineJoin::Round));
    Pixmap b = stroked(24, 24, clean, make_stroke(3, LineCap::Round, LineJoin::Round));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
    // A tight curl much narrower than the stroke: the disc it sweeps is solid.
    Path curl;
    curl.move_to(20, 20);
    curl.cubic_to({30, 10}, {10, 10}, {20, 20.5f});
    Pixmap c = stroked(40, 40, curl, make_stroke(16, LineCap::Round, LineJoin::Round));
    for (int y = 14; y < 24; ++y)
        for (int x = 16; x < 24; ++x) ASSERT_EQ(pixel_a(c.at(x, y)), 255) << x << "," << y;
}

TEST(StrokeOutline, ZeroLengthContoursDrawDotsByCap) {
    Path dot = polyline({{10.5f, 10.5f}, {10.5f, 10.5f}});
    EXPECT_NEAR(raster_test::total_alpha(stroked(21, 21, dot, make_stroke(8, LineCap::Round, LineJoin::Round))),
                M_PI * 16, 0.3);
    EXPECT_NEAR(raster_test::total_alpha(stroked(21, 21, dot, make_stroke(8, LineCap::Square, LineJoin::Round))), 64,
                0.1);
    EXPECT_EQ(raster_test::total_alpha(stroked(21, 21, dot, make_stroke(8, LineCap::Butt, LineJoin::Round))), 0);
    // A lone move draws nothing.
    Path lone;
    lone.move_to(10, 10);
    EXPECT_EQ(raster_test::total_alpha(stroked(21, 21, lone, make_stroke(8, LineCap::Round, LineJoin::Round))), 0);
}

TEST(StrokeOutline, WidthScalesWithTheTransform) {
    // Icons are drawn on a 24-unit grid: width 2 at scale 1.5 is 3 pixels.
    Path seg = polyline({{2, 4}, {12, 4}});
    Pixmap pm = stroked(24, 12, seg, make_stroke(2, LineCap::Butt, LineJoin::Miter),
                        Transform::scale_translate(1.5f, 0.5f, 0.25f));
    EXPECT_LE(worst_error(pm, {{3.5, 4.75}, {18.5, 4.75}, {18.5, 7.75}, {3.5, 7.75}}), 1);
}

TEST(StrokeDash, IntervalsPhaseAndRestart) {
    Stroke s = make_stroke(2, LineCap::Butt, LineJoin::Miter);
    s.dashes = {10, 10};
    Path line = polyline({{0, 5}, {100, 5}});
    Pixmap pm = stroked(110, 10, line, s);
    EXPECT_NEAR(raster_test::total_alpha(pm), 100, 0.1);
    EXPECT_EQ(pixel_a(pm.at(5, 5)), 255);
    EXPECT_EQ(pixel_a(pm.at(15, 5)), 0);
    EXPECT_EQ(pixel_a(pm.at(25, 5)), 255);
    // The phase shifts the pattern along the path.
    s.dash_phase = 5;
    Pixmap ph = stroked(110, 10, line, s);
    EXPECT_EQ(pixel_a(ph.at(2, 5)), 255);
    EXPECT_EQ(pixel_a(ph.at(7, 5)), 0);
    EXPECT_EQ(pixel_a(ph.at(17, 5)), 255);
    // Each contour starts the pattern again.
    s.dash_phase = 0;
    Path two = polyline({{0, 2}, {15, 2}});
    two.move_to(0, 7);
    two.line_to(15, 7);
    Pixmap t = stroked(20, 10, two, s);
    EXPECT_EQ(pixel_a(t.at(3, 7)), 255);
    EXPECT_EQ(pixel_a(t.at(3, 2)), 255);
    EXPECT_EQ(pixel_a(t.at(12, 7)), 0);
    // An odd count repeats: {6} is 6 on, 6 off.
    s.dashes = {6};
    Pixmap odd = stroked(110, 10, line, s);
    EXPECT_EQ(pixel_a(odd.at(3, 5)), 255);
    EXPECT_EQ(pixel_a(odd.at(9, 5)), 0);
}

TEST(StrokeDash, DashesFollowCornersAndJoinAcrossTheStart) {
    // A square of perimeter 80 with {30, 10} and phase 5: dashes 0–25, 35–65 and 75–80,
    // which runs on into the first across the start, whose corner then gets its miter.
    Stroke s = make_stroke(4, LineCap::Butt, LineJoin::Miter);
    s.dashes = {30, 10};
    s.dash_phase = 5;
    Path sq = polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true);
    Pixmap pm = stroked(40, 40, sq, s);
    EXPECT_EQ(pixel_a(pm.at(8, 8)), 255);    // the start corner's miter
    EXPECT_EQ(pixel_a(pm.at(31, 31)), 255);  // a corner inside a dash
    EXPECT_EQ(pixel_a(pm.at(29, 20)), 0);    // the gap 25–35
    EXPECT_EQ(pixel_a(pm.at(10, 20)), 0);    // the gap 65–75
    // 60 of 80 on at width 4 (at a corner the outer miter adds what the inner side loses).
    EXPECT_NEAR(raster_test::total_alpha(pm), 60 * 4, 0.3);
}

TEST(StrokeDash, ZeroLengthDashesAreDotsAlongTheTangent) {
    Stroke s = make_stroke(4, LineCap::Round, LineJoin::Round);
    s.dashes = {0, 10};
    // The line is exactly four periods long: the last dot sits on its end, as the first
    // sits on its start.
    Path line = polyline({{5, 5}, {45, 5}});
    Pixmap pm = stroked(60, 10, line, s);
    EXPECT_NEAR(raster_test::total_alpha(pm), 5 * M_PI * 4, 1.0);  // dots at 5, 15, 25, 35, 45
    EXPECT_GT(pixel_a(pm.at(46, 5)), 128);
    // Square caps turn with the line: a diagonal's dots are rotated squares.
    s.cap = LineCap::Square;
    Path diag = polyline({{5, 5}, {35, 35}});
    Pixmap d = stroked(40, 40, diag, s);
    EXPECT_NEAR(raster_test::total_alpha(d), 16 * (1 + std::floor(30 * std::sqrt(2.0) / 10)), 0.5);
    EXPECT_LT(pixel_a(d.at(3, 3)), 128);  // an upright square would cover (3, 3)
}

TEST(StrokeDash, InvalidOrAbsurdPatternsStrokeSolid) {
    Path line = polyline({{0, 5}, {1000, 5}});
    const Stroke plain = make_stroke(2, LineCap::Butt, LineJoin::Miter);
    const double solid = raster_test::total_alpha(stroked(1000, 10, line, plain));
    const std::vector<std::vector<float>> patterns = {
        {-1, 5}, {0, 0}, {std::nanf(""), 2}, {INF, 1}, {0.001f, 0.001f}, {1e-30f, 1e-30f}, {3, -0.0f, -2},
    };
    for (const auto& p : patterns) {
        Stroke s = plain;
        s.dashes = p;
        EXPECT_NEAR(raster_test::total_alpha(stroked(1000, 10, line, s)), solid, 1e-6) << p[0];
    }
    // A pattern that is merely short still dashes, with a bounded count.
    Stroke s = plain;
    s.dashes = {0.5f, 0.5f};
    EXPECT_NEAR(raster_test::total_alpha(stroked(1000, 10, line, s)), solid / 2, 5);
    s.dashes = {1, 1};
    s.dash_phase = std::nanf("");
    EXPECT_NEAR(raster_test::total_alpha(stroked(1000, 10, line, s)), solid / 2, 2);
}

// Nothing here may crash, hang or write outside the pixmap (the sanitizer build checks
// the last); where nothing can be drawn, nothing is.
TEST(Robustness, BadInputDrawsNothingOrStaysInBounds) {
    const float big = 1e30f, nan = std::nanf("");
    struct Case {
        const char* name;
        Path path;
        bool draws;
    };
    Path curve_far;
    curve_far.move_to(-big, -big);
    curve_far.cubic_to({big, -big}, {-big, big}, {big, big});
    Path across;
    across.move_to(-big, 5);
    across.line_to(big, 5);
    Path pow24;
    pow24.move_to(-16777216.0f, 5);
    pow24.line_to(16777216.0f, 6);
    pow24.line_to(5, 16777216.0f);
    pow24.close();
    Path degenerate_curve;
    degenerate_curve.move_to(5, 5);
    degenerate_curve.cubic_to({5, 5}, {5, 5}, {5, 5});
    Path e7;
    e7.add_circle({1e7f, -1e7f}, 1.5e7f);
    const Case cases[] = {
        {"empty", Path(), false},
        {"nan", polyline({{1, 1}, {nan, 5}, {8, 8}}), false},
        {"inf", polyline({{1, 1}, {INF, 5}, {8, 8}}), false},
        {"-inf", polyline({{1, 1}, {-INF, -INF}, {8, 8}}), false},
        {"far curve", curve_far, true},
        {"across at 1e30", across, true},
        {"2^24", pow24, true},
        {"degenerate curve", degenerate_curve, true},
        {"circle of 1e7", e7, true},
    };
    for (const Case& c : cases) {
        for (int size : {1, 16}) {
            Pixmap fill_pm(size, size), stroke_pm(size, size);
            fill_path(fill_pm, c.path, WHITE);
            fill_path(fill_pm, c.path, WHITE, FillRule::EvenOdd);
            stroke_path(stroke_pm, c.path, make_stroke(3, LineCap::Round, LineJoin::Miter), WHITE);
            Stroke dashed = make_stroke(2, LineCap::Square, LineJoin::Round);
            dashed.dashes = {2, 3};
            stroke_path(stroke_pm, c.path, dashed, WHITE);
            if (!c.draws) {
                EXPECT_EQ(raster_test::total_alpha(fill_pm), 0) << c.name;
                EXPECT_EQ(raster_test::total_alpha(stroke_pm), 0) << c.name;
            }
        }
    }
    // The line across at 1e30 covers exactly its rows.
    Pixmap row(16, 16);
    stroke_path(row, across, make_stroke(2, LineCap::Butt, LineJoin::Miter), WHITE);
    EXPECT_NEAR(raster_test::total_alpha(row), 32, 0.01);
    // Zero, negative, NaN and infinite widths draw nothing; huge widths cover all.
    Path seg = polyline({{2, 2}, {10, 10}});
    for (float w : {0.0f, -3.0f, nan, INF}) {
        Pixmap pm(16, 16);
        stroke_path(pm, seg, make_stroke(w, LineCap::Round, LineJoin::Round), WHITE);
        EXPECT_EQ(raster_test::total_alpha(pm), 0) << w;
    }
    Pixmap huge(16, 16);
    stroke_path(huge, seg, make_stroke(1e6f, LineCap::Round, LineJoin::Round), WHITE);
    EXPECT_EQ(raster_test::total_alpha(huge), 256);
    // At 1e30 the outline's offsets swamp the path's own coordinates in double precision;
    // whatever it covers, it must come back.
    stroke_path(huge, seg, make_stroke(1e30f, LineCap::Round, LineJoin::Round), WHITE);
    // Non-finite transforms, transparent colours and empty targets.
    Pixmap pm(8, 8);
    Path box;
    box.add_rect({1, 1, 5, 5});
    fill_path(pm, box, WHITE, FillRule::NonZero, Transform::translate(nan, 0));
    fill_path(pm, box, base::rgb(255, 255, 255, 0));
    stroke_path(pm, box, make_stroke(2, LineCap::Round, LineJoin::Round), WHITE, Transform::scale(0));
    fill_path(PixmapView{}, box, WHITE);
    EXPECT_EQ(raster_test::total_alpha(pm), 0);
    // A 1×1 pixmap inside a disc is covered.
    Pixmap one(1, 1);
    Path disc;
    disc.add_circle({0.5f, 0.5f}, 3);
    fill_path(one, disc, WHITE);
    EXPECT_EQ(one.at(0, 0), 0xFFFFFFFFu);
}

// Where a stroke lies over itself, pixels half covered twice and half not at all must
// come out half covered, not fully (summed area alone would count the overlap twice).
TEST(StrokeOutline, SelfOverlapIsNotCountedTwice) {
    auto rect_area = [](double x0, double y0, double x1, double y1, int px, int py) {
        double w = std::max(0.0, std::min(x1, px + 1.0) - std::max(x0, double(px)));
        double h = std::max(0.0, std::min(y1, py + 1.0) - std::max(y0, double(py)));
        return w * h;
    };
    // A plus sign: two butt-capped strokes crossing in one path, corners off the grid.
    Path plus = polyline({{2, 10.4f}, {20, 10.4f}});
    plus.move_to(10.3f, 2);
    plus.line_to(10.3f, 20);
    Pixmap pm = stroked(22, 22, plus, make_stroke(3, LineCap::Butt, LineJoin::Miter));
    int worst = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            double a = rect_area(2, 8.9, 20, 11.9, x, y), b = rect_area(8.8, 2, 11.8, 20, x, y);
            double both = rect_area(8.8, 8.9, 11.8, 11.9, x, y);
            int expected = int(std::lround((a + b - both) * 255));
            worst = std::max(worst, std::abs(int(pixel_a(pm.at(x, y))) - expected));
        }
    // Rows with overlap are sampled at 16 heights: within 1/32 of a pixel.
    EXPECT_LE(worst, 9);
    // A stroke that doubles back 0.3 px lower: its top row is covered 0.7 by one pass only.
    Path back = polyline({{2, 10.3f}, {30, 10.3f}, {2, 10.6f}});
    Pixmap b = stroked(34, 16, back, make_stroke(4, LineCap::Butt, LineJoin::Bevel));
    for (int x = 6; x < 24; ++x) {
        EXPECT_NEAR(pixel_a(b.at(x, 8)), 0.7 * 255, 9) << x;
        EXPECT_EQ(pixel_a(b.at(x, 10)), 255) << x;
    }
}

// Random paths mixing ordinary and extreme values (NaN, ±inf, 1e±30, ±2^24), every verb,
// cap, join and odd dash patterns: nothing may crash or write outside (the sanitizer
// build checks that), and every pixel stays valid premultiplied colour.
TEST(Robustness, RandomExtremePathsKeepPixelsValid) {
    std::mt19937 rng(1234);
    const float specials[] = {std::nanf(""), INF, -INF, 1e30f, -1e30f, 1e-30f, 16777216.0f, -16777216.0f, 0.0f, 1e7f};
    auto coord = [&](float extent) {
        if (rng() % 12 == 0) return specials[rng() % std::size(specials)];
        return std::uniform_real_distribution<float>(-extent * 0.5f, extent * 1.5f)(rng);
    };
    for (int iter = 0; iter < 300; ++iter) {
        const int w = iter % 3 == 0 ? 1 : iter % 3 == 1 ? 7 : 64, h = iter % 3 == 0 ? 1 : iter % 3 == 1 ? 5 : 48;
        Path p;
        const int verbs = 1 + int(rng() % 12);
        for (int v = 0; v < verbs; ++v) {
            base::Point a{coord(float(w)), coord(float(h))}, b{coord(float(w)), coord(float(h))}, c{coord(float(w)), coord(float(h))};
            switch (rng() % 6) {
                case 0: p.move_to(a); break;
                case 1:
                case 2: p.line_to(a); break;
                case 3: p.quad_to(a, b); break;
                case 4: p.cubic_to(a, b, c); break;
                case 5: p.close(); break;
            }
        }
        Stroke s;
        s.width = rng() % 10 == 0 ? specials[rng() % std::size(specials)] : std::uniform_real_distribution<float>(0, 12)(rng);
        s.cap = LineCap(rng() % 3);
        s.join = LineJoin(rng() % 3);
        s.miter_limit = std::uniform_real_distribution<float>(0, 12)(rng);
        if (rng() % 2) {
            const int n = int(rng() % 5);
            for (int i = 0; i < n; ++i)
                s.dashes.push_back(rng() % 6 == 0 ? specials[rng() % std::size(specials)]
                                                  : std::uniform_real_distribution<float>(0, 6)(rng));
            s.dash_phase = std::uniform_real_distribution<float>(-20, 20)(rng);
        }
        const base::Rgba colour{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        Pixmap pm(w, h);
        fill_path(pm, p, colour, rng() % 2 ? FillRule::NonZero : FillRule::EvenOdd);
        stroke_path(pm, p, s, colour, rng() % 4 ? Transform::identity() : Transform{0.5f, 0.3f, -0.2f, 2, 3, -1});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t px = pm.at(x, y);
                ASSERT_LE(pixel_r(px), pixel_a(px)) << iter;
                ASSERT_LE(pixel_g(px), pixel_a(px)) << iter;
                ASSERT_LE(pixel_b(px), pixel_a(px)) << iter;
            }
    }
}
