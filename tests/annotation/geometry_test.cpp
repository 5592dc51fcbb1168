// Boxes, hit tests and translation of every annotation kind.

#include <gtest/gtest.h>

#include "model/annotation.h"

namespace model {
namespace {

// Tests bounding boxes, hit testing, topmost picking, translation and the style helpers for every
// annotation kind, mostly through tables of named cases with traced numbers. make wraps a kind in
// an Annotation with id 1, a default colour and the given stroke width. rect builds the rectangle
// that the fill-dependent hit cases probe. The topmost tests add annotations through the document
// functions and show that picking returns list indexes and follows moves, replacements, removals,
// undo and copies.
Annotation make(AnnotationKind kind, float width = 0) { return Annotation{std::move(kind), 1, Rgba{}, width}; }

// Spans x 100 to 200 and y 100 to 160, with stroke width 2.
Annotation rect(Fill fill) { return make(Shape{ShapeKind(ShapeForm::Rect, fill), {100, 100}, {200, 160}}, 2); }

TEST(Geometry, BoxesOfEveryKind) {
    struct Case {
        const char* name;
        Annotation a;
        base::RectF box;
    };
    // The stroke's points span x 10 to 30 and y 5 to 40; widening by half its width 4 gives (8, 3,
    // 24, 39). The line's corners (10, 20) and (50, 60) widen by 1 to (9, 19, 42, 42). The stamp
    // at (100, 50) with half size (20, 10) gives (80, 40, 40, 20). The first Fibonacci is only 10
    // wide but is given width 140; the second is 300 wide. The candle is 12 wide around x 100, so
    // it covers 94 to 106, and spans 40 to 80 vertically.
    const Case cases[] = {
        {"stroke grows by half width", make(Stroke{PenKind::Pen, {{10, 20}, {30, 5}, {15, 40}}}, 4), {8, 3, 24, 39}},
        {"shape from any corner", make(Shape{ShapeKind(ShapeForm::Line), {50, 60}, {10, 20}}, 2), {9, 19, 42, 42}},
        {"text counts line feeds", make(Text{{5, 6}, "a\nb\nc", 20, 70}), {5, 6, 70, 78}},
        {"stamp is centre ± half", make(Stamp{StampKind::Buy, {100, 50}, 32, 0, {20, 10}}), {80, 40, 40, 20}},
        {"fibonacci reaches 140 right", make(Trade{TradeTool::Fibonacci, {100, 200}, {110, 50}}, 2),
         {100, 50, 140, 150}},
        {"fibonacci wider than 140", make(Trade{TradeTool::FibHalf, {400, 200}, {100, 50}}, 2), {100, 50, 300, 150}},
        // Stop at end.y = 120, target at 100 − 3 × 20 = 40.
        {"risk reward up to target", make(Trade{TradeTool::RiskReward, {50, 100}, {60, 120}}, 2), {50, 40, 140, 80}},
        {"ray spans its anchors", make(Trade{TradeTool::Ray, {30, 40}, {10, 90}}, 2), {10, 40, 20, 50}},
        {"candle", make(Candle{100, 50, 40, 80, 60, 12, 1}, 1), {94, 40, 12, 40}},
        {"flat candle at least 1 high", make(Candle{100, 50, 50, 50, 50, 12, 1}, 1), {94, 50, 12, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RectF is compared for exact equality, so every box must match to the last bit.
        EXPECT_EQ(bbox(c.a), c.box);
    }
}

TEST(Geometry, HitTests) {
    // The tolerance used for every case below. Stroked kinds add half their stroke width to it.
    const float t = 6;
    struct Case {
        const char* name;
        Annotation a;
        Point p;
        bool hit;
    };
    // A one-point stroke of width 4 hits within 6 + 2 = 8, so 7.9 away hits and 8.1 misses; 109
    // lies 9 past (100, 0). Width-2 shapes hit within 7: the arrow clamps to its end, leaving -8
    // at distance 8, a miss. The outline rect hits at 6.9 inside or outside an edge. The corner
    // (206, 166) is about 8.49 from (200, 160), a miss. The candle's box ends at 106: 111.9 hits
    // and 112.1 misses, despite its width of 10.
    const Case cases[] = {
        {"stroke without points", make(Stroke{PenKind::Pen, {}}, 4), {0, 0}, false},
        {"one-point stroke near", make(Stroke{PenKind::Pen, {{50, 50}}}, 4), {57.9f, 50}, true},
        {"one-point stroke far", make(Stroke{PenKind::Pen, {{50, 50}}}, 4), {58.1f, 50}, false},
        {"stroke second segment", make(Stroke{PenKind::Pen, {{0, 0}, {100, 0}, {100, 100}}}, 4), {107, 60}, true},
        {"stroke beyond last point", make(Stroke{PenKind::Pen, {{0, 0}, {100, 0}}}, 4), {109, 0}, false},
        {"stroke repeated point", make(Stroke{PenKind::Pen, {{20, 20}, {20, 20}}}, 2), {20, 26.5f}, true},
        {"line segment clamps", make(Shape{ShapeKind(ShapeForm::Arrow), {0, 0}, {100, 0}}, 2), {-8, 0}, false},
        {"line near middle", make(Shape{ShapeKind(ShapeForm::DoubleArrow), {0, 0}, {100, 0}}, 2), {50, 6.9f}, true},
        {"filled rect inside", rect(Fill::Solid), {150, 130}, true},
        {"translucent rect inside", rect(Fill::Translucent), {150, 130}, true},
        {"outline rect centre", rect(Fill::Outline), {150, 130}, false},
        {"outline rect inside near side", rect(Fill::Outline), {106.9f, 130}, true},
        {"outline rect outside near", rect(Fill::Outline), {150, 166.9f}, true},
        {"outline rect outside far corner", rect(Fill::Outline), {206, 166}, false},
        {"outline ellipse centre", make(Shape{ShapeKind(ShapeForm::Ellipse), {0, 0}, {200, 100}}, 2), {100, 50},
         false},
        {"outline ellipse rim", make(Shape{ShapeKind(ShapeForm::Ellipse), {0, 0}, {200, 100}}, 2), {100, 3}, true},
        {"filled ellipse centre", make(Shape{ShapeKind(ShapeForm::Ellipse, Fill::Solid), {0, 0}, {200, 100}}, 2),
         {100, 50}, true},
        {"ellipse outside corner", make(Shape{ShapeKind(ShapeForm::Ellipse, Fill::Solid), {0, 0}, {200, 100}}, 2),
         {5, 5}, false},
        // A flat ellipse still has half sizes of at least 0.5, so its outline is a thin line.
        {"flat ellipse near", make(Shape{ShapeKind(ShapeForm::Ellipse), {0, 50}, {200, 50}}, 2), {100, 53}, true},
        {"flat ellipse far", make(Shape{ShapeKind(ShapeForm::Ellipse), {0, 50}, {200, 50}}, 2), {100, 70}, false},
        {"outline diamond centre", make(Shape{ShapeKind(ShapeForm::Diamond), {0, 0}, {100, 100}}, 2), {50, 50},
         false},
        {"outline diamond edge", make(Shape{ShapeKind(ShapeForm::Diamond), {0, 0}, {100, 100}}, 2), {25, 25}, true},
        {"filled diamond inside", make(Shape{ShapeKind(ShapeForm::Diamond, Fill::Translucent), {0, 0}, {100, 100}}, 2),
         {50, 40}, true},
        {"diamond box corner", make(Shape{ShapeKind(ShapeForm::Diamond, Fill::Solid), {0, 0}, {100, 100}}, 2), {3, 3},
         false},
        // Boxed kinds use the tolerance alone, not half the stroke width.
        {"candle within tolerance", make(Candle{100, 50, 40, 80, 60, 12, 1}, 10), {111.9f, 60}, true},
        {"candle beyond tolerance", make(Candle{100, 50, 40, 80, 60, 12, 1}, 10), {112.1f, 60}, false},
        {"stamp inside", make(Stamp{StampKind::Star, {50, 50}, 32, 0, {16, 16}}), {60, 60}, true},
        {"text below its lines", make(Text{{0, 0}, "x", 20, 30}), {10, 32.1f}, false},
        {"horizontal line far left", make(Trade{TradeTool::HorizontalLine, {500, 80}, {600, 100}}, 2), {-3000, 105},
         true},
        {"horizontal line off", make(Trade{TradeTool::HorizontalLine, {500, 80}, {600, 100}}, 2), {550, 80}, false},
        {"vertical line", make(Trade{TradeTool::VerticalLine, {10, 0}, {20, 50}}, 2), {26, 9000}, true},
        {"ray beyond end", make(Trade{TradeTool::Ray, {0, 0}, {10, 10}}, 2), {500, 505}, true},
        {"ray behind start", make(Trade{TradeTool::Ray, {0, 0}, {10, 10}}, 2), {-20, -20}, false},
        {"risk reward inside", make(Trade{TradeTool::RiskReward, {50, 100}, {60, 120}}, 2), {170, 50}, true},
        {"risk reward outside", make(Trade{TradeTool::RiskReward, {50, 100}, {60, 120}}, 2), {200, 50}, false},
        // Levels: end.y + k × (start.y − end.y) with start.y = 0, end.y = 100.
        {"fibonacci 61.8 far right", make(Trade{TradeTool::Fibonacci, {0, 0}, {50, 100}}, 2), {5000, 38.2f}, true},
        {"fibonacci between levels", make(Trade{TradeTool::Fibonacci, {0, 0}, {50, 100}}, 2), {5000, 20}, false},
        {"fibonacci left of anchors", make(Trade{TradeTool::Fibonacci, {0, 0}, {50, 100}}, 2), {-8, 50}, false},
        {"fibo half has no 38.2", make(Trade{TradeTool::FibHalf, {0, 0}, {50, 100}}, 2), {300, 61.8f}, false},
        {"fibo half mid level", make(Trade{TradeTool::FibHalf, {0, 0}, {50, 100}}, 2), {300, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the Fibonacci cases, a level at fraction k lies at y = 100 - 100k, so 61.8 sits at
        // 38.2. FibHalf has a level at 50 but none at 61.8. The horizontal line lies at end.y 100:
        // 105 hits, while 80 (its start.y) misses. The vertical line at end.x 20 reaches 26. Risk
        // reward covers x 50 to 190, so 170 hits and 200 misses.
        EXPECT_EQ(hit(c.a, c.p, t), c.hit);
    }
}

TEST(Geometry, TopmostHitTakesTheLastPainted) {
    AnnotationDocument doc;
    add(doc, Shape{ShapeKind(ShapeForm::Rect, Fill::Solid), {0, 0}, {100, 100}}, Rgba{}, 2);
    add(doc, Shape{ShapeKind(ShapeForm::Rect, Fill::Solid), {50, 50}, {150, 150}}, Rgba{}, 2);
    // (75, 75) lies in both rectangles, and the later one, index 1, wins.
    EXPECT_EQ(topmost_hit(doc, {75, 75}, 6), std::optional<size_t>(1));
    EXPECT_EQ(topmost_hit(doc, {10, 10}, 6), std::optional<size_t>(0));
    EXPECT_EQ(topmost_hit(doc, {300, 300}, 6), std::nullopt);
}

// The boxes that let hit tests pass over far strokes follow every change of the document:
// a stroke moved, removed, brought back by undo or replaced is found where it is now.
TEST(Geometry, TopmostHitFollowsChangesOfTheDocument) {
    AnnotationDocument doc;
    const uint64_t a = add(doc, Stroke{PenKind::Pen, {{0, 0}, {20, 0}, {40, 0}}}, Rgba{}, 4);
    add(doc, Shape{ShapeKind(ShapeForm::Line), {0, 100}, {40, 100}}, Rgba{}, 4);
    // (30, 3) is 3 from the stroke along y 0, within 6 + 2.
    EXPECT_EQ(topmost_hit(doc, {30, 3}, 6), std::optional<size_t>(0));
    EXPECT_EQ(topmost_hit(doc, {30, 53}, 6), std::nullopt);
    // std::span wraps the single id without building a vector.
    translate_ids(doc, std::span(&a, 1), 0, 50);
    EXPECT_EQ(topmost_hit(doc, {30, 3}, 6), std::nullopt);
    EXPECT_EQ(topmost_hit(doc, {30, 53}, 6), std::optional<size_t>(0));
    // The replaced kind is found at its new place, and the old place no longer hits.
    replace_kind(doc, a, Stroke{PenKind::Pen, {{200, 200}, {210, 210}}});
    EXPECT_EQ(topmost_hit(doc, {30, 53}, 6), std::nullopt);
    EXPECT_EQ(topmost_hit(doc, {205, 205}, 6), std::optional<size_t>(0));
    remove_ids(doc, std::span(&a, 1));
    EXPECT_EQ(topmost_hit(doc, {205, 205}, 6), std::nullopt);
    // With the stroke removed, the line shifts down to index 0.
    EXPECT_EQ(topmost_hit(doc, {20, 100}, 6), std::optional<size_t>(0));  // the line, now first
    undo(doc);
    // Undo puts the stroke back at index 0, where it was removed from.
    EXPECT_EQ(topmost_hit(doc, {205, 205}, 6), std::optional<size_t>(0));
    // A copy answers for its own list.
    AnnotationDocument copy = doc;
    // Clearing the copy leaves the original's list and hits untouched.
    clear(copy);
    EXPECT_EQ(topmost_hit(copy, {205, 205}, 6), std::nullopt);
    EXPECT_EQ(topmost_hit(doc, {205, 205}, 6), std::optional<size_t>(0));
}

TEST(Geometry, TranslateMovesOnlyGeometry) {
    Annotation candle = make(Candle{100, 50, 40, 80, 60, 12, 3}, 1);
    translate(candle, 5, -10);
    // The first field moves by dx, the next four by dy, and the last two stay as they were.
    EXPECT_EQ(std::get<Candle>(candle.kind), (Candle{105, 40, 30, 70, 50, 12, 3}));

    Annotation stamp = make(Stamp{StampKind::Number, {1, 2}, 32, 7, {16, 16}});
    translate(stamp, 1, 1);
    // Only the centre moves; the other fields keep their values.
    EXPECT_EQ(std::get<Stamp>(stamp.kind), (Stamp{StampKind::Number, {2, 3}, 32, 7, {16, 16}}));

    Annotation text = make(Text{{1, 2}, "a", 20, 10});
    translate(text, -1, -2);
    EXPECT_EQ(std::get<Text>(text.kind).origin, (Point{0, 0}));

    Annotation trade = make(Trade{TradeTool::Ray, {0, 0}, {10, 10}}, 2);
    translate(trade, 3, 4);
    EXPECT_EQ(std::get<Trade>(trade.kind), (Trade{TradeTool::Ray, {3, 4}, {13, 14}}));
}

TEST(Style, PresetSizes) {
    // EXPECT_FLOAT_EQ allows a few units of rounding in the last place, so the float arithmetic in
    // these helpers need not produce the exact values.
    EXPECT_FLOAT_EQ(preset_width(0, 1), 2);
    EXPECT_FLOAT_EQ(preset_width(9, 1), 11);  // above 3 reads as 3
    EXPECT_FLOAT_EQ(highlighter_width(1, 1.5f), 27);
    EXPECT_FLOAT_EQ(highlighter_width(3, 1), 39);
    EXPECT_FLOAT_EQ(text_px(7, 2), 80);
    EXPECT_FLOAT_EQ(stamp_size(1, 1.25f), 40);
}

TEST(Style, LinesCarryNoFill) {
    // A Line ignores the fill it is given, so it equals a default Line; a Rect keeps its fill.
    EXPECT_EQ(ShapeKind(ShapeForm::Line, Fill::Solid), ShapeKind(ShapeForm::Line));
    EXPECT_EQ(ShapeKind(ShapeForm::Rect, Fill::Solid).fill, Fill::Solid);
}

}  // namespace
}  // namespace model
