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

TEST_F(Core, EachEventIsTakenOnlyOnItsSurfaces) {
    // An event on a surface that does not take it is left to the system (not handled)
    // and no frame follows it.
    constexpr SurfaceId ALL[] = {SurfaceId::Canvas, SurfaceId::Toolbar, SurfaceId::Panel,
                                 SurfaceId::Bubble, SurfaceId::Ticket,  SurfaceId::ChartInput};
    struct Row {
        EventKind kind;
        std::initializer_list<SurfaceId> takers;
    };
    const Row rows[] = {
        {EventKind::Pointer, {ALL[0], ALL[1], ALL[2], ALL[3], ALL[4], ALL[5]}},
        {EventKind::SetCursor, {ALL[0], ALL[1], ALL[2], ALL[3], ALL[4], ALL[5]}},
        {EventKind::DisplayChanged, {ALL[0], ALL[1], ALL[2], ALL[3], ALL[4], ALL[5]}},
        {EventKind::KillFocus, {SurfaceId::Canvas}},
        {EventKind::Char, {SurfaceId::Canvas}},
        {EventKind::RightDown, {SurfaceId::Canvas}},
        {EventKind::Timer, {SurfaceId::Canvas, SurfaceId::Toolbar}},
        {EventKind::Wheel, {SurfaceId::Canvas, SurfaceId::ChartInput, SurfaceId::Panel}},
        {EventKind::MouseLeave, {SurfaceId::Canvas, SurfaceId::Toolbar, SurfaceId::Panel, SurfaceId::Ticket}},
        {EventKind::Hotkey, {SurfaceId::Toolbar}},
        {EventKind::WorkerWake, {SurfaceId::Toolbar}},
    };
    for (const Row& row : rows) {
        for (SurfaceId id : ALL) {
            bool expected = false;
            for (SurfaceId t : row.takers) expected |= t == id;
            SCOPED_TRACE(testing::Message() << "event " << int(row.kind) << " on surface " << int(id));
            EXPECT_EQ(app::surface_takes(id, row.kind), expected);
            platform::Event e;
            e.kind = row.kind;
            e.surface = id;
            e.phase = PointerPhase::Move;
            e.hotkey_id = 0;  // no hotkey has id 0
            e.timer_id = 99;  // nor any timer 99
            app().dirty.set_all();
            EXPECT_EQ(sim.send(e).handled, expected);
            // A cursor query is answered at once, without a frame.
            bool framed = expected && row.kind != EventKind::SetCursor;
            EXPECT_EQ(app().dirty.toolbar, !framed) << "a frame follows the events taken, only them";
        }
    }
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

namespace apptest {
namespace {

// The middle button belongs to the Replay chart's pan: a middle press, drag and release on
// the canvas with the pen chosen draws nothing and leaves no gesture behind.
TEST_F(Core, AMiddleDragOnTheCanvasDrawsNothing) {
    sim.hotkey(1);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 100, 100, false, false, true);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 200, 150, false, false, true);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 300, 200, false, false, true);
    EXPECT_TRUE(app().document.annotations.empty());
    EXPECT_TRUE(app().document.undo.empty());
    EXPECT_TRUE(std::holds_alternative<app::gesture::Idle>(app().tools.gesture));
    EXPECT_EQ(render::pixel_a(canvas_pixel(200, 150)), 1) << "nothing painted on the way";
    // The left button still draws afterwards.
    stroke({{10, 10}, {60, 60}});
    EXPECT_EQ(app().document.annotations.size(), 1u);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

using ui::ToolbarOrientation;

// Every button of the bar lies on the monitor.
void expect_bar_inside(Program& p, const base::RectI& m) {
    const base::RectI r = p.app().toolbar.rect();
    EXPECT_GE(r.x, m.x);
    EXPECT_GE(r.y, m.y);
    EXPECT_LE(r.right(), m.right());
    EXPECT_LE(r.bottom(), m.bottom());
    EXPECT_EQ(p.shell().surface(SurfaceId::Toolbar).state.shown_rect, r) << "shown where it is";
}

// Drags the bar by its grip to a screen point and releases it there.
void drag_grip_to(Program& p, base::Point to) {
    auto tb = p.app().toolbar.rect();
    const base::Point grip = ui::toolbar_grip_grab_offset(p.app().scale, p.app().toolbar.layout.orientation);
    p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, grip.x, grip.y);
    p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, to.x - float(tb.x), to.y - float(tb.y));
    tb = p.app().toolbar.rect();
    p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, to.x - float(tb.x), to.y - float(tb.y));
}

// Regression: a vertical bar longer than the monitor started above its top edge (the grip,
// Mouse and Close out of reach). It starts in the orientation that fits, wholly on screen;
// only when neither fits does its top-left corner win.
TEST(ToolbarOnItsMonitor, StartsWhollyOnTheMonitorTurningWhenTooLong) {
    struct Case {
        const char* what;
        platform::MonitorInfo m;
        ToolbarOrientation want;
        bool fits;
    };
    const Case cases[] = {
        {"1920 × 1080 at 100 %", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f}, ToolbarOrientation::Vertical, true},
        {"1920 × 1080 at 175 %: 1253 px tall", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.75f},
         ToolbarOrientation::Horizontal, true},
        {"1366 × 768 at 125 %: 899 px tall", {{0, 0, 1366, 768}, {0, 0, 1366, 728}, 1.25f},
         ToolbarOrientation::Horizontal, true},
        {"800 × 600 at 100 %", {{0, 0, 800, 600}, {0, 0, 800, 560}, 1.0f}, ToolbarOrientation::Horizontal, true},
        {"a monitor right of another", {{1920, 0, 800, 600}, {1920, 0, 800, 600}, 1.0f},
         ToolbarOrientation::Horizontal, true},
        {"600 × 400: fits neither way", {{0, 0, 600, 400}, {0, 0, 600, 400}, 1.0f}, ToolbarOrientation::Vertical, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p(c.m);
        EXPECT_EQ(p.app().toolbar.layout.orientation, c.want);
        if (c.fits) {
            expect_bar_inside(p, c.m.monitor);
        } else {
            EXPECT_EQ(p.app().toolbar.y, c.m.monitor.y) << "the top-left corner (grip, Mouse) stays on screen";
            EXPECT_GE(p.app().toolbar.x, c.m.monitor.x);
        }
    }
    // The usual start is unchanged: vertical, 16 px from the left, centred.
    Program usual;
    EXPECT_EQ(usual.app().toolbar.rect(), (base::RectI{16, 185, 44, 710}));
}

// Regression: dropping the grip at the bottom-right corner of the only monitor left 8 × 6
// pixels of the bar on screen, and nothing brought it back. Wherever the grip is dropped,
// the whole bar stays on the monitor.
TEST(ToolbarOnItsMonitor, ADropAnywhereLeavesTheWholeBarOnTheMonitor) {
    const base::RectI m{0, 0, 1920, 1080};
    const base::Point drops[] = {{1919, 1079}, {1919, 540}, {1919, 0}, {0, 1079}, {960, 1079}, {1900, 1060}, {0, 0}};
    for (base::Point to : drops) {
        SCOPED_TRACE(testing::Message() << "grip dropped at " << to.x << ", " << to.y);
        Program p;
        drag_grip_to(p, to);
        EXPECT_FALSE(p.app().toolbar.dragging);
        expect_bar_inside(p, m);
        // The bar still answers: a click on Desenhar picks the pen.
        p.click_button(uint8_t(ui::ToolbarButton::Draw));
        EXPECT_EQ(p.app().settings.tool, app::ToolMode::Draw);
    }
}

TEST(ToolbarOnItsMonitor, ANewScaleOrAnExpandedBarStaysOnTheMonitor) {
    // The monitor's scale goes to 175 %: the bar would be 1253 px tall, so it turns.
    Program scaled;
    scaled.shell().set_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.75f});
    scaled.sim.display_changed();
    EXPECT_EQ(scaled.app().toolbar.layout.orientation, ToolbarOrientation::Horizontal);
    expect_bar_inside(scaled, {0, 0, 1920, 1080});

    // Collapsed, dropped in the bottom-right corner, then expanded there.
    Program corner;
    corner.click_button(uint8_t(ui::ToolbarButton::Collapse));
    ASSERT_TRUE(corner.app().toolbar.collapsed);
    drag_grip_to(corner, {1880, 1040});
    corner.click_button(uint8_t(ui::ToolbarButton::Expand));
    ASSERT_FALSE(corner.app().toolbar.collapsed);
    expect_bar_inside(corner, {0, 0, 1920, 1080});
}

// Regression (the way the app measures it): the monitor is not read again mid-drag, so a
// pointer on the monitor to the right lies outside it; a horizontal bar dragged into that
// monitor's middle used to turn vertical.
TEST(ToolbarOnItsMonitor, DraggingOntoTheMonitorToTheRightKeepsTheOrientation) {
    Program p;
    p.shell().add_monitor({{1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1.0f});
    auto tb = p.app().toolbar.rect();
    p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8);
    p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 500.0f - float(tb.x), 30.0f - float(tb.y));  // near the top
    ASSERT_EQ(p.app().toolbar.layout.orientation, ToolbarOrientation::Horizontal);
    for (base::Point to : {base::Point{2400, 300}, base::Point{2880, 540}, base::Point{3300, 700}}) {
        tb = p.app().toolbar.rect();
        p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, to.x - float(tb.x), to.y - float(tb.y));
        EXPECT_EQ(p.app().toolbar.layout.orientation, ToolbarOrientation::Horizontal) << to.x << "," << to.y;
    }
    tb = p.app().toolbar.rect();
    p.sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, 3300.0f - float(tb.x), 700.0f - float(tb.y));
    EXPECT_EQ(p.app().monitor, (base::RectI{1920, 0, 1920, 1080}));
    EXPECT_EQ(p.app().toolbar.layout.orientation, ToolbarOrientation::Horizontal);
    expect_bar_inside(p, {1920, 0, 1920, 1080});
}

// Regression: a lost capture (Start menu, a UAC prompt) left a drag or a press active: the
// next plain move dragged the bar and the monitor was no longer followed. Losing the
// capture ends the drag or press as a release would, without running a button.
TEST(CaptureLost, EndsADragOrAPressAsAReleaseThatRunsNothing) {
    platform::Event lost;
    lost.kind = EventKind::CaptureLost;

    // A drag of the bar, 40 px from the left edge.
    Program drag;
    auto tb = drag.app().toolbar.rect();
    drag.sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8);
    drag.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 62.0f - float(tb.x), 300.0f - float(tb.y));
    ASSERT_TRUE(drag.app().toolbar.dragging);
    lost.surface = SurfaceId::Toolbar;
    drag.sim.send(lost);
    EXPECT_FALSE(drag.app().toolbar.dragging);
    EXPECT_EQ(drag.app().toolbar.x, 8) << "dropped where it was, snapped as a release would";
    const base::RectI after = drag.app().toolbar.rect();
    drag.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 30, 200);
    EXPECT_EQ(drag.app().toolbar.rect(), after) << "a plain move no longer drags";
    drag.shell().set_monitor({{0, 0, 1280, 720}, {0, 0, 1280, 700}, 1.0f});
    drag.sim.display_changed();
    EXPECT_EQ(drag.app().monitor, (base::RectI{0, 0, 1280, 720})) << "the monitor is followed again";

    // A press on Desenhar, then the capture goes: the button never runs.
    Program press;
    press.press_button(uint8_t(ui::ToolbarButton::Draw));
    lost.surface = SurfaceId::Toolbar;
    press.sim.send(lost);
    EXPECT_EQ(press.app().toolbar.pressed, app::NO_BUTTON);
    auto c = press.button(uint8_t(ui::ToolbarButton::Draw));
    press.sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, c.x, c.y);
    EXPECT_EQ(press.app().settings.tool, app::ToolMode::Mouse);

    // A pen stroke in progress is committed as its release would.
    Program pen;
    pen.sim.hotkey(1);
    pen.sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 100, 100);
    pen.sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 200, 150);
    lost.surface = SurfaceId::Canvas;
    pen.sim.send(lost);
    EXPECT_EQ(pen.app().document.annotations.size(), 1u);
    EXPECT_EQ(pen.app().document.undo.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::gesture::Idle>(pen.app().tools.gesture));
    pen.sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 250, 150);
    EXPECT_EQ(pen.app().document.annotations.size(), 1u) << "the late release adds nothing";
    // A capture lost with nothing in progress (the program's own release) changes nothing.
    const auto revision = pen.app().document.revision;
    pen.sim.send(lost);
    EXPECT_EQ(pen.app().document.revision, revision);
}

// Regression: a middle click on "Desenhar" selected Draw and a middle press on the bar's
// background started a drag. Only the left button runs buttons and drags the bar.
TEST_F(Core, TheMiddleButtonNeitherRunsButtonsNorDragsTheBar) {
    auto draw = button(uint8_t(ui::ToolbarButton::Draw));
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, draw.x, draw.y, false, false, true);
    EXPECT_FALSE(shell().captured().has_value()) << "no capture for a button that means nothing here";
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, draw.x, draw.y, false, false, true);
    EXPECT_EQ(app().settings.tool, app::ToolMode::Mouse);
    EXPECT_EQ(app().toolbar.pressed, app::NO_BUTTON);

    const base::RectI before = app().toolbar.rect();
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, 22, 8, false, false, true);
    EXPECT_FALSE(app().toolbar.dragging);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 300, 300, false, false, true);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, 300, 300, false, false, true);
    EXPECT_EQ(app().toolbar.rect(), before);

    // The left button still does both.
    click_button(uint8_t(ui::ToolbarButton::Draw));
    EXPECT_EQ(app().settings.tool, app::ToolMode::Draw);
}

}  // namespace
}  // namespace apptest
