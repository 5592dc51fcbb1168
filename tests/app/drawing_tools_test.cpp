// Shapes, the magnet and stamps through the running core: what a drag or click leaves in
// the document and what the canvas shows meanwhile.

#include "fixture.h"

#include "app/canvas_input.h"
#include "app/tools/magnet.h"

namespace apptest {
namespace {

using base::Point;
using model::ShapeForm;
using model::StampKind;

// Fixture for shape, magnet and stamp tests; its helpers drive the canvas through the simulated
// pointer and read results straight from the document's annotation list.
class DrawingTools : public Core {
public:
    // Selecting the tool through select_tool first gives the same state change as the Draw button;
    // setting a shape afterwards makes the Draw tool draw shapes.
    void choose_shape(ShapeForm form, model::Fill fill = model::Fill::Outline) {
        app::select_tool(app(), app::ToolMode::Draw);
        app().settings.shape = model::ShapeKind(form, fill);
    }
    // A press, one move to the midpoint, a move to the end and a release, all with the same Shift
    // state. For example, {400, 400} to {330, 380} passes through {365, 390}.
    void drag(Point from, Point to, bool shift = false) {
        sim.pointer(SurfaceId::Canvas, PointerPhase::Press, from.x, from.y, shift);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, (from.x + to.x) / 2, (from.y + to.y) / 2, shift);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, to.x, to.y, shift);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Release, to.x, to.y, shift);
    }
    // Needs at least one annotation, and the last one must hold a Shape, or std::get throws.
    const model::Shape& last_shape() { return std::get<model::Shape>(app().document.annotations.back().kind); }
    // Candle at column x with its high and low at the given y values, and open and close 5 px
    // beyond them. The high and low are the points the magnet tests expect ends to snap to.
    void put_candle(float x, float high, float low) {
        model::add(app().document, model::Candle{.x = x, .open = high + 5, .high = high, .low = low,
                                                 .close = low - 5, .body = 12, .series = 1},
                   {0, 200, 0, 255}, 0);
    }
    // at() throws when i is past the end, so a missing stamp fails the test instead of reading
    // garbage.
    uint32_t stamp_number(size_t i) { return std::get<model::Stamp>(app().document.annotations.at(i).kind).number; }
};

// The 3 px drag is enough to add a shape where a plain click adds none; width_index 2 maps to a
// width of 7.
TEST_F(DrawingTools, AClickAddsNoShapeADragAddsOneWithThePresetWidth) {
    choose_shape(ShapeForm::Arrow);
    app().settings.width_index = 2;
    sim.click(SurfaceId::Canvas, 100, 100);
    EXPECT_TRUE(app().document.annotations.empty());
    drag({100, 100}, {103, 100});
    ASSERT_EQ(app().document.annotations.size(), 1u);
    EXPECT_EQ(app().document.annotations[0].width, 7);
    EXPECT_EQ(app().document.annotations[0].color, app().settings.ink);
    EXPECT_EQ(last_shape().shape, model::ShapeKind(ShapeForm::Arrow));
}

// The drag covers -70 by -20. Shift makes both sides 70 and keeps each direction, so the end
// becomes (330, 330).
TEST_F(DrawingTools, ShiftSquaresABoxDraggedUpAndLeft) {
    choose_shape(ShapeForm::Rect, model::Fill::Translucent);
    drag({400, 400}, {330, 380}, true);
    EXPECT_EQ(last_shape().start, (Point{400, 400}));
    EXPECT_EQ(last_shape().end, (Point{330, 330}));
    EXPECT_EQ(last_shape().shape.fill, model::Fill::Translucent);
}

// Snapping moves (190, 110) to the first candle's high (200, 100) and (510, 335) to the second
// candle's low (500, 340).
TEST_F(DrawingTools, MagnetSnapsBothEndsAndShiftWinsOverIt) {
    put_candle(200, 100, 160);
    put_candle(500, 300, 340);
    choose_shape(ShapeForm::Line);
    drag({190, 110}, {510, 335});
    EXPECT_EQ(last_shape().start, (Point{190, 110}));  // the magnet is off
    sim.hotkey(9);                                      // Ctrl+Alt+M
    ASSERT_TRUE(app().settings.magnet);
    drag({190, 110}, {510, 335});
    EXPECT_EQ(last_shape().start, (Point{200, 100}));
    EXPECT_EQ(last_shape().end, (Point{500, 340}));
    // With Shift the end is locked to 45° from the (snapped) start, never snapped.
    drag({190, 110}, {490, 130}, true);
    EXPECT_EQ(last_shape().start, (Point{200, 100}));
    EXPECT_FLOAT_EQ(last_shape().end.y, 100);
    EXPECT_GT(last_shape().end.x, 480);
    // Pens, stamps and text never snap.
    const struct {
        app::ToolMode tool;
        std::optional<model::ShapeKind> shape;
        model::TradeTool trade;
        bool active;
    } cases[] = {
        {app::ToolMode::Draw, std::nullopt, model::TradeTool::Candle, false},
        {app::ToolMode::Draw, model::ShapeKind(ShapeForm::Ellipse), model::TradeTool::Candle, true},
        {app::ToolMode::Trade, std::nullopt, model::TradeTool::Candle, false},
        {app::ToolMode::Trade, std::nullopt, model::TradeTool::Fibonacci, true},
        {app::ToolMode::Stamps, model::ShapeKind(), model::TradeTool::Fibonacci, false},
        {app::ToolMode::Text, model::ShapeKind(), model::TradeTool::Fibonacci, false},
    };
    // Settings are written directly here, without select_tool, so only magnet_active and snap are
    // being tested. In these cases the magnet is on only for Draw with a shape and for Trade with
    // Fibonacci.
    for (const auto& c : cases) {
        app().settings.tool = c.tool;
        app().settings.shape = c.shape;
        app().settings.trade_tool = c.trade;
        EXPECT_EQ(app::magnet_active(app()), c.active) << int(c.tool) << " " << c.shape.has_value();
        EXPECT_EQ(app::snap(app(), {195, 110}) == (Point{200, 100}), c.active);
    }
}

TEST_F(DrawingTools, MagnetIndicatorShowsNearASnapPoint) {
    put_candle(200, 100, 160);
    choose_shape(ShapeForm::Rect);
    sim.hotkey(9);
    const uint32_t yellow = render::make_pixel(0x0A, 0xD6, 0xFF, 255);
    // (203, 104) is 3 px across and 4 px down from the high, which is 5 px away.
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 203, 104);  // 5 px from the top
    EXPECT_EQ(canvas_pixel(200, 100), yellow);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 203, 120);  // within reach of x, too far from the top
    EXPECT_NE(canvas_pixel(200, 100), yellow);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 203, 104);
    sim.hotkey(9);  // off again: no indicator
    EXPECT_NE(canvas_pixel(200, 100), yellow);
}

// The next number is one more than the largest Number stamp in the document.
TEST_F(DrawingTools, NumeratorCountsOnUndoAndClear) {
    app::select_tool(app(), app::ToolMode::Stamps);
    app().settings.stamp = StampKind::Number;
    for (float x : {100.0f, 200.0f, 300.0f}) sim.click(SurfaceId::Canvas, x, 100);
    EXPECT_EQ(stamp_number(0), 1u);
    EXPECT_EQ(stamp_number(1), 2u);
    EXPECT_EQ(stamp_number(2), 3u);
    // Undo removes the stamp numbered 3, so the next click reuses 3.
    sim.hotkey(3);
    sim.click(SurfaceId::Canvas, 300, 100);
    EXPECT_EQ(stamp_number(2), 3u);
    // Other stamps count as 0; the largest number wins, wherever it is in the list.
    app().settings.stamp = StampKind::Star;
    sim.click(SurfaceId::Canvas, 400, 100);
    EXPECT_EQ(stamp_number(3), 0u);
    // A stamp numbered 7 is added directly at index 4, so the click after it gets 8.
    model::add(app().document, model::Stamp{StampKind::Number, {500, 100}, 32, 7, {16, 16}}, app().settings.ink, 0);
    app().settings.stamp = StampKind::Number;
    sim.click(SurfaceId::Canvas, 600, 100);
    EXPECT_EQ(stamp_number(5), 8u);
    sim.hotkey(5);  // Limpar tudo
    sim.click(SurfaceId::Canvas, 100, 100);
    EXPECT_EQ(stamp_number(0), 1u);
}

TEST_F(DrawingTools, StampPreviewIsHalfOpaqueTheHeldStampWhole) {
    app::select_tool(app(), app::ToolMode::Stamps);
    app().settings.stamp = StampKind::Star;
    app().settings.ink = {255, 0, 0, 255};
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 300, 300);
    // Hovering shows the preview at about half alpha, 128 ± 2.
    EXPECT_NEAR(int(canvas_pixel(300, 300) >> 24), 128, 2);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 300, 300);
    EXPECT_EQ(canvas_pixel(300, 300) >> 24, 255u);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 400, 320);  // dragged into place
    EXPECT_EQ(canvas_pixel(400, 320) >> 24, 255u);
    // After the drag, the press point is back to the canvas ground, so the held stamp moved rather
    // than leaving a copy.
    EXPECT_EQ(canvas_pixel(300, 300) >> 24, 1u);  // the canvas' near-transparent ground
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 400, 320);
    ASSERT_EQ(app().document.annotations.size(), 1u);
    EXPECT_EQ(std::get<model::Stamp>(app().document.annotations[0].kind).center, (Point{400, 320}));
    // The pointer leaving the canvas takes the preview with it.
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 700, 300);
    EXPECT_GT(canvas_pixel(700, 300) >> 24, 100u);
    sim.leave(SurfaceId::Canvas);
    EXPECT_EQ(canvas_pixel(700, 300) >> 24, 1u);
}

// Switching tools in the middle of a gesture commits whatever was in progress, at the last point
// reached.
TEST_F(DrawingTools, ChangingToolMidDragCommitsTheShapeOrStamp) {
    choose_shape(ShapeForm::Ellipse);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 100, 100);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 200, 180);
    sim.hotkey(2);  // Ctrl+Alt+L: the laser
    ASSERT_EQ(app().document.annotations.size(), 1u);
    EXPECT_EQ(last_shape().end, (Point{200, 180}));
    app::select_tool(app(), app::ToolMode::Stamps);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 300, 300);
    // Afterwards only the ellipse is left and no gesture is open.
    sim.hotkey(3);  // undo releases the stamp first, then undoes it
    EXPECT_EQ(app().document.annotations.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::gesture::Idle>(app().tools.gesture));
}

}  // namespace
}  // namespace apptest
