// The chart-input catcher over the Replay chart never covers the controls: whatever the
// session did, the toolbar, its open panel and bubble, and the order ticket stay above it.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/frame.h"
#include "app/panels/items.h"
#include "app/panels/panels.h"
#include "app/placement.h"
#include "app/replay/chart_paint.h"
#include "replay_fixture.h"

namespace apptest {
namespace {

class WindowOrder : public ReplayCore {
public:
    void expect_controls_above_chart_input(const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(shell().surface(SurfaceId::ChartInput).state.shown);
        for (SurfaceId id : {SurfaceId::Toolbar, SurfaceId::Ticket, SurfaceId::Panel, SurfaceId::Bubble})
            EXPECT_TRUE(shell().is_above(id, SurfaceId::ChartInput)) << "surface " << int(id);
    }
    // A click on a corner button of the chart, through the chart-input window.
    void click_maximize() {
        const auto corner = app::chart_corner_buttons(app().replay.open->chart_rect, app().scale);
        const auto at = shell().surface(SurfaceId::ChartInput).state.shown_rect;
        const base::Point c = corner.maximize.centre();
        sim.click(SurfaceId::ChartInput, c.x - float(at.x), c.y - float(at.y));
    }
    void wheel_on_chart(int32_t delta) {
        const auto at = shell().surface(SurfaceId::ChartInput).state.shown_rect;
        sim.wheel(SurfaceId::ChartInput, float(at.width) / 2, float(at.height) / 2, delta);
    }
};

// Seen under Wine after a long Replay session: "Comprar" and, over the maximised chart, the
// whole toolbar stopped answering, the chart input being above them.
TEST_F(WindowOrder, TheChartInputEndsAboveTheTicketAndToolbarAfterALongSession) {
    open_replay(day(2026, 3, 10));
    ASSERT_TRUE(app().replay.open);
    ASSERT_EQ(app().settings.tool, app::ToolMode::Mouse);
    expect_controls_above_chart_input("opened");

    // Drawing over the chart hides the catcher; the Mouse tool shows it again.
    click_button(uint8_t(ui::ToolbarButton::Draw));
    stroke({{500, 400}, {560, 430}, {620, 420}});
    click_button(uint8_t(ui::ToolbarButton::Mouse));
    expect_controls_above_chart_input("drawn, then the Mouse tool");

    wheel_on_chart(120);
    wheel_on_chart(-240);
    for (size_t tf : {1u, 2u, 0u}) app::set_replay_timeframe(app(), tf);
    wheel_on_chart(120);
    expect_controls_above_chart_input("zoomed and time frames switched");

    app::hand_button(app());
    drag_canvas({700, 400}, {760, 430});
    click_button(uint8_t(ui::ToolbarButton::Mouse));
    expect_controls_above_chart_input("panned with the hand");

    click_maximize();
    ASSERT_TRUE(app().replay.open->maximized);
    expect_controls_above_chart_input("maximised");
    click_button(uint8_t(ui::ToolbarButton::Color));
    ASSERT_TRUE(app().flyout);
    expect_controls_above_chart_input("a panel open over the maximised chart");
    click_button(uint8_t(ui::ToolbarButton::Color));
    click_maximize();
    click_maximize();
    expect_controls_above_chart_input("restored and maximised again");

    app::close_replay(app());
    open_replay(day(2026, 3, 11));
    click_button(uint8_t(ui::ToolbarButton::Mouse));
    expect_controls_above_chart_input("closed and opened again");
}

// The order the core asks for: bubble and panel over the bar they belong to, the bar, the
// ticket, then the catcher; asked again only when one of them shows, hides or moves.
TEST_F(WindowOrder, TheStackIsAskedOnlyWhenAWindowMoves) {
    open_replay(day(2026, 3, 10));
    ASSERT_TRUE(shell().surface(SurfaceId::ChartInput).state.shown);
    const auto& z = shell().z_order();
    std::vector<SurfaceId> ours;
    for (SurfaceId id : z)
        if (std::ranges::find(app::STACK_OVER_CHART_INPUT, id) != std::end(app::STACK_OVER_CHART_INPUT)) ours.push_back(id);
    EXPECT_TRUE(std::ranges::equal(ours, app::STACK_OVER_CHART_INPUT));

    const int calls = shell().stack_calls();
    sim.advance_ms(100);  // frames go by, no window moves
    EXPECT_EQ(shell().stack_calls(), calls);
    click_maximize();
    EXPECT_EQ(shell().stack_calls(), calls + 1);
    // Hidden, the catcher covers nothing: no stacking until it shows again.
    click_button(uint8_t(ui::ToolbarButton::Draw));
    EXPECT_FALSE(shell().surface(SurfaceId::ChartInput).state.shown);
    EXPECT_EQ(shell().stack_calls(), calls + 1);
}

// "Bot ligado: dê play e ele opera sozinho" sat behind the Bot panel it was anchored beside:
// a message at a button whose panel is open goes beside the panel.
TEST_F(WindowOrder, StatusMessagesCollideWithOpenPanels) {
    open_replay(day(2026, 3, 10));
    app::open_flyout(app(), ui::FlyoutKind::Bot);
    app::run_item(app(), ui::FlyoutItem::plain(ui::FlyoutItemKind::BotToggle));
    app::sync_frame(app(), shell());
    ASSERT_EQ(bubble_text(), app::BOT_ON_TEXT);
    const auto& panel = shell().surface(SurfaceId::Panel).state;
    const auto& bubble = shell().surface(SurfaceId::Bubble).state;
    ASSERT_TRUE(panel.shown);
    ASSERT_TRUE(bubble.shown);
    EXPECT_FALSE(app::overlaps(panel.shown_rect, bubble.shown_rect));
    EXPECT_GE(bubble.shown_rect.x, panel.shown_rect.right()) << "beside the panel, on its far side from the bar";
    // With the panel closed the message goes back beside the bar.
    app::close_panels(app());
    app::sync_frame(app(), shell());
    EXPECT_LT(shell().surface(SurfaceId::Bubble).state.shown_rect.x, panel.shown_rect.right());
}

}  // namespace
}  // namespace apptest
