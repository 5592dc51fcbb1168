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
    auto r = app::place_ticket(200, 120, chart, std::nullopt, monitor, 1);
    EXPECT_EQ(r, (RectI{1920 + 110, 100 + 500 - 120 - 10 - 22, 200, 120}));
    r = app::place_ticket(200, 120, chart, base::Point{700, -50}, monitor, 1);
    EXPECT_EQ(r.x, 1920 + 100 + 600) << "kept inside the chart";
    EXPECT_EQ(r.y, 100);
    // A chart smaller than the ticket keeps the ticket at the chart's corner.
    r = app::place_ticket(200, 120, RectF{50, 60, 100, 80}, std::nullopt, monitor, 1);
    EXPECT_EQ(r.x, 1920 + 50);
    EXPECT_EQ(r.y, 60);
}

}  // namespace
