// Pointer input: toolbar buttons, right click, wheel, tooltip, dragging the toolbar,
// capture and leave tracking.

#include "app/dispatch.h"
#include "fixture.h"

namespace apptest {
namespace {

TEST_F(Core, ToolbarButtonRunsOnlyOnReleaseOverTheButtonPressed) {
    press_button(3);  // Desenhar
    EXPECT_EQ(app().toolbar.pressed, 3);
    EXPECT_EQ(shell().captured(), SurfaceId::Toolbar);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse) << "nothing runs on the press";

    // Slide off onto another button and release there: nothing runs.
    auto other = button(12);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, other.x, other.y);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, other.x, other.y);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_EQ(app().toolbar.pressed, app::NO_BUTTON);
    EXPECT_FALSE(shell().captured());

    // A release without a press runs nothing either.
    auto draw = button(3);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, draw.x, draw.y);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);

    click_button(3);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Draw);
}

TEST_F(Core, RightClickOnTheCanvasReturnsToMouseButNotOnTheToolbar) {
    click_button(12);  // Borracha
    ASSERT_EQ(app().settings.tool, app::ToolMode::Eraser);
    auto r = sim.right_down(SurfaceId::Toolbar, 10, 10);
    EXPECT_FALSE(r.handled);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Eraser);
    r = sim.right_down(SurfaceId::Canvas, 300, 300);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
}

TEST(Wheel, NotchesGiveWholeZoomStepsUpToThree) {
    struct Case {
        int32_t delta, steps;
    } cases[] = {{1, 1}, {60, 1}, {119, 1}, {120, 1}, {239, 1}, {240, 2}, {-240, 2}, {360, 3}, {600, 3}, {-1200, 3}};
    for (auto c : cases) EXPECT_EQ(app::wheel_steps(c.delta), c.steps) << c.delta;
}

TEST_F(Core, WheelIsHandledOnlyOnTheCanvasAndTheChartCatcher) {
    EXPECT_TRUE(sim.wheel(SurfaceId::Canvas, 10, 10, 120).handled);
    EXPECT_TRUE(sim.wheel(SurfaceId::ChartInput, 10, 10, 120).handled);
    EXPECT_FALSE(sim.wheel(SurfaceId::Toolbar, 10, 10, 120).handled);
}

TEST_F(Core, TooltipIsShownAfter450msAndHiddenWhenThePointerLeaves) {
    hover_button(3);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::Pending);
    ASSERT_TRUE(timer_running(platform::TIMER_TOOLTIP));
    EXPECT_EQ(shell().timers().at(platform::TIMER_TOOLTIP).interval_ms, 450u);
    EXPECT_FALSE(shell().surface(SurfaceId::Bubble).state.shown);

    sim.advance_ms(449);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::Pending);
    sim.advance_ms(1);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::Shown);
    EXPECT_FALSE(timer_running(platform::TIMER_TOOLTIP));
    EXPECT_EQ(bubble_text(), "Desenhar");
    auto bubble = shell().surface(SurfaceId::Bubble).state;
    ASSERT_TRUE(bubble.shown);
    // Beside a vertical bar: to its right, 6 px away, centred on the button.
    auto tb = app().toolbar.rect();
    EXPECT_EQ(bubble.shown_rect.x, tb.x + tb.width + 6);
    EXPECT_NEAR(bubble.shown_rect.y + bubble.shown_rect.height / 2.0, tb.y + button(3).y, 1.0);
    EXPECT_EQ(bubble.shown_rect.height, 24);

    sim.leave(SurfaceId::Toolbar);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::None);
    EXPECT_EQ(app().toolbar.hovered, app::NO_BUTTON);
    EXPECT_FALSE(shell().surface(SurfaceId::Bubble).state.shown);
}

TEST_F(Core, MovingToAnotherButtonRestartsTheTooltipDelay) {
    hover_button(3);
    sim.advance_ms(300);
    hover_button(4);
    sim.advance_ms(300);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::Pending) << "450 ms count from the last button";
    sim.advance_ms(150);
    EXPECT_EQ(bubble_text(), "Trade");
}

TEST_F(Core, PressOnAButtonHidesThePendingTooltip) {
    hover_button(3);
    press_button(3);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::None);
    EXPECT_FALSE(timer_running(platform::TIMER_TOOLTIP));
}

TEST_F(Core, ATooltipNeverTakesTheBubbleFromAToast) {
    sim.hotkey(12);  // Ctrl+Alt+G shows a toast
    const std::string toast = app().toast->text;
    hover_button(11);
    sim.advance_ms(500);
    EXPECT_EQ(bubble_text(), toast);
    // The bubble sits beside the toast's anchor (button 4), not the hovered button.
    auto bubble = shell().surface(SurfaceId::Bubble).state.shown_rect;
    EXPECT_NEAR(bubble.y + bubble.height / 2.0, app().toolbar.y + button(4).y, 1.0);
}

TEST_F(Core, NoTooltipWhileAPanelIsOpen) {
    click_button(13);  // Cor opens its flyout
    ASSERT_TRUE(app().flyout);
    hover_button(15);
    EXPECT_EQ(app().tooltip.state, app::TooltipState::None);
    EXPECT_FALSE(timer_running(platform::TIMER_TOOLTIP));
}

TEST_F(Core, LeaveTrackingIsAskedOncePerEntry) {
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 100);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 110);
    EXPECT_EQ(shell().track_leave_calls(), 1);
    sim.leave(SurfaceId::Toolbar);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 120);
    EXPECT_EQ(shell().track_leave_calls(), 2);
    // The bubble never asks for leave notices.
    sim.pointer(SurfaceId::Bubble, PointerPhase::Move, 1, 1);
    EXPECT_EQ(shell().track_leave_calls(), 2);
}

TEST_F(Core, DraggingNearTheTopTurnsTheBarHorizontalHeldByItsGrip) {
    // Grab the grip (above the first button) and drag to 30 px below the top edge.
    auto tb = app().toolbar.rect();
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8);
    EXPECT_TRUE(app().toolbar.dragging);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 500.0f - tb.x, 30.0f - tb.y);
    EXPECT_EQ(app().toolbar.layout.orientation, ui::ToolbarOrientation::Horizontal);
    EXPECT_EQ(app().toolbar.layout.height, 44);
    // Held at the grip's centre (8, 22) of the horizontal bar.
    EXPECT_EQ(app().toolbar.x, 500 - 8);
    EXPECT_EQ(app().toolbar.y, 30 - 22);
    // Released while the toolbar is within 56 px of the top: snapped 8 px from it.
    auto now = app().toolbar.rect();
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, 500.0f - now.x, 30.0f - now.y);
    EXPECT_FALSE(app().toolbar.dragging);
    EXPECT_EQ(app().toolbar.y, 8);
    EXPECT_EQ(shell().surface(SurfaceId::Toolbar).state.shown_rect, app().toolbar.rect());
}

TEST_F(Core, DroppingAVerticalBar40pxFromTheLeftSnapsItTo8px) {
    auto tb = app().toolbar.rect();
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8);
    // Pointer 62 px from the left edge: the bar's left edge lands at 40.
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 62.0f - tb.x, 300.0f - tb.y);
    ASSERT_EQ(app().toolbar.x, 40);
    ASSERT_EQ(app().toolbar.layout.orientation, ui::ToolbarOrientation::Vertical);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, 62.0f - 40, 300.0f - app().toolbar.y);
    EXPECT_EQ(app().toolbar.x, 8);
}

TEST_F(Core, StartingADragClosesPanels) {
    sim.hotkey(11);  // shortcuts panel
    ASSERT_TRUE(app().shortcuts_panel.open);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8);
    EXPECT_FALSE(app().shortcuts_panel.open);
    EXPECT_FALSE(shell().surface(SurfaceId::Panel).state.shown);
}

TEST_F(Core, SetCursorAnswersWithoutAFrame) {
    int pushes = shell().surface(SurfaceId::Canvas).push_count;
    sim.hotkey(1);  // Draw
    platform::Event e;
    e.kind = EventKind::SetCursor;
    e.surface = SurfaceId::Canvas;
    auto r = sim.send(e);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(shell().cursor(), platform::CursorKind::Cross);
    e.surface = SurfaceId::Toolbar;
    sim.send(e);
    EXPECT_EQ(shell().cursor(), platform::CursorKind::Arrow);
    sim.hotkey(2);  // Laser: the dot replaces the cursor over the canvas
    e.surface = SurfaceId::Canvas;
    sim.send(e);
    EXPECT_EQ(shell().cursor(), platform::CursorKind::None);
    EXPECT_GT(shell().surface(SurfaceId::Canvas).push_count, pushes);
}

TEST_F(Core, MessagesForOtherWindowsAreNotHandled) {
    platform::Event e;
    e.kind = EventKind::Hotkey;
    e.surface = SurfaceId::Canvas;
    e.hotkey_id = 1;
    EXPECT_FALSE(sim.send(e).handled);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    e.kind = EventKind::Char;
    e.surface = SurfaceId::Toolbar;
    EXPECT_FALSE(sim.send(e).handled);
    e.kind = EventKind::MouseLeave;
    e.surface = SurfaceId::Bubble;
    EXPECT_FALSE(sim.send(e).handled);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST(TypedUnits, SurrogatePairsAreAssembledAndLoneHalvesDropped) {
    struct Step {
        char16_t unit;
        bool shift;
        std::optional<char32_t> typed;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"plain letter", {{u'a', false, U'a'}}},
        {"pair", {{0xD83D, false, std::nullopt}, {0xDE00, false, U'\U0001F600'}}},
        {"lone low", {{0xDE00, false, std::nullopt}, {u'b', false, U'b'}}},
        {"high then letter", {{0xD83D, false, std::nullopt}, {u'c', false, U'c'}, {0xDE00, false, std::nullopt}}},
        {"high then high", {{0xD83D, false, std::nullopt}, {0xD83C, false, std::nullopt}, {0xDF89, false, U'\U0001F389'}}},
        {"enter", {{13, false, char32_t(13)}}},
        {"shift enter", {{13, true, char32_t(10)}}},
    };
    for (auto& c : cases) {
        std::optional<char16_t> held;
        for (auto& s : c.steps) EXPECT_EQ(app::assemble_typed_unit(held, s.unit, s.shift), s.typed) << c.what;
    }
}

}  // namespace
}  // namespace apptest
