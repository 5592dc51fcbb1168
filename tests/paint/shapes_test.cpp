// Shapes: the Shift locks, the commit rule, arrow geometry and the painting of every
// shape and fill; the magnet's choice of candle.

#include <gtest/gtest.h>

#include <cmath>

#include "app/tools/magnet.h"
#include "app/tools/shapes.h"
#include "render/raster/pixmap.h"

namespace app {
namespace {

using base::Point;
using model::Fill;
using model::ShapeForm;
using model::ShapeKind;

const base::Rgba RED{255, 0, 0, 255};

uint8_t alpha(uint32_t px) { return uint8_t(px >> 24); }
uint8_t red(uint32_t px) { return uint8_t(px >> 16); }

TEST(ShiftLock, BoxesBecomeSquaresOnThePointersSide) {
    struct Case {
        Point p;
        Point end;
    };
    const Point start{100, 100};
    const Case cases[] = {
        {{70, 90}, {70, 70}},     // up and left: the square lies above and left of the press
        {{130, 80}, {130, 70}},   // up and right
        {{110, 140}, {140, 140}}, // down and right, taller than wide
        {{100, 60}, {140, 60}},   // straight up: the sign of 0 is +1, so it grows rightwards
        {{100, 100}, {100, 100}}, // no movement
    };
    for (ShapeForm f : {ShapeForm::Rect, ShapeForm::Ellipse, ShapeForm::Diamond}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(f) << " to " << c.p.x << "," << c.p.y);
            EXPECT_EQ(shift_locked_end(ShapeKind(f, Fill::Solid), start, c.p), c.end);
        }
    }
}

TEST(ShiftLock, LinesTurnToTheNearest45DegreesKeepingTheirLength) {
    const Point start{50, 50};
    const float len = 40;
    struct Case {
        double degrees;
        Point end;
        bool on_axis;
    };
    const float diag = len * float(std::sqrt(0.5));
    const Case cases[] = {
        {20, {90, 50}, true},                  // exactly horizontal, not a hair off
        {30, {50 + diag, 50 + diag}, false},   // 45°
        {-30, {50 + diag, 50 - diag}, false},  // −45°
        {80, {50, 90}, true},                  // exactly vertical
        {170, {10, 50}, true},                 // leftwards
        {-100, {50, 10}, true},                // straight up
    };
    for (ShapeForm f : {ShapeForm::Line, ShapeForm::Arrow, ShapeForm::DoubleArrow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(f) << " at " << c.degrees);
            const double r = c.degrees * 3.14159265358979 / 180;
            const Point p{start.x + len * float(std::cos(r)), start.y + len * float(std::sin(r))};
            const Point end = shift_locked_end(ShapeKind(f), start, p);
            EXPECT_NEAR(end.x, c.end.x, 1e-4);
            EXPECT_NEAR(end.y, c.end.y, 1e-4);
            EXPECT_NEAR(base::distance(start, end), len, 1e-4);
            // Axis-aligned results are exact, so a horizontal line is truly horizontal.
            if (c.on_axis) {
                EXPECT_TRUE(end.x == start.x || end.y == start.y);
            }
        }
    }
    EXPECT_EQ(shift_locked_end(ShapeKind(ShapeForm::Line), start, start), start);
}

TEST(ShapeGesture, CommitsOnlyFrom3ScaleUnitsApart) {
    struct Case {
        float s;
        Point end;
        bool added;
    };
    const Case cases[] = {
        {1, {10, 10}, false},     // a click
        {1, {12.9f, 10}, false},  // just short
        {1, {13, 10}, true},      // exactly 3 × s
        {2, {15.9f, 10}, false},  // 3 × s grows with the scale
        {2, {16, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "s " << c.s << " end " << c.end.x);
        Gesture g;
        model::AnnotationDocument doc;
        shape_press(g, {10, 10}, ShapeKind(ShapeForm::Rect));
        EXPECT_TRUE(shape_move(g, c.end));
        EXPECT_TRUE(shape_release(g, doc, RED, 4, c.s));
        EXPECT_TRUE(std::holds_alternative<gesture::Idle>(g));
        ASSERT_EQ(doc.annotations.size(), c.added ? 1u : 0u);
        EXPECT_EQ(doc.undo.size(), c.added ? 1u : 0u);
        if (c.added) {
            EXPECT_EQ(doc.annotations[0].width, 4);
            EXPECT_EQ(std::get<model::Shape>(doc.annotations[0].kind), (model::Shape{ShapeKind(ShapeForm::Rect), {10, 10}, c.end}));
        }
    }
    Gesture idle;
    model::AnnotationDocument doc;
    EXPECT_FALSE(shape_move(idle, {1, 1}));
    EXPECT_FALSE(shape_release(idle, doc, RED, 4, 1));
}

TEST(ArrowGeometry, HeadsAndShaftsOfShortArrows) {
    // 10 pixels at width 4: the cap is max(14, 12) = 14, so the heads are in proportion.
    auto single = arrow_geometry(false, {0, 0}, {10, 0}, 4);
    ASSERT_TRUE(single);
    EXPECT_FLOAT_EQ(single->head, 9);
    EXPECT_EQ(single->shaft_from, (Point{0, 0}));
    EXPECT_FLOAT_EQ(single->shaft_to.x, 10 - 7.2f);
    EXPECT_EQ(single->end_head[0], (Point{10, 0}));
    EXPECT_FLOAT_EQ(single->end_head[1].x, 1);  // 9 long
    EXPECT_FLOAT_EQ(std::fabs(single->end_head[1].y - single->end_head[2].y), 9);  // 9 wide
    EXPECT_FALSE(single->double_headed);

    auto both = arrow_geometry(true, {0, 0}, {10, 0}, 4);
    ASSERT_TRUE(both);
    EXPECT_FLOAT_EQ(both->head, 4.5f);
    EXPECT_FLOAT_EQ(both->shaft_from.x, 3.6f);
    EXPECT_FLOAT_EQ(both->shaft_to.x, 6.4f);
    EXPECT_EQ(both->start_head[0], (Point{0, 0}));
    EXPECT_FLOAT_EQ(both->start_head[1].x, 4.5f);
    EXPECT_FLOAT_EQ(std::fabs(both->start_head[1].y - both->start_head[2].y), 4.5f);

    // Long arrows: the head grows with the width, never below 12 pixels.
    EXPECT_FLOAT_EQ(arrow_geometry(false, {0, 0}, {0, 300}, 2)->head, 12);
    EXPECT_FLOAT_EQ(arrow_geometry(false, {0, 0}, {0, 300}, 11)->head, 38.5f);
    EXPECT_FALSE(arrow_geometry(false, {5, 5}, {5.5f, 5.5f}, 4));
    EXPECT_FALSE(arrow_geometry(true, {5, 5}, {NAN, 5}, 4));
}

render::Pixmap painted(ShapeKind shape, Point start, Point end, base::Rgba colour, float w) {
    render::Pixmap pm(100, 80);
    draw_shape(pm.view(), shape, start, end, colour, w);
    return pm;
}

bool empty(const render::Pixmap& pm) {
    for (int y = 0; y < pm.height(); ++y)
        for (int x = 0; x < pm.width(); ++x)
            if (pm.at(x, y) != 0) return false;
    return true;
}

TEST(DrawShape, EveryFormAndFillPaintsWhereItShould) {
    // Box (20, 20)–(80, 60), stroke 4: a point near the middle, one on the top side, one
    // just outside the corner, and where the diamond's and ellipse's corners leave room.
    struct Case {
        ShapeKind shape;
        uint8_t centre_alpha;  // at (50, 40)
        bool top_edge;         // (50, 20) is inked
        bool box_corner;       // (21, 21) is inked (only the rectangle reaches it)
    };
    const Case cases[] = {
        {ShapeKind(ShapeForm::Rect, Fill::Outline), 0, true, true},
        {ShapeKind(ShapeForm::Rect, Fill::Translucent), 71, true, true},
        {ShapeKind(ShapeForm::Rect, Fill::Solid), 255, true, true},
        {ShapeKind(ShapeForm::Ellipse, Fill::Outline), 0, true, false},
        {ShapeKind(ShapeForm::Ellipse, Fill::Translucent), 71, true, false},
        {ShapeKind(ShapeForm::Ellipse, Fill::Solid), 255, true, false},
        {ShapeKind(ShapeForm::Diamond, Fill::Outline), 0, true, false},
        {ShapeKind(ShapeForm::Diamond, Fill::Translucent), 71, true, false},
        {ShapeKind(ShapeForm::Diamond, Fill::Solid), 255, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape.form) << "/" << int(c.shape.fill));
        // Dragged from the bottom-right: the box is the same whichever corner the drag began at.
        auto pm = painted(c.shape, {80, 60}, {20, 20}, RED, 4);
        EXPECT_EQ(alpha(pm.at(50, 40)), c.centre_alpha);
        EXPECT_EQ(red(pm.at(50, 40)), c.centre_alpha);  // premultiplied pure red
        EXPECT_EQ(alpha(pm.at(50, 20)), c.top_edge ? 255 : 0);
        EXPECT_EQ(alpha(pm.at(21, 21)) == 255, c.box_corner);
        EXPECT_EQ(alpha(pm.at(10, 10)), 0);
    }
}

TEST(DrawShape, TranslucentFillTakes28PercentOfTheColoursAlpha) {
    auto pm = painted(ShapeKind(ShapeForm::Rect, Fill::Translucent), {20, 20}, {80, 60}, RED.with_alpha(200), 2);
    EXPECT_EQ(alpha(pm.at(50, 40)), 56);  // round(200 × 0.28)
    EXPECT_EQ(alpha(pm.at(50, 19)), 200);  // the outline's outer half, over nothing
}

TEST(DrawShape, LinesAndArrows) {
    auto line = painted(ShapeKind(ShapeForm::Line), {10, 40}, {90, 40}, RED, 4);
    EXPECT_EQ(alpha(line.at(50, 40)), 255);
    EXPECT_EQ(alpha(line.at(50, 44)), 0);
    // Round caps reach half the width past the ends.
    EXPECT_EQ(alpha(line.at(9, 39)), 255);
    EXPECT_EQ(alpha(line.at(6, 40)), 0);

    // A long arrow at width 4: a 14-pixel head, its base 14 wide at x = 76.
    auto arrow = painted(ShapeKind(ShapeForm::Arrow), {10, 40}, {90, 40}, RED, 4);
    EXPECT_EQ(alpha(arrow.at(78, 44)), 255);  // inside the head, beyond the shaft's width
    EXPECT_EQ(alpha(arrow.at(20, 43)), 0);    // no head at the start
    EXPECT_EQ(alpha(arrow.at(20, 40)), 255);
    auto twin = painted(ShapeKind(ShapeForm::DoubleArrow), {10, 40}, {90, 40}, RED, 4);
    EXPECT_EQ(alpha(twin.at(22, 44)), 255);
    EXPECT_EQ(alpha(twin.at(78, 44)), 255);
}

TEST(DrawShape, DegenerateGeometryPaintsNothing) {
    const std::pair<ShapeKind, std::pair<Point, Point>> cases[] = {
        {ShapeKind(ShapeForm::Rect), {{20, 20}, {80, 20.5f}}},      // thinner than a pixel
        {ShapeKind(ShapeForm::Ellipse), {{20, 20}, {20.5f, 60}}},
        {ShapeKind(ShapeForm::Arrow), {{20, 20}, {20.5f, 20.5f}}},  // shorter than a pixel
        {ShapeKind(ShapeForm::DoubleArrow), {{20, 20}, {20, 20}}},
        {ShapeKind(ShapeForm::Line), {{NAN, 20}, {50, 50}}},
        {ShapeKind(ShapeForm::Diamond, Fill::Solid), {{INFINITY, 20}, {50, 50}}},
    };
    for (const auto& [shape, ends] : cases) {
        SCOPED_TRACE(int(shape.form));
        EXPECT_TRUE(empty(painted(shape, ends.first, ends.second, RED, 4)));
    }
}

TEST(Magnet, SnapsToTheNearerEndOfTheNearestCandleInReach) {
    // Body 12 at s = 1: reach is 6 + 6 = 12 pixels either side of the centre line.
    const model::Candle a{.x = 100, .open = 60, .high = 50, .low = 90, .close = 70, .body = 12, .series = 1};
    const model::Candle b{.x = 120, .open = 30, .high = 20, .low = 40, .close = 35, .body = 12, .series = 1};
    const model::Candle list[] = {a, b};
    struct Case {
        Point p;
        std::optional<Point> snapped;
    };
    const Case cases[] = {
        {{110, 60}, Point{100, 50}},  // 10 px right of a, equally far from b: the earlier wins; top nearer
        {{90, 80}, Point{100, 90}},   // 10 px left of a, nearer its bottom
        {{100, 70}, Point{100, 50}},  // halfway between high and low: the high
        {{112, 30}, Point{120, 20}},  // nearer b; its top and bottom are equally far: the high
        {{112.5f, 38}, Point{120, 40}},
        {{88, 70}, Point{100, 50}},   // exactly at the reach
        {{87.9f, 70}, std::nullopt},  // just beyond it
        {{300, 70}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(snap_point(list, c.p, 1), c.snapped);
    }
    // The reach grows with the scale.
    EXPECT_EQ(snap_point(list, {82, 70}, 2), (Point{100, 50}));
    EXPECT_EQ(snap_point({}, {82, 70}, 2), std::nullopt);
}

}  // namespace
}  // namespace app
