// The instruments, the candle tool, Select, the Eraser, the laser and Delete, driven through
// the headless program as a user would: hotkeys, toolbar buttons and canvas drags.

#include <gtest/gtest.h>

#include "app/frame.h"
#include "app/hotkeys.h"
#include "app/panels/items.h"
#include "app/panels/panels.h"
#include "app/tools/candle.h"
#include "app/tools/select.h"
#include "fixture.h"

namespace apptest {
namespace {

using model::Candle;
using model::TradeTool;

class Tools : public Core {
public:
    void candle_tool() { sim.hotkey(8); }  // Ctrl+Alt+C
    void trade_tool(TradeTool tool) {
        app::select_tool(app(), model::ToolMode::Trade);
        app().settings.trade_tool = tool;
    }
    const model::AnnotationDocument& doc() { return app().document; }
    size_t count() { return doc().annotations.size(); }
    const model::Annotation& at(size_t i) { return doc().annotations.at(i); }
    const Candle& candle(size_t i) { return std::get<Candle>(at(i).kind); }
    const model::Trade& trade(size_t i) { return std::get<model::Trade>(at(i).kind); }
    float body() { return 16 * app().scale; }  // the default candle width
};

// ---- candles ----

TEST_F(Tools, FirstCandleOpensAtTheClickAndTheDragSetsCloseAndWick) {
    candle_tool();
    drag({500, 500}, {{500, 470}, {503, 460}});  // 40 up, x ignored
    drag({900, 100}, {{900, 40}, {900, 80}});   // second candle: 60 up, back to 20 up
    ASSERT_EQ(count(), 2u);
    const Candle& a = candle(0);
    EXPECT_EQ(a.series, 1u);
    EXPECT_FLOAT_EQ(a.x, 500);
    EXPECT_FLOAT_EQ(a.open, 500);
    EXPECT_FLOAT_EQ(a.close, 460);
    EXPECT_FLOAT_EQ(a.high, 460);  // no wick beyond the body
    EXPECT_FLOAT_EQ(a.low, 500);
    // The second click, anywhere, continues right of the first at its close.
    const Candle& b = candle(1);
    EXPECT_EQ(b.series, 1u);
    EXPECT_FLOAT_EQ(b.x, 500 + body() + 0.35f * body());
    EXPECT_FLOAT_EQ(b.open, 460);
    EXPECT_FLOAT_EQ(b.close, 440);  // 20 above its open
    EXPECT_FLOAT_EQ(b.high, 400);   // the wick reaches 60 above
    EXPECT_FLOAT_EQ(b.low, 460);
}

TEST_F(Tools, AClickWithoutMovementCommitsAFlatCandle) {
    candle_tool();
    sim.click(SurfaceId::Canvas, 300, 300);
    ASSERT_EQ(count(), 1u);
    const Candle& c = candle(0);
    EXPECT_TRUE(c.open == 300 && c.high == 300 && c.low == 300 && c.close == 300);
}

TEST_F(Tools, ShiftClickAndNewBlockStartBlocksThatPlainClicksContinue) {
    candle_tool();
    sim.click(SurfaceId::Canvas, 100, 300);
    drag({700, 600}, {{700, 590}}, /*shift=*/true);
    sim.click(SurfaceId::Canvas, 100, 100);
    ASSERT_EQ(count(), 3u);
    EXPECT_EQ(candle(1).series, 2u);
    EXPECT_FLOAT_EQ(candle(1).x, 700);
    EXPECT_FLOAT_EQ(candle(1).open, 600);
    EXPECT_EQ(candle(2).series, 2u);
    EXPECT_FLOAT_EQ(candle(2).open, 590);

    app::open_flyout(app(), ui::FlyoutKind::Trade);
    app::run_item(app(), ui::FlyoutItem::block_mode(ui::BLOCK_NEW));
    sim.click(SurfaceId::Canvas, 1200, 500);
    EXPECT_EQ(candle(3).series, 3u);
    EXPECT_FLOAT_EQ(candle(3).x, 1200);
    sim.click(SurfaceId::Canvas, 10, 10);
    EXPECT_EQ(candle(4).series, 3u);  // the committed candle's block goes on
}

TEST_F(Tools, CtrlClickContinuesTheClickedBlockAndNothingElse) {
    candle_tool();
    sim.click(SurfaceId::Canvas, 100, 300);
    drag({700, 600}, {}, true);  // block 2
    canvas(PointerPhase::Press, 1500, 900, false, true);  // no candle there
    canvas(PointerPhase::Release, 1500, 900, false, true);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(bubble_text(), "");
    canvas(PointerPhase::Press, 100 + 0.5f * body() + 5, 300, false, true);  // within 6 px of block 1
    canvas(PointerPhase::Release, 100, 300, false, true);
    EXPECT_EQ(count(), 2u);  // no candle is drawn
    EXPECT_EQ(bubble_text(), "Continuando este bloco de candles");
    sim.click(SurfaceId::Canvas, 1000, 1000);
    EXPECT_EQ(candle(2).series, 1u);
    EXPECT_FLOAT_EQ(candle(2).open, 300);
}

TEST_F(Tools, GapHotkeyOpensTheNextCandleAtTheClickOnceWithItsToasts) {
    candle_tool();
    sim.click(SurfaceId::Canvas, 400, 400);
    sim.hotkey(12);  // Ctrl+Alt+G
    EXPECT_TRUE(app().settings.gap_armed);
    EXPECT_EQ(bubble_text(), "Gap armado: o próximo candle abre onde você clicar");
    sim.click(SurfaceId::Canvas, 50, 450);
    EXPECT_FLOAT_EQ(candle(1).open, 450);
    EXPECT_FLOAT_EQ(candle(1).x, 400 + 1.35f * body());
    EXPECT_FALSE(app().settings.gap_armed);
    sim.click(SurfaceId::Canvas, 50, 700);
    EXPECT_FLOAT_EQ(candle(2).open, 450);
    sim.hotkey(12);
    sim.hotkey(12);
    EXPECT_EQ(bubble_text(), "Gap desarmado");
    // From another tool the hotkey first chooses the candle tool.
    app::select_tool(app(), model::ToolMode::Draw);
    sim.hotkey(12);
    EXPECT_TRUE(app::candle_tool_active(app()));
    EXPECT_TRUE(app().settings.gap_armed);
}

TEST(CandleNumbers, EachBlockIsNumberedLeftToRightWhateverTheListOrder) {
    auto c = [](float x, uint32_t series) {
        return model::Annotation{Candle{x, 0, 0, 0, 0, 10, series}, 0, {}, 1};
    };
    std::vector<model::Annotation> list{c(300, 2), c(100, 1), c(50, 2), model::Annotation{model::Text{}, 0, {}, 0},
                                        c(20, 1), c(200, 1)};
    EXPECT_EQ(app::candle_numbers(list), (std::vector<uint32_t>{2, 2, 1, 0, 1, 3}));
}

// ---- Select ----

TEST_F(Tools, DraggingOneCandleMovesItsBlockAsOneStepAndAClickMovesNothing) {
    candle_tool();
    sim.click(SurfaceId::Canvas, 100, 300);
    sim.click(SurfaceId::Canvas, 100, 300);
    sim.click(SurfaceId::Canvas, 900, 300);  // a flat block... kept apart:
    drag({1500, 800}, {{1500, 760}}, true);  // block 2 elsewhere
    app::select_tool(app(), model::ToolMode::Select);
    size_t steps = doc().undo.size();
    sim.click(SurfaceId::Canvas, 100, 300);
    EXPECT_EQ(doc().undo.size(), steps);  // a click without movement leaves no step
    drag({100, 300}, {{130, 320}, {150, 350}});
    EXPECT_EQ(doc().undo.size(), steps + 1);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(candle(i).open, 350) << i;
    EXPECT_FLOAT_EQ(candle(0).x, 150);
    EXPECT_FLOAT_EQ(candle(3).x, 1500);  // the other block stays
    app::undo(app());
    EXPECT_FLOAT_EQ(candle(0).x, 100);
    EXPECT_FLOAT_EQ(candle(2).open, 300);
}

TEST_F(Tools, TextResizeByItsRightHandleScalesTheFontAroundTheLeftEdgeAndCentre) {
    app::select_tool(app(), model::ToolMode::Select);
    model::add(app().document, model::Text{{100, 100}, "Abc", 20, 100}, {255, 255, 255, 255}, 0);
    canvas(PointerPhase::Move, 150, 110);  // hover selects it
    ASSERT_EQ(app().tools.selected_text, at(0).id);
    EXPECT_EQ(app::cursor_for(app(), SurfaceId::Canvas), platform::CursorKind::SizeAll);
    canvas(PointerPhase::Move, 200, 113);  // the right-centre handle (box height 26)
    EXPECT_EQ(app::cursor_for(app(), SurfaceId::Canvas), platform::CursorKind::Hand);
    drag({200, 113}, {{250, 113}});
    const auto& t = std::get<model::Text>(at(0).kind);
    EXPECT_FLOAT_EQ(t.px, 30);
    EXPECT_FLOAT_EQ(t.origin.x, 100);
    EXPECT_FLOAT_EQ(t.origin.y + 1.3f * t.px / 2, 113);
    EXPECT_TRUE(std::holds_alternative<model::edit::ChangedMany>(doc().undo.back()));

    // Shrinking stops at a font of 8 px.
    base::RectF box = model::bbox(at(0));
    drag({box.right(), box.y + box.height / 2}, {{102, box.y + box.height / 2}});
    EXPECT_FLOAT_EQ(std::get<model::Text>(at(0).kind).px, 8);
}

TEST_F(Tools, BlockBoxCornerDragDoublesSpacingAndBodies) {
    candle_tool();
    drag({100, 300}, {{100, 250}});
    drag({0, 0}, {{0, 30}});
    app::select_tool(app(), model::ToolMode::Select);
    canvas(PointerPhase::Move, 100, 280);  // hovering a candle selects its block
    ASSERT_EQ(app().tools.selected_block, 1u);
    ASSERT_TRUE(app().flyout.has_value());
    EXPECT_EQ(app().flyout->kind, ui::FlyoutKind::CandleBlock);
    base::RectF box = *app::selected_block_box(app());
    float spacing = candle(1).x - candle(0).x;
    size_t steps = doc().undo.size();
    drag({box.right(), box.bottom()}, {{box.x + 2 * box.width, box.bottom()}});
    EXPECT_FLOAT_EQ(candle(0).body, 2 * body());
    EXPECT_NEAR(candle(1).x - candle(0).x, 2 * spacing, 1e-3);
    EXPECT_EQ(doc().undo.size(), steps + 1);
    // Far from the block the selection and its panel go.
    canvas(PointerPhase::Move, 1800, 1000);
    EXPECT_FALSE(app().tools.selected_block.has_value());
    EXPECT_FALSE(app().flyout.has_value());
}

// ---- Eraser and Delete ----

TEST_F(Tools, EraserRemovesEverythingUnderThePointerOneStepEach) {
    // Three lines on top of one another (a click there would pick the first one up).
    for (float y : {500.0f, 502.0f, 504.0f})
        model::add(app().document, model::Trade{TradeTool::HorizontalLine, {300, y}, {300, y}}, {255, 0, 0, 255}, 4);
    std::vector<uint64_t> ids{at(0).id, at(1).id, at(2).id};
    app::select_tool(app(), model::ToolMode::Eraser);
    canvas(PointerPhase::Press, 900, 502);
    EXPECT_EQ(count(), 0u);
    canvas(PointerPhase::Release, 900, 502);
    app::undo(app());
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(at(0).id, ids[0]);  // the last removed, the bottom one, comes back first
    app::undo(app());
    app::undo(app());
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(at(2).id, ids[2]);
}

TEST_F(Tools, ErasingOneCandleRemovesItsBlockInOneStep) {
    candle_tool();
    for (int i = 0; i < 3; ++i) sim.click(SurfaceId::Canvas, 100, 300);
    app::select_tool(app(), model::ToolMode::Eraser);
    size_t steps = doc().undo.size();
    drag({50, 50}, {{candle(1).x, 300}, {candle(1).x, 310}});
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(doc().undo.size(), steps + 1);
}

TEST_F(Tools, DeleteAfterUndoRemovesTheNextNewest) {
    trade_tool(TradeTool::VerticalLine);
    for (float x : {100.0f, 200.0f, 300.0f}) sim.click(SurfaceId::Canvas, x, 500);
    app::undo(app());
    sim.hotkey(app::HOTKEY_DELETE);
    ASSERT_EQ(count(), 1u);
    EXPECT_FLOAT_EQ(trade(0).end.x, 100);
}

// ---- the laser ----

TEST_F(Tools, LaserTrailFadesAndALaserVisitStartsEmpty) {
    app::select_tool(app(), model::ToolMode::Laser);
    canvas(PointerPhase::Move, 100, 100);
    canvas(PointerPhase::Move, 200, 100);
    EXPECT_TRUE(timer_running(platform::TIMER_ANIMATION));
    uint32_t lit = canvas_pixel(150, 100);
    EXPECT_GT(lit >> 16 & 0xFF, 150u);  // red over the trail
    EXPECT_LT(lit >> 8 & 0xFF, 60u);
    sim.advance_ms(360);
    EXPECT_TRUE(app().tools.laser_trail.empty());
    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION));
    EXPECT_EQ(canvas_pixel(150, 100) >> 24, 1u);  // only the dot remains, at 200,100
    EXPECT_EQ(app::cursor_for(app(), SurfaceId::Canvas), platform::CursorKind::None);
    canvas(PointerPhase::Move, 300, 300);
    app::select_tool(app(), model::ToolMode::Draw);
    app::select_tool(app(), model::ToolMode::Laser);
    EXPECT_TRUE(app().tools.laser_trail.empty());
    EXPECT_FALSE(app().tools.laser_active);
}

// ---- trade instruments ----

TEST_F(Tools, AClickAddsAFullLineButNoRay) {
    trade_tool(TradeTool::Ray);
    sim.click(SurfaceId::Canvas, 400, 400);
    EXPECT_EQ(count(), 0u);
    trade_tool(TradeTool::HorizontalLine);
    sim.click(SurfaceId::Canvas, 400, 400);
    ASSERT_EQ(count(), 1u);
    EXPECT_FLOAT_EQ(trade(0).end.y, 400);
    EXPECT_EQ(canvas_pixel(5, 400) & 0xFFFFFF, canvas_pixel(1915, 400) & 0xFFFFFF);  // edge to edge
    EXPECT_GT(canvas_pixel(1915, 400) >> 24, 200u);
}

TEST_F(Tools, HandlesDragTheEndsAndTheLineMovesTheRayWithoutAddingAnything) {
    trade_tool(TradeTool::Ray);
    drag({400, 400}, {{500, 400}});
    ASSERT_EQ(count(), 1u);
    uint64_t id = at(0).id;
    size_t steps = doc().undo.size();
    drag({503, 402}, {{600, 480}});  // within 9 px of the end handle
    EXPECT_EQ(trade(0).end, (base::Point{600, 480}));
    EXPECT_EQ(trade(0).start, (base::Point{400, 400}));
    EXPECT_TRUE(std::holds_alternative<model::edit::Changed>(doc().undo.back()));
    drag({450, 420}, {{460, 430}});  // on the line
    EXPECT_EQ(trade(0).start, (base::Point{410, 410}));
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(at(0).id, id);
    EXPECT_EQ(doc().undo.size(), steps + 2);
    // Shift keeps the dragged end on a multiple of 45° around the other one.
    drag({610, 490}, {{600, 640}}, true);  // 50° from the start: held at 45°
    base::Point d = trade(0).end - trade(0).start;
    EXPECT_NEAR(std::fabs(d.x), std::fabs(d.y), 1e-3);
}

TEST_F(Tools, AFibonacciSwitchesToSelectAndARayStaysInTrade) {
    trade_tool(TradeTool::Ray);
    drag({100, 100}, {{200, 200}});
    EXPECT_EQ(app().settings.tool, model::ToolMode::Trade);
    trade_tool(TradeTool::Fibonacci);
    drag({100, 400}, {{300, 200}});
    EXPECT_EQ(app().settings.tool, model::ToolMode::Select);
    EXPECT_EQ(count(), 2u);
    // The Select tool's pointer over an end handle shows the hand, over a level the move cursor.
    canvas(PointerPhase::Move, 300, 200);
    EXPECT_EQ(app::cursor_for(app(), SurfaceId::Canvas), platform::CursorKind::Hand);
    canvas(PointerPhase::Move, 800, 400);
    EXPECT_EQ(app::cursor_for(app(), SurfaceId::Canvas), platform::CursorKind::SizeAll);
    canvas(PointerPhase::Press, 100, 400);
    EXPECT_EQ(app::cursor_for(app(), SurfaceId::Canvas), platform::CursorKind::Hand);
    canvas(PointerPhase::Release, 100, 400);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A lesson as a teacher draws it: a candle pattern, a Fibonacci over the swing and a
// risk/reward box at the pullback, all painted in their order with the labels.
TEST_F(Tools, LessonCanvasShowsCandlesUnderTheInstruments) {
    candle_tool();
    sim.click(SurfaceId::Canvas, 600, 700);
    const float moves[] = {-60, -40, 30, -80, -50, 25, 20, -70};
    for (float dy : moves) {
        drag({0, 500}, {{0, 500 + dy - 10}, {0, 500 + dy}});
    }
    // The box first: a press on a Fibonacci level, which runs on to the right border, would
    // pick the Fibonacci up instead of drawing.
    trade_tool(TradeTool::RiskReward);
    drag({1000, 560}, {{1060, 600}});
    trade_tool(TradeTool::Fibonacci);
    drag({600, 700}, {{900, candle(count() - 2).close}});
    app::select_tool(app(), model::ToolMode::Mouse);
    ASSERT_EQ(count(), 11u);
    // The fourth candle (up 30 px, so falling) shows red under the Fibonacci's band.
    const Candle& red = candle(3);
    uint32_t p = canvas_pixel(int(red.x), int((red.open + red.close) / 2));
    EXPECT_GT(p >> 16 & 0xFF, p >> 8 & 0xFF);
    std::string message;
    EXPECT_TRUE(sim.snapshot(SurfaceId::Canvas, testing_support::temp_dir("lesson") + "/lesson.png", message))
        << message;
}

}  // namespace
}  // namespace apptest
