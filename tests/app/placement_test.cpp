// Placement of panels, the bubble and the ticket beside the toolbar, inside the monitor.

#include <gtest/gtest.h>

#include "app/placement.h"

namespace {

using app::PanelAlign;
using app::ToolbarFrame;
using base::RectF;
using base::RectI;
using ui::ToolbarOrientation;

const RectI MONITOR{0, 0, 1920, 1080};

TEST(PanelPlacement, VerticalBarOpensToTheRightOrToTheLeftWhenThereIsNoRoom) {
    RectF button{7, 100, 30, 30};
    ToolbarFrame left{{16, 185, 44, 710}, ToolbarOrientation::Vertical};
    auto r = app::place_panel(186, 74, button, left, MONITOR, 1, PanelAlign::NearEdge);
    EXPECT_EQ(r, (RectI{16 + 44 + 8, 185 + 100 - 8, 186, 74}));

    ToolbarFrame right{{1870, 185, 44, 710}, ToolbarOrientation::Vertical};
    r = app::place_panel(186, 74, button, right, MONITOR, 1, PanelAlign::NearEdge);
    EXPECT_EQ(r.x, 1870 - 8 - 186);

    // Ending exactly at the monitor's right edge still fits on the right.
    ToolbarFrame edge{{1920 - 186 - 8 - 44, 185, 44, 710}, ToolbarOrientation::Vertical};
    r = app::place_panel(186, 74, button, edge, MONITOR, 1, PanelAlign::NearEdge);
    EXPECT_EQ(r.x + r.width, 1920);
}

TEST(PanelPlacement, HorizontalBarOpensBelowInTheUpperHalfAndAboveInTheLowerHalf) {
    RectF about{600, 7, 30, 30};
    ToolbarFrame top{{300, 8, 710, 44}, ToolbarOrientation::Horizontal};
    auto r = app::place_panel(300, 348, about, top, MONITOR, 1, PanelAlign::FarEdge);
    EXPECT_EQ(r.y, 8 + 44 + 8);
    EXPECT_EQ(r.x + r.width, 300 + 630) << "far edges line up";

    ToolbarFrame bottom{{300, 1028, 710, 44}, ToolbarOrientation::Horizontal};
    r = app::place_panel(300, 348, about, bottom, MONITOR, 1, PanelAlign::FarEdge);
    EXPECT_EQ(r.y, 1028 - 8 - 348);
}

TEST(PanelPlacement, AMissingButtonAnchorsAtTheToolbarOriginAndIsClampedIn) {
    // Collapsed bar near the bottom: the about panel would end at the toolbar's top.
    ToolbarFrame collapsed{{16, 1000, 44, 58}, ToolbarOrientation::Vertical};
    auto r = app::place_panel(300, 348, std::nullopt, collapsed, MONITOR, 1, PanelAlign::FarEdge);
    EXPECT_EQ(r.y, 1000 - 348);
    ToolbarFrame corner{{16, 100, 44, 58}, ToolbarOrientation::Vertical};
    r = app::place_panel(300, 348, std::nullopt, corner, MONITOR, 1, PanelAlign::FarEdge);
    EXPECT_EQ(r.y, 0) << "clamped to the monitor's top";
}

TEST(PanelPlacement, ClampKeepsTheTopLeftWhenThePanelIsLargerThanTheMonitor) {
    RectI small{100, 50, 640, 480};
    EXPECT_EQ(app::clamp_into({-30, 700, 790, 544}, small), (RectI{100, 50, 790, 544}));
    EXPECT_EQ(app::clamp_into({700, 500, 100, 100}, small), (RectI{640, 430, 100, 100}));
    EXPECT_EQ(app::clamp_into({200, 100, 100, 100}, small), (RectI{200, 100, 100, 100}));
}

TEST(PanelPlacement, ScaledGapsRoundToWholePixels) {
    RectF button{10.5f, 150, 45, 45};
    ToolbarFrame bar{{24, 100, 66, 1065}, ToolbarOrientation::Vertical};
    auto r = app::place_panel(279, 111, button, bar, MONITOR, 1.5f, PanelAlign::NearEdge);
    EXPECT_EQ(r.x, 24 + 66 + 12);
    EXPECT_EQ(r.y, 100 + 150 - 12);
}

TEST(BubblePlacement, CentredOnTheButtonBesideTheBar) {
    RectF button{7, 100, 30, 30};
    ToolbarFrame vertical{{16, 185, 44, 710}, ToolbarOrientation::Vertical};
    auto r = app::place_bubble(80, 24, button, vertical, MONITOR, 1);
    EXPECT_EQ(r, (RectI{16 + 44 + 6, 185 + 115 - 12, 80, 24}));

    ToolbarFrame horizontal{{300, 1028, 710, 44}, ToolbarOrientation::Horizontal};
    RectF hb{100, 7, 30, 30};
    r = app::place_bubble(81, 24, hb, horizontal, MONITOR, 1);
    EXPECT_EQ(r.y, 1028 - 6 - 24);
    EXPECT_NEAR(r.x + 40.5, 300 + 115, 0.5);

    // Near the right edge of the monitor it goes to the bar's left.
    ToolbarFrame right{{1870, 185, 44, 710}, ToolbarOrientation::Vertical};
    r = app::place_bubble(80, 24, button, right, MONITOR, 1);
    EXPECT_EQ(r.x, 1870 - 6 - 80);
}

TEST(TicketPlacement, DefaultCornerMovedOffsetAndClamp) {
    RectF chart{100, 100, 800, 500};
    RectI monitor{1920, 0, 1920, 1080};
    const app::ToolbarFrame bar{{3700, 100, 76, 700}, ui::ToolbarOrientation::Vertical};  // far from the chart
    auto r = app::place_ticket(200, 120, chart, std::nullopt, monitor, 1, bar);
    // Bottom right of the plot, left of the 76-pixel price axis.
    EXPECT_EQ(r, (RectI{1920 + 100 + 800 - 76 - 10 - 200, 100 + 500 - 120 - 10 - 22, 200, 120}));
    r = app::place_ticket(200, 120, chart, base::Point{700, -50}, monitor, 1, bar);
    EXPECT_EQ(r.x, 1920 + 100 + 600) << "kept inside the chart";
    EXPECT_EQ(r.y, 100);
    // A chart smaller than the ticket keeps the ticket at the chart's corner.
    r = app::place_ticket(200, 120, RectF{50, 60, 100, 80}, std::nullopt, monitor, 1, bar);
    EXPECT_EQ(r.x, 1920 + 50);
    EXPECT_EQ(r.y, 60);
}

// The maximised chart once put the ticket over "Limpar tudo" … "Fechar" of a bar at the
// chart's edge: the ticket never overlaps the bar.
TEST(TicketPlacement, TheMaximisedChartPutsTheTicketOverTheToolbar) {
    const RectI monitor{0, 0, 1920, 1080};
    const RectF maximised{0, 0, 1920, 1080};
    auto clear = [](const RectI& a, const RectI& b) {
        return a.right() <= b.x || b.right() <= a.x || a.bottom() <= b.y || b.bottom() <= a.y;
    };
    struct Case {
        const char* name;
        app::ToolbarFrame bar;
        std::optional<base::Point> moved;
        RectI expected;
    };
    const Case cases[] = {
        // Beside an upright bar over the usual corner, at the usual height: on its right there
        // is no room inside the chart, so on its left.
        {"over the corner", {{1680, 90, 76, 900}, ui::ToolbarOrientation::Vertical}, std::nullopt,
         {1680 - 10 - 212, 1080 - 304 - 32, 212, 304}},
        // On the right edge the usual corner, left of the price axis, is already clear.
        {"right edge", {{1844, 90, 76, 900}, ui::ToolbarOrientation::Vertical}, std::nullopt, {1622, 744, 212, 304}},
        // Above a lying bar along the bottom.
        {"bottom edge", {{400, 1004, 1100, 76}, ui::ToolbarOrientation::Horizontal}, base::Point{420, 900},
         {420, 1004 - 10 - 304, 212, 304}},
        // Dragged onto the bar: put beside it.
        {"moved onto the bar", {{0, 90, 76, 900}, ui::ToolbarOrientation::Vertical}, base::Point{20, 300},
         {86, 300, 212, 304}},
        // A lying bar at the top with the ticket dragged onto it: below it.
        {"top edge", {{300, 0, 1100, 76}, ui::ToolbarOrientation::Horizontal}, base::Point{500, 20},
         {500, 86, 212, 304}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RectI r = app::place_ticket(212, 304, maximised, c.moved, monitor, 1, c.bar);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(clear(r, c.bar.rect));
    }
    // Nothing clear anywhere: the usual corner, inside the chart.
    const app::ToolbarFrame everywhere{{0, 0, 1920, 1080}, ui::ToolbarOrientation::Vertical};
    EXPECT_EQ(app::place_ticket(212, 304, maximised, std::nullopt, monitor, 1, everywhere), (RectI{1622, 744, 212, 304}));
}

TEST(BubblePlacement, StatusMessagesCollideWithOpenPanels) {
    const RectF button{7, 300, 30, 30};
    const ToolbarFrame left{{16, 185, 44, 710}, ToolbarOrientation::Vertical};
    const ToolbarFrame right{{1860, 185, 44, 710}, ToolbarOrientation::Vertical};
    const ToolbarFrame top{{400, 10, 710, 44}, ToolbarOrientation::Horizontal};
    struct Case {
        const char* name;
        ToolbarFrame bar;
        std::optional<RectI> panel;
        RectI expected;
    };
    const Case cases[] = {
        {"no panel: beside the bar", left, std::nullopt, {66, 185 + 300 + 15 - 20, 200, 40}},
        {"a panel elsewhere is left alone", left, RectI{68, 40, 186, 100}, {66, 480, 200, 40}},
        {"over the panel: beyond it", left, RectI{68, 400, 186, 300}, {68 + 186 + 6, 480, 200, 40}},
        {"bar on the right edge", right, RectI{1666, 400, 186, 300}, {1666 - 6 - 200, 480, 200, 40}},
        {"lying bar: below the panel", top, RectI{390, 62, 300, 200}, {615, 268, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RectF anchor = c.bar.orientation == ToolbarOrientation::Vertical ? button : RectF{300, 7, 30, 30};
        const RectI r = app::place_bubble(200, 40, anchor, c.bar, MONITOR, 1, c.panel);
        EXPECT_EQ(r, c.expected);
        if (c.panel) {
            EXPECT_FALSE(app::overlaps(r, *c.panel));
        }
    }
}

}  // namespace
