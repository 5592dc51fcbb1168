// Start-up: the App's start values, the first frame and the registered hotkeys.

#include "fixture.h"

namespace apptest {
namespace {

// Each field is checked against the state a freshly built App has before any input arrives, so
// changing any default fails this test.
TEST_F(Core, StartsWithTheDefaultsOfEveryRun) {
    const auto& a = app();
    EXPECT_EQ(a.settings.tool, app::ToolMode::Mouse);
    EXPECT_FALSE(a.settings.shape) << "the Draw tool starts with the pen";
    EXPECT_EQ(a.settings.pen, model::PenKind::Pen);
    EXPECT_EQ(a.settings.trade_tool, model::TradeTool::Candle);
    EXPECT_EQ(a.settings.stamp, model::StampKind::Buy);
    EXPECT_EQ(a.settings.width_index, 1u);
    EXPECT_EQ(a.settings.text_size_index, 1u);
    EXPECT_EQ(a.settings.stamp_size_index, 1u);
    EXPECT_EQ(a.settings.candle_width_index, 3u);
    EXPECT_EQ(a.settings.ink, (base::Rgba{255, 45, 166, 255}));
    EXPECT_EQ(a.settings.board_colour, (base::Rgba{255, 255, 255, 255}));
    EXPECT_FALSE(a.settings.board_on);
    EXPECT_FALSE(a.settings.magnet);
    EXPECT_FALSE(a.settings.gap_armed);
    EXPECT_FALSE(a.toolbar.collapsed);
    EXPECT_EQ(a.toolbar.layout.orientation, ui::ToolbarOrientation::Vertical);
    EXPECT_EQ(a.toolbar.hovered, app::NO_BUTTON);
    EXPECT_EQ(a.toolbar.pressed, app::NO_BUTTON);
    EXPECT_EQ(a.tooltip.state, app::TooltipState::None);
    EXPECT_FALSE(a.flyout || a.about_panel.open || a.shortcuts_panel.open || a.toast);
    EXPECT_TRUE(a.document.annotations.empty());
    EXPECT_TRUE(a.document.undo.empty());
    EXPECT_FALSE(a.replay.open);
    EXPECT_EQ(a.replay.speed_index, 3);
    EXPECT_FALSE(a.quit);
    EXPECT_TRUE(a.text.has_font());
}

TEST_F(Core, ToolbarStartsVerticalAtTheLeftEdgeVerticallyCentred) {
    // 44 × 710 at 96 dpi: x = 16, y = (1080 − 710) / 2.
    EXPECT_EQ(app().toolbar.rect(), (base::RectI{16, 185, 44, 710}));
    // The shell's record of the toolbar surface must match the App's own rectangle, so the first
    // frame has already been pushed to it.
    auto tb = shell().surface(SurfaceId::Toolbar).state;
    EXPECT_TRUE(tb.shown);
    EXPECT_EQ(tb.shown_rect, (base::RectI{16, 185, 44, 710}));
}

TEST_F(Core, FirstFrameShowsCanvasAndToolbarOnly) {
    auto canvas = shell().surface(SurfaceId::Canvas).state;
    EXPECT_TRUE(canvas.shown);
    // The canvas covers the whole 1920 × 1080 monitor from its origin.
    EXPECT_EQ(canvas.shown_rect, (base::RectI{0, 0, 1920, 1080}));
    for (auto s : {SurfaceId::Panel, SurfaceId::Bubble, SurfaceId::Ticket, SurfaceId::ChartInput})
        EXPECT_FALSE(shell().surface(s).state.shown) << int(s);
    // Mouse mode: an empty transparent canvas that lets every click through.
    EXPECT_TRUE(shell().canvas_click_through());
    // The centre pixel reads 0, fully transparent, because nothing has been drawn yet.
    EXPECT_EQ(canvas_pixel(960, 540), 0u);
}

TEST_F(Core, RegistersTheEighteenCtrlAltHotkeysAndNothingElse) {
    const auto& hk = shell().hotkeys();
    // Asserting the count first stops the test before the loop looks up ids that are absent.
    ASSERT_EQ(hk.size(), 18u);
    const uint32_t keys[] = {0x44, 0x4C, 0x5A, 0x59, 0x58, 0x53, 0x48, 0x43, 0x4D,
                             0x42, 0x41, 0x47, 0x27, 0x25, 0x20, 0x26, 0x28, 0x30};
    // Ids run from 1 to 18 and keys[id - 1] holds the key expected for each id, so the table must
    // stay in id order.
    for (int id = 1; id <= 18; ++id) {
        ASSERT_TRUE(hk.contains(id)) << id;
        // Every hotkey carries the same modifier mask.
        EXPECT_EQ(hk.at(id).modifiers, 0x4003u) << id;
        EXPECT_EQ(hk.at(id).virtual_key, keys[id - 1]) << id;
    }
}

TEST_F(Core, AnIdleProgramArmsNoTimer) {
    EXPECT_TRUE(shell().timers().empty());
    // Moving over empty canvas and toolbar background changes nothing that animates.
    sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
    // Advancing the simulated clock by a second would expose a timer that the move armed, even one
    // meant to fire later.
    sim.advance_ms(1000);
    EXPECT_TRUE(shell().timers().empty());
}

class ScaledCore : public Core {
protected:
    // Builds the base fixture on a full HD monitor scaled by 1.5 instead of the default scale.
    ScaledCore() : Core(full_hd(1.5f)) {}
};

TEST_F(ScaledCore, SizesFollowTheMonitorScale) {
    // round(44 × 1.5) = 66 thick; left edge at round(16 × 1.5) = 24.
    auto r = app().toolbar.rect();
    EXPECT_EQ(r.x, 24);
    EXPECT_EQ(r.width, 66);
    // The height is not pinned here; only vertical centring is required, using integer division on
    // the 1080-pixel-high monitor.
    EXPECT_EQ(r.y, (1080 - r.height) / 2);
}

// Builds its own headless shell and App, without the fixture, so the App can be destroyed while a
// channel handle is still held.
TEST(Startup, DestroyingTheAppClosesTheChannelsSoLateWorkersWakeNobody) {
    platform::HeadlessShell shell;
    auto app = app::create_app(shell, shell.monitor_at(0, 0));
    // Holds a handle to the ai channel that outlives the App.
    auto channel = app->channels.ai;
    app.reset();
    // Once the App is destroyed, send reports failure instead of accepting the answer.
    EXPECT_FALSE(channel->send(app::AiAnswer{1, std::unexpected(std::string("tarde"))}));
    // No wake request reaches the shell either.
    EXPECT_TRUE(shell.take_wakes().empty());
}

}  // namespace
}  // namespace apptest
