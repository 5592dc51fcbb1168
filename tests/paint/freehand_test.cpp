// Capturing, committing and painting freehand strokes; vanishing ink.

#include <gtest/gtest.h>

#include <limits>

#include "app/tools/freehand.h"
#include "render/raster/pixmap.h"

namespace app {
namespace {

using base::Duration;
using base::Instant;
using base::Point;
using model::PenKind;

const base::Rgba INK{255, 45, 166, 255};

const std::vector<Point>& points_of(const Gesture& g) { return std::get<gesture::Stroke>(g).points; }

TEST(Freehand, MovesCloserThanOneScaleUnitAreDropped) {
    Gesture g;
    stroke_press(g, {10, 10}, PenKind::Pen);
    const float s = 1.5f;
    EXPECT_FALSE(stroke_move(g, {11.4f, 10}, s));
    EXPECT_TRUE(stroke_move(g, {11.5f, 10}, s));
    // Measured from the last kept point, so creeping by small steps still adds nothing new.
    EXPECT_FALSE(stroke_move(g, {12.5f, 10}, s));
    EXPECT_FALSE(stroke_move(g, {12.9f, 10}, s));
    EXPECT_TRUE(stroke_move(g, {13.0f, 10}, s));
    EXPECT_EQ(points_of(g), (std::vector<Point>{{10, 10}, {11.5f, 10}, {13, 10}}));
}

TEST(Freehand, MoveWithoutPressDoesNothing) {
    Gesture g;
    EXPECT_FALSE(stroke_move(g, {5, 5}, 1));
    EXPECT_TRUE(std::holds_alternative<gesture::Idle>(g));
    model::AnnotationDocument doc;
    FreehandState fh;
    EXPECT_FALSE(stroke_release(g, doc, fh, {INK, 1, 1}, Instant{}));
    EXPECT_TRUE(doc.annotations.empty());
}

TEST(Freehand, PressReplacesAnyOtherGesture) {
    Gesture g = gesture::Region{{0, 0}, {5, 5}};
    stroke_press(g, {3, 4}, PenKind::Dashed);
    ASSERT_TRUE(std::holds_alternative<gesture::Stroke>(g));
    EXPECT_EQ(std::get<gesture::Stroke>(g).pen, PenKind::Dashed);
    EXPECT_EQ(points_of(g), (std::vector<Point>{{3, 4}}));
}

TEST(Freehand, ReleaseCommitsKeptPensWithTheStyleInForceAtRelease) {
    struct Case {
        PenKind pen;
        uint64_t width_index;
        float scale;
        float width;
    };
    const Case cases[] = {
        {PenKind::Pen, 0, 1, 2},
        {PenKind::Dashed, 3, 2, 22},
        {PenKind::Highlighter, 1, 1.5f, 27},
        {PenKind::Highlighter, 0, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pen));
        Gesture g;
        model::AnnotationDocument doc;
        FreehandState fh;
        stroke_press(g, {1, 1}, c.pen);
        // A click without movement still becomes a stroke.
        const base::Rgba colour{1, 2, 3, 200};
        ASSERT_TRUE(stroke_release(g, doc, fh, {colour, c.width_index, c.scale}, Instant{}));
        EXPECT_TRUE(std::holds_alternative<gesture::Idle>(g));
        ASSERT_EQ(doc.annotations.size(), 1u);
        const model::Annotation& a = doc.annotations[0];
        EXPECT_EQ(a.color, colour);
        EXPECT_FLOAT_EQ(a.width, c.width);
        EXPECT_EQ(std::get<model::Stroke>(a.kind), (model::Stroke{c.pen, {{1, 1}}}));
        EXPECT_EQ(doc.undo.size(), 1u);
        EXPECT_TRUE(fh.vanishing.empty());
    }
}

TEST(Freehand, VanishingInkFadesAndExpiresOutsideTheHistory) {
    Gesture g;
    model::AnnotationDocument doc;
    FreehandState fh;
    const Instant t0{5'000'000'000};
    stroke_press(g, {1, 1}, PenKind::Vanishing);
    stroke_move(g, {20, 1}, 1);
    stroke_release(g, doc, fh, {INK, 2, 1}, t0);
    EXPECT_TRUE(doc.annotations.empty());
    EXPECT_TRUE(doc.undo.empty());
    EXPECT_EQ(doc.revision, 0u);
    ASSERT_EQ(fh.vanishing.size(), 1u);
    EXPECT_EQ(fh.vanishing[0].created, t0);
    EXPECT_FLOAT_EQ(fh.vanishing[0].width, 7);

    struct Case {
        int64_t ms;
        uint8_t alpha;
    };
    const Case fade[] = {{0, 255}, {1199, 255}, {1200, 255}, {1500, 128}, {1799, 0}, {1800, 0}, {5000, 0}};
    for (const Case& c : fade) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(vanishing_alpha(255, Duration::from_ms(c.ms)), c.alpha);
    }
    EXPECT_EQ(vanishing_alpha(100, Duration::from_ms(1500)), 50);

    EXPECT_FALSE(expire_vanishing(fh, t0 + Duration::from_ms(1799)));
    EXPECT_EQ(fh.vanishing.size(), 1u);
    EXPECT_TRUE(expire_vanishing(fh, t0 + Duration::from_ms(1800)));
    EXPECT_TRUE(fh.vanishing.empty());
}

TEST(Freehand, ExpiryKeepsYoungerStrokesInOrder) {
    FreehandState fh;
    for (int i = 0; i < 3; ++i) fh.vanishing.push_back({{{float(i), 0}}, Instant{i * 1'000'000'000LL}, INK, 4});
    EXPECT_TRUE(expire_vanishing(fh, Instant{2'000'000'000}));  // the first is 2 s old
    ASSERT_EQ(fh.vanishing.size(), 2u);
    EXPECT_EQ(fh.vanishing[0].points[0].x, 1);
    EXPECT_EQ(fh.vanishing[1].points[0].x, 2);
}

// ---- painting ----

uint8_t alpha_at(const render::Pixmap& pm, int x, int y) { return render::pixel_a(pm.at(x, y)); }

TEST(DrawStroke, OnePointIsADiscOfTheLineWidth) {
    render::Pixmap pm(40, 40);
    std::vector<Point> dot{{20, 20}};
    draw_stroke(pm.view(), dot, PenKind::Dashed, INK, 10);  // a dashed dot is a full dot
    EXPECT_EQ(pm.at(20, 20), render::premultiply(INK));
    EXPECT_EQ(alpha_at(pm, 23, 20), 255);        // inside radius 5
    EXPECT_EQ(alpha_at(pm, 26, 20), 0);          // outside it
    EXPECT_EQ(alpha_at(pm, 20, 14), 0);
    EXPECT_EQ(alpha_at(pm, 25, 25), 0);          // a disc, not a square
}

TEST(DrawStroke, NoPointsPaintNothing) {
    render::Pixmap pm(8, 8);
    draw_stroke(pm.view(), {}, PenKind::Pen, INK, 10);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(pm.at(x, y), 0u);
}

TEST(DrawStroke, HighlighterPaintsAt38PercentAlpha) {
    render::Pixmap pm(60, 40);
    std::vector<Point> line{{5, 20}, {55, 20}};
    draw_stroke(pm.view(), line, PenKind::Highlighter, INK, 12);
    EXPECT_EQ(pm.at(30, 20), render::premultiply(INK.with_alpha(97)));  // round(255 × 0.38)

    // The alpha is per stroke: a second stroke over the first darkens the crossing.
    std::vector<Point> cross{{30, 2}, {30, 38}};
    draw_stroke(pm.view(), cross, PenKind::Highlighter, INK, 12);
    EXPECT_GT(alpha_at(pm, 30, 20), 97);
    EXPECT_EQ(alpha_at(pm, 30, 5), 97);
}

TEST(DrawStroke, DashesAreTwoAndAHalfOnTwoPointTwoOffWithRoundCaps) {
    // w = 4: dashes on 10, off 8.8 along the line from x = 20; round caps add 2 at each end.
    render::Pixmap pm(80, 20);
    std::vector<Point> line{{20, 10}, {78, 10}};
    draw_stroke(pm.view(), line, PenKind::Dashed, INK, 4);
    EXPECT_EQ(alpha_at(pm, 25, 10), 255);   // first dash
    EXPECT_EQ(alpha_at(pm, 19, 10), 255);   // its round start cap reaches back to 18
    EXPECT_EQ(alpha_at(pm, 17, 10), 0);
    EXPECT_EQ(alpha_at(pm, 34, 10), 0);     // gap between 32 and 36.8
    EXPECT_EQ(alpha_at(pm, 43, 10), 255);   // second dash from 38.8
    EXPECT_EQ(alpha_at(pm, 53, 10), 0);     // gap between 50.8 and 55.6
}

TEST(DrawStroke, ThreePointsFollowTheMidpointCurveNotThePolyline) {
    // p0 (10, 100), control p1 (100, 10), ending at the midpoint (145, 55) of p1 and p2,
    // then straight to p2 (190, 100).
    render::Pixmap pm(200, 120);
    std::vector<Point> pts{{10, 100}, {100, 10}, {190, 100}};
    draw_stroke(pm.view(), pts, PenKind::Pen, INK, 4);
    EXPECT_EQ(alpha_at(pm, 88, 43), 255);   // the curve at t = 0.5: (88.75, 43.75)
    EXPECT_EQ(alpha_at(pm, 100, 12), 0);    // the polyline's corner is cut off
    EXPECT_EQ(alpha_at(pm, 167, 77), 255);  // on the straight last piece
    EXPECT_EQ(alpha_at(pm, 189, 99), 255);
}

TEST(DrawStroke, NonFiniteStrokeIsSkipped) {
    render::Pixmap pm(10, 10);
    std::vector<Point> bad{{1, 1}, {std::numeric_limits<float>::quiet_NaN(), 5}};
    draw_stroke(pm.view(), bad, PenKind::Pen, INK, 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(pm.at(x, y), 0u);
}

}  // namespace
}  // namespace app
