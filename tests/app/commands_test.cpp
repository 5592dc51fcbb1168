// The shared commands behind toolbar buttons: tools and their flyouts, panels, collapse,
// the status toast, quit.

#include "fixture.h"
#include "app/status/status.h"

namespace apptest {
namespace {

using app::FlyoutKind;
using app::ToolMode;

TEST_F(Core, DesenharTwiceWithItsFlyoutOpenReturnsToMouse) {
    click_button(3);
    EXPECT_EQ(app().settings.tool, ToolMode::Draw);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->kind, FlyoutKind::Draw);
    click_button(3);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    EXPECT_FALSE(app().flyout);
    EXPECT_FALSE(shell().surface(SurfaceId::Panel).state.shown);
}

TEST_F(Core, DesenharWithItsFlyoutClosedOnlyReopensTheFlyout) {
    click_button(3);
    click_button(13);  // Cor replaces the pen options; the tool stays Draw
    ASSERT_EQ(app().flyout->kind, FlyoutKind::Color);
    click_button(13);
    ASSERT_FALSE(app().flyout);
    click_button(3);
    EXPECT_EQ(app().settings.tool, ToolMode::Draw);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->kind, FlyoutKind::Draw);
}

TEST_F(Core, FlyoutIsPlacedBesideItsButtonWithTheSizeOfItsGrid) {
    click_button(2);  // Texto: one section of four 36 × 32 items
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->width, 186u);
    EXPECT_EQ(app().flyout->height, 74u);
    auto panel = shell().surface(SurfaceId::Panel).state;
    ASSERT_TRUE(panel.shown);
    auto tb = app().toolbar.rect();
    EXPECT_EQ(panel.shown_rect.x, tb.x + tb.width + 8);
    // Its top edge 8 px before the button's top edge.
    auto b = ui::toolbar_button_rect(app().toolbar.layout, ui::ToolbarButton::Text);
    EXPECT_EQ(panel.shown_rect.y, int32_t(std::lround(tb.y + b->y - 8)));
    click_button(3);
    EXPECT_EQ(app().flyout->height, 270u);
    click_button(13);
    EXPECT_EQ(app().flyout->height, 150u);
}

TEST_F(Core, RecolherSelectsMouseFirstAndExpandirKeepsTheTool) {
    sim.hotkey(1);  // Draw
    auto before = app().toolbar.rect();
    click_button(20);
    EXPECT_TRUE(app().toolbar.collapsed);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    // Collapsing keeps the top-left corner; the bar shrinks to one button.
    EXPECT_EQ(app().toolbar.rect(), (base::RectI{before.x, before.y, 44, 58}));

    sim.hotkey(1);  // drawing while collapsed
    ASSERT_EQ(app().settings.tool, ToolMode::Draw);
    click_button(21);
    EXPECT_FALSE(app().toolbar.collapsed);
    EXPECT_EQ(app().settings.tool, ToolMode::Draw);
    EXPECT_EQ(app().toolbar.layout.height, 710);
}

TEST_F(Core, TwoToastsShowOnlyTheSecondForItsFull2500ms) {
    sim.hotkey(12);  // "Gap armado…" at t0
    sim.advance_ms(1000);
    sim.hotkey(12);  // "Gap desarmado" at t0 + 1 s
    EXPECT_EQ(bubble_text(), "Gap desarmado");
    sim.advance_ms(2480);
    EXPECT_EQ(bubble_text(), "Gap desarmado") << "the first toast's deadline does not end the second";
    ASSERT_TRUE(timer_running(platform::TIMER_ANIMATION));
    sim.advance_ms(40);  // past 2.5 s: gone at the first tick after the deadline
    EXPECT_FALSE(app().toast);
    EXPECT_FALSE(shell().surface(SurfaceId::Bubble).state.shown);
    EXPECT_FALSE(timer_running(platform::TIMER_ANIMATION)) << "nothing animates any more";
}

TEST_F(Core, AToastForAButtonOffTheCollapsedBarSitsAtTheBarsOrigin) {
    click_button(20);  // Recolher: only the expand button is left on the bar
    ASSERT_TRUE(app().toolbar.collapsed);
    sim.hotkey(15);  // a Replay toast, anchored to button 7, which the collapsed bar lacks
    auto bubble = shell().surface(SurfaceId::Bubble).state;
    ASSERT_TRUE(bubble.shown);
    auto tb = app().toolbar.rect();
    // A zero-size anchor at the bar's top-left corner: beside the bar, centred on its top edge.
    EXPECT_EQ(bubble.shown_rect.x, tb.x + tb.width + 6);
    EXPECT_EQ(bubble.shown_rect.y, tb.y - bubble.shown_rect.height / 2);
}

TEST_F(Core, ToastDeadlineIsTwoAndAHalfSecondsFromItsStart) {
    auto t0 = shell().now();
    sim.hotkey(15);  // a Replay hotkey with no Replay open
    ASSERT_TRUE(app().toast);
    EXPECT_EQ(app().toast->text, "Abra o Replay no botão Replay da barra");
    EXPECT_EQ(app().toast->anchor, 7);
    EXPECT_EQ(app().toast->deadline.ns - t0.ns, 2'500'000'000);
}

TEST_F(Core, HandWithoutAReplayOnlyShowsTheHint) {
    click_button(8);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    EXPECT_EQ(bubble_text(), "Abra o Replay no botão Replay da barra");
}

TEST_F(Core, ReplayButtonOpensTheCalendarOnTheLastCarriedMonth) {
    click_button(7);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->kind, app::FlyoutKind::Calendar);
    EXPECT_EQ(app().flyout->param, 2026 * 12 + 10);  // November 2026
    EXPECT_FALSE(app().toast);
}

TEST_F(Core, AboutButtonTogglesTheAboutPanelAndItsShortcutsRowOpensTheSheet) {
    click_button(19);
    ASSERT_TRUE(app().about_panel.open);
    auto panel = shell().surface(SurfaceId::Panel).state;
    ASSERT_TRUE(panel.shown);
    EXPECT_EQ(panel.shown_rect.width, 300);
    EXPECT_EQ(panel.shown_rect.height, 348);
    // The panel's bottom lines up with the about button's bottom.
    auto b = ui::toolbar_button_rect(app().toolbar.layout, ui::ToolbarButton::About);
    EXPECT_EQ(panel.shown_rect.y + 348, int32_t(std::lround(app().toolbar.y + b->y + b->height)));

    // The shortcuts row at (16, 278), 268 × 34.
    sim.pointer(SurfaceId::Panel, PointerPhase::Move, 150, 290);
    EXPECT_EQ(app().about_panel.hovered, uint8_t(app::AboutRowId::Shortcuts));
    sim.pointer(SurfaceId::Panel, PointerPhase::Release, 150, 290);
    EXPECT_FALSE(app().about_panel.open);
    EXPECT_TRUE(app().shortcuts_panel.open);
    EXPECT_EQ(shell().surface(SurfaceId::Panel).state.shown_rect.width, 790);

    click_button(19);  // closes whichever of the two is open
    EXPECT_FALSE(app().shortcuts_panel.open || app().about_panel.open);
}

TEST_F(Core, ChoosingAToolClosesPanelsAndTheLaserTrail) {
    sim.hotkey(2);  // Laser
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 100, 100);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 140, 100);
    EXPECT_FALSE(app().tools.laser_trail.empty());
    click_button(14);  // Fundo flyout
    click_button(11);  // Laser off → Mouse
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    EXPECT_TRUE(app().tools.laser_trail.empty());
    EXPECT_FALSE(app().tools.laser_active);
    EXPECT_FALSE(app().flyout);
}

TEST_F(Core, FecharEndsTheLoopOnTheNextStepAndNothingElseHappens) {
    press_button(22);
    int pushes = shell().surface(SurfaceId::Toolbar).push_count;
    auto c = button(22);
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Release, c.x, c.y);
    EXPECT_TRUE(app().quit);
    EXPECT_TRUE(shell().quit_posted());
    EXPECT_EQ(shell().surface(SurfaceId::Toolbar).push_count, pushes) << "the quitting step presents nothing";
}

// A stray click on "Fechar" beside "Recolher" ended a lesson's drawings: with drawings on
// screen it takes a second click, as deleting a template does.
TEST_F(Core, FecharWithDrawingsOnScreenTakesASecondClick) {
    const uint8_t close = uint8_t(ui::ToolbarButton::Close);
    click_button(uint8_t(ui::ToolbarButton::Draw));
    stroke({{400, 400}, {500, 450}});
    click_button(close);
    EXPECT_FALSE(app().quit);
    ASSERT_TRUE(app().toast);
    EXPECT_EQ(bubble_text(), app::CLOSE_CONFIRM_TEXT);
    EXPECT_TRUE(app::bubble_content(app())->warning) << "in red";
    EXPECT_TRUE(shell().surface(SurfaceId::Bubble).state.shown);

    // Another button puts the warning away: the next "Fechar" warns again.
    click_button(uint8_t(ui::ToolbarButton::Magnet));
    EXPECT_FALSE(app().toast);
    click_button(close);
    EXPECT_FALSE(app().quit);
    // So does the warning's running out (a long message stays a little longer than 2.5 s).
    sim.advance_ms(app::toast_lifetime(app::CLOSE_CONFIRM_TEXT).ns / 1'000'000 + 100);
    EXPECT_FALSE(app().toast);
    click_button(close);
    EXPECT_FALSE(app().quit);
    click_button(close);
    EXPECT_TRUE(app().quit);
    EXPECT_TRUE(shell().quit_posted());
}

// A second start exited silently and a teacher who could not find the bar never found it:
// the running copy expands its bar and says it is open.
TEST_F(Core, ASecondStartBringsTheRunningCopyForward) {
    click_button(uint8_t(ui::ToolbarButton::Collapse));
    ASSERT_TRUE(app().toolbar.collapsed);
    platform::Event e;
    e.kind = EventKind::AnotherStart;
    e.surface = SurfaceId::Ticket;  // whichever window of the class the second copy found
    EXPECT_TRUE(sim.send(e).handled);
    EXPECT_FALSE(app().toolbar.collapsed);
    EXPECT_EQ(bubble_text(), app::ALREADY_OPEN_TEXT);
    EXPECT_TRUE(shell().surface(SurfaceId::Bubble).state.shown);
    sim.advance_ms(2400);
    EXPECT_EQ(bubble_text(), app::ALREADY_OPEN_TEXT);
    sim.advance_ms(200);
    EXPECT_EQ(bubble_text(), "") << "for the usual time";
}

TEST_F(Core, SalvarImagemTakesOneScreenshotAfterAFrameWithoutPanels) {
    click_button(13);  // a flyout is open when the button is released
    click_button(18);
    EXPECT_EQ(shell().screenshot_count(), 1);
    EXPECT_FALSE(app().flyout);
    EXPECT_EQ(shell().last_screenshot_rect(), app().monitor);
    EXPECT_EQ(bubble_text(), "Salvo em Imagens\\Lousaviva e copiado");
    EXPECT_EQ(app().toast->anchor, 18);
}

TEST_F(Core, AFailedScreenshotSaysWhy) {
    shell().set_clipboard_answer(std::unexpected(std::string("ocupada")));
    sim.hotkey(6);
    EXPECT_EQ(bubble_text(), "Falha ao salvar: área de transferência: ocupada");
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// "Limpar tudo" from its button and from Ctrl+Alt+X: the drawings, the fading ink and the
// laser trail all go, as one undo step that brings the drawings (only) back.
TEST(ClearAll, ButtonAndHotkeyEmptyDrawingsInkAndTrailAsOneStep) {
    struct Case {
        const char* how;
        bool hotkey;
    };
    for (Case c : {Case{"Limpar tudo button", false}, Case{"Ctrl+Alt+X", true}}) {
        SCOPED_TRACE(c.how);
        Program t;
        t.sim.hotkey(1);
        t.stroke({{10, 10}, {60, 60}});
        t.stroke({{100, 10}, {160, 60}});
        t.app().settings.pen = model::PenKind::Vanishing;
        t.stroke({{200, 200}, {260, 260}});
        t.sim.hotkey(2);  // the laser, its trail following the pointer
        t.sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 300, 300);
        t.sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 340, 300);
        ASSERT_EQ(t.app().document.annotations.size(), 2u);
        ASSERT_FALSE(t.app().tools.freehand.vanishing.empty());
        ASSERT_FALSE(t.app().tools.laser_trail.empty());
        const size_t undo_before = t.app().document.undo.size();

        if (c.hotkey) t.sim.hotkey(5);
        else t.click_button(uint8_t(ui::ToolbarButton::ClearAll));

        EXPECT_TRUE(t.app().document.annotations.empty());
        EXPECT_TRUE(t.app().tools.freehand.vanishing.empty());
        EXPECT_TRUE(t.app().tools.laser_trail.empty());
        ASSERT_EQ(t.app().document.undo.size(), undo_before + 1);
        EXPECT_TRUE(std::holds_alternative<model::edit::Cleared>(t.app().document.undo.back()));
        EXPECT_TRUE(t.app().document.redo.empty());

        t.sim.hotkey(3);
        EXPECT_EQ(t.app().document.annotations.size(), 2u) << "one undo brings both drawings back";
        EXPECT_TRUE(t.app().tools.freehand.vanishing.empty()) << "the ink is gone for good";
    }
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Pixels of a toolbar button in the toolbar window as last presented that have exactly
// this colour (opaque, so premultiplied is the same).
int button_pixels_of(Program& p, ui::ToolbarButton id, base::Rgba colour) {
    auto r = ui::toolbar_button_rect(p.app().toolbar.layout, id);
    EXPECT_TRUE(r);
    if (!r) return 0;
    const auto& pixels = p.shell().surface(SurfaceId::Toolbar).pixels;
    const uint32_t want = render::premultiply(colour);
    int n = 0;
    for (int32_t y = int32_t(r->y); y < int32_t(r->y + r->height); ++y)
        for (int32_t x = int32_t(r->x); x < int32_t(r->x + r->width); ++x) n += pixels.at(x, y) == want;
    return n;
}

// Undo and Redo are drawn in the bright icon colour when there is something to undo or
// redo and in the disabled grey otherwise, as the toolbar window shows them.
TEST(EditButtons, UndoAndRedoLookEnabledExactlyWhenTheyCanAct) {
    constexpr base::Rgba BRIGHT = base::Rgba::from_packed(0xFFECE9E8);
    constexpr base::Rgba GREY = base::Rgba::from_packed(0xFF6C6562);
    using B = ui::ToolbarButton;
    Program p(full_hd(2));  // strokes wide enough to hold pixels of the pure colour
    auto enabled = [&](B id) {
        const int bright = button_pixels_of(p, id, BRIGHT), grey = button_pixels_of(p, id, GREY);
        EXPECT_TRUE((bright > 10) != (grey > 10)) << "one look or the other: " << bright << " / " << grey;
        return bright > 10;
    };
    EXPECT_FALSE(enabled(B::Undo));
    EXPECT_FALSE(enabled(B::Redo));
    p.sim.hotkey(1);
    p.stroke({{10, 10}, {60, 60}});
    EXPECT_TRUE(enabled(B::Undo));
    EXPECT_FALSE(enabled(B::Redo));
    p.sim.hotkey(3);
    EXPECT_FALSE(enabled(B::Undo));
    EXPECT_TRUE(enabled(B::Redo));
    p.sim.hotkey(4);
    EXPECT_TRUE(enabled(B::Undo));
    EXPECT_FALSE(enabled(B::Redo));
}

}  // namespace
}  // namespace apptest
