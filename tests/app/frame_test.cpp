// sync_frame and present: pen strokes end to end, click-through, monitor follow, what is
// pushed when, the animation timer.

#include "fixture.h"

namespace apptest {
namespace {

using app::ToolMode;

// Hotkey 1 turns Draw on from the starting Mouse mode; the alpha check right after it relies on
// the canvas having been pushed again by the tool change, with no pointer event in between.
TEST_F(Core, PenStrokeEndToEndAndUndoRemovesIt) {
    sim.hotkey(1);  // Ctrl+Alt+D
    ASSERT_EQ(app().settings.tool, ToolMode::Draw);
    // With a tool active every canvas pixel catches the mouse (alpha 1).
    EXPECT_EQ(render::pixel_a(canvas_pixel(10, 10)), 1);

    // Three points make one Stroke annotation with three points and one undo step; its colour must
    // equal the current ink, and the expected width 4 is the pen width a freshly started program
    // uses.
    stroke({{100, 100}, {150, 100}, {200, 100}});
    ASSERT_EQ(app().document.annotations.size(), 1u);
    const auto& a = app().document.annotations[0];
    ASSERT_TRUE(std::holds_alternative<model::Stroke>(a.kind));
    EXPECT_EQ(std::get<model::Stroke>(a.kind).points.size(), 3u);
    EXPECT_EQ(a.color, app().settings.ink);
    EXPECT_FLOAT_EQ(a.width, 4.0f);
    EXPECT_EQ(app().document.undo.size(), 1u);

    // The pixels on the stroke carry the ink; the shown canvas is the one pushed.
    uint32_t on = canvas_pixel(150, 100);
    // The point (150, 100) is the stroke's middle point, so it must be fully opaque in the ink
    // colour, read back channel by channel.
    EXPECT_EQ(render::pixel_a(on), 255);
    EXPECT_EQ(render::pixel_r(on), 255);
    EXPECT_EQ(render::pixel_g(on), 45);
    EXPECT_EQ(render::pixel_b(on), 166);
    // The point (150, 120) lies 20 pixels below a 4-wide line, so it keeps the alpha of 1 that the
    // active tool gives every canvas pixel.
    EXPECT_EQ(render::pixel_a(canvas_pixel(150, 120)), 1);

    // Undo moves the one stroke to the redo stack, and the canvas pushed afterwards drops back to
    // alpha 1 at the stroke's middle, so the shown pixels follow the document with no separate
    // refresh.
    sim.hotkey(3);  // Ctrl+Alt+Z
    EXPECT_TRUE(app().document.annotations.empty());
    EXPECT_EQ(app().document.redo.size(), 1u);
    EXPECT_EQ(render::pixel_a(canvas_pixel(150, 100)), 1);
}

TEST_F(Core, CanvasIsClickThroughExactlyInMouseMode) {
    struct Step {
        int hotkey;
        bool through;
    } steps[] = {{1, false}, {2, false}, {2, true}, {8, false}, {8, true}};
    // Hotkey 1 turns Draw on; 2 then switches Draw to Laser and, pressed again, turns Laser off; 8
    // picks the candle tool and, pressed again, turns it off. Click-through must be true in
    // exactly the steps that end in Mouse, and the second expectation ties it to the tool setting.
    for (auto s : steps) {
        sim.hotkey(s.hotkey);
        EXPECT_EQ(shell().canvas_click_through(), s.through) << "after hotkey " << s.hotkey;
        EXPECT_EQ(shell().canvas_click_through(), app().settings.tool == ToolMode::Mouse);
    }
    sim.hotkey(1);
    // With Draw active, a right press on the canvas must leave the tool and return to Mouse, and
    // the canvas must become click-through again.
    sim.right_down(SurfaceId::Canvas, 5, 5);
    EXPECT_TRUE(shell().canvas_click_through());
    sim.hotkey(1);
    sim.hotkey(100);  // Escape
    EXPECT_TRUE(shell().canvas_click_through());
    // Back in Mouse mode the empty canvas is fully transparent again.
    EXPECT_EQ(canvas_pixel(10, 10), 0u);
}

TEST_F(Core, AMonitorChangeClearsTheDrawingsIntoOneStepThatUndoBringsBack) {
    sim.hotkey(1);
    stroke({{10, 10}, {40, 40}});
    stroke({{50, 10}, {90, 40}});
    sim.hotkey(3);
    sim.hotkey(4);  // undo + redo leave both strokes and an empty redo stack
    ASSERT_EQ(app().document.annotations.size(), 2u);
    // The ids are kept so that undoing the clear can be shown to restore the same annotations in
    // the same order.
    auto ids = std::vector{app().document.annotations[0].id, app().document.annotations[1].id};

    // Only after display_changed does the program take the bigger monitor and its work area and
    // move the canvas over it. Both strokes go into one clear step, so the undo depth goes from 2
    // to 3 and redo is emptied.
    shell().set_monitor({{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.0f});
    sim.display_changed();
    EXPECT_EQ(app().monitor, (base::RectI{0, 0, 2560, 1440}));
    EXPECT_EQ(app().work_area, (base::RectI{0, 0, 2560, 1400}));
    EXPECT_TRUE(app().document.annotations.empty());
    EXPECT_EQ(app().document.undo.size(), 3u) << "two strokes and one clear";
    EXPECT_TRUE(app().document.redo.empty());
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).state.shown_rect, (base::RectI{0, 0, 2560, 1440}));

    sim.hotkey(3);
    ASSERT_EQ(app().document.annotations.size(), 2u);
    EXPECT_EQ(app().document.annotations[0].id, ids[0]);
    EXPECT_EQ(app().document.annotations[1].id, ids[1]);
}

TEST_F(Core, AScaleChangeOnTheSameMonitorKeepsTheDrawingsAndLaysOutAgain) {
    sim.hotkey(1);
    stroke({{10, 10}, {40, 40}});
    // A press with no release leaves a stroke in progress. The scale change must finish it into a
    // second annotation and return the gesture to Idle, and the bar is laid out again at 1.5,
    // giving the width of 66 seen in both layout and surface.
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 100, 100);  // a gesture in progress
    shell().set_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5f});
    sim.display_changed();
    EXPECT_FLOAT_EQ(app().scale, 1.5f);
    EXPECT_EQ(app().document.annotations.size(), 2u) << "the gesture was finished and kept";
    EXPECT_TRUE(std::holds_alternative<app::gesture::Idle>(app().tools.gesture));
    EXPECT_EQ(app().toolbar.layout.width, 66);
    EXPECT_EQ(shell().surface(SurfaceId::Toolbar).state.shown_rect.width, 66);
}

TEST_F(Core, TheMonitorIsNotReadAgainWhileTheToolbarStaysPut) {
    // The shell's monitor changes with no display notice. A toolbar move alone does not make the
    // program read it again, and only display_changed brings in the 1280x720 monitor.
    shell().set_monitor({{0, 0, 1280, 720}, {0, 0, 1280, 700}, 1.0f});
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 300);
    EXPECT_EQ(app().monitor, (base::RectI{0, 0, 1920, 1080})) << "cached toolbar rectangle still valid";
    sim.display_changed();
    EXPECT_EQ(app().monitor, (base::RectI{0, 0, 1280, 720}));
}

TEST_F(Core, AMoveOverAnIdleToolbarPushesNothing) {
    // The first move sets the hover state over the grip; the push counts are taken after it, so
    // the second, nearby move must push neither surface.
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);  // over the grip
    int toolbar = shell().surface(SurfaceId::Toolbar).push_count;
    int canvas = shell().surface(SurfaceId::Canvas).push_count;
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 23, 6);
    EXPECT_EQ(shell().surface(SurfaceId::Toolbar).push_count, toolbar);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, canvas);
}

TEST_F(Core, AWindowWhoseBufferCannotBeMadeStaysAsItWas) {
    // With the panel buffer refused, button 13 still opens the flyout in the app state but the
    // panel stays hidden. After buffers are allowed again, the next event that syncs frames (here
    // a toolbar move) must show it.
    shell().refuse_buffer(SurfaceId::Panel, true);
    click_button(13);
    EXPECT_FALSE(shell().surface(SurfaceId::Panel).state.shown);
    EXPECT_TRUE(app().flyout);
    shell().refuse_buffer(SurfaceId::Panel, false);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
    EXPECT_TRUE(shell().surface(SurfaceId::Panel).state.shown) << "still needed, so tried again";
}

TEST_F(Core, AnimationTimerRunsExactlyWhileVanishingInkLives) {
    sim.hotkey(1);
    // Vanishing ink lives in the freehand tool rather than the document and keeps the 16 ms
    // animation timer going. It must still exist at 1700 ms and be gone by 1820 ms, when the timer
    // stops and the stroke's midpoint (35, 35) is back to alpha 1.
    app().settings.pen = model::PenKind::Vanishing;
    stroke({{10, 10}, {60, 60}});
    EXPECT_TRUE(app().document.annotations.empty()) << "vanishing ink is not a drawing";
    ASSERT_EQ(app().tools.freehand.vanishing.size(), 1u);
    ASSERT_TRUE(timer_running(platform::TIMER_ANIMATION));
    EXPECT_EQ(shell().timers().at(platform::TIMER_ANIMATION).interval_ms, 16u);
    sim.advance_ms(1700);
    EXPECT_EQ(app().tools.freehand.vanishing.size(), 1u);
    sim.advance_ms(120);
    EXPECT_TRUE(app().tools.freehand.vanishing.empty());
    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION));
    EXPECT_EQ(render::pixel_a(canvas_pixel(35, 35)), 1) << "the last frame no longer shows it";
}

TEST_F(Core, LaserTrailFadesAndStopsTheTimer) {
    sim.hotkey(2);
    // In Laser mode a canvas move feeds the trail and starts the timer. By 400 ms the trail has
    // faded and the timer has stopped, while laser_active stays true.
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 100, 100);
    ASSERT_TRUE(timer_running(platform::TIMER_ANIMATION));
    sim.advance_ms(400);
    EXPECT_TRUE(app().tools.laser_trail.empty());
    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION));
    EXPECT_TRUE(app().tools.laser_active) << "the dot stays where the pointer is";
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Core, DraggingTheToolbarOntoASecondMonitorMovesTheCanvasThere) {
    // A second monitor is added to the right of the first, at scale 1.5. A stroke is made, then
    // hotkey 1 returns to Mouse before the drag.
    shell().add_monitor({{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1.5f});
    sim.hotkey(1);
    stroke({{10, 10}, {40, 40}});
    sim.hotkey(1);  // back to Mouse: dragging the bar does not need a tool

    auto tb = app().toolbar.rect();
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8);
    // Far into the second monitor (away from its edges, so the bar stays vertical).
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 2600.0f - tb.x, 500.0f - tb.y);
    EXPECT_EQ(app().monitor, (base::RectI{0, 0, 1920, 1080})) << "no monitor follow while dragging";
    auto now = app().toolbar.rect();
    // The bar has moved during the drag, so the release is computed against its new rectangle in
    // order to land on the same screen point.
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, 2600.0f - now.x, 500.0f - now.y);

    // Only at release does the program follow the monitor the bar is on: it takes that monitor's
    // rectangle and 1.5 scale, moves the canvas there, and clears the drawings as one undoable
    // step.
    EXPECT_EQ(app().monitor, (base::RectI{1920, 0, 2560, 1440}));
    EXPECT_FLOAT_EQ(app().scale, 1.5f);
    EXPECT_EQ(app().toolbar.layout.width, 66) << "laid out again at the new scale";
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).state.shown_rect, (base::RectI{1920, 0, 2560, 1440}));
    EXPECT_TRUE(app().document.annotations.empty());
    sim.hotkey(3);
    EXPECT_EQ(app().document.annotations.size(), 1u) << "Undo brings the drawings back";
}

}  // namespace
}  // namespace apptest
