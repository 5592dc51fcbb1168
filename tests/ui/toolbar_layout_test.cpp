// Toolbar geometry: sizes at several scales, button order and placement, hit-testing,
// the state table behind the button looks, and the drag helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/toolbar.h"

namespace {

using ui::ToolbarButton;
using ui::ToolbarOrientation;
using ui::ToolbarPaintState;
constexpr auto V = ToolbarOrientation::Vertical;
constexpr auto H = ToolbarOrientation::Horizontal;

TEST(ToolbarLayout, WindowSizeAtEachScaleOrientationAndState) {
    struct Case {
        float scale;
        bool collapsed;
        ToolbarOrientation orientation;
        int32_t width, height;
    };
    // 1.5: thickness 66, button 45, lead 24, slot round(16.5) = 17, trail round(7.5) = 8,
    // inset 10.5 → ceil(8 + 10.5 + 1048) = 1067 expanded, ceil(8 + 10.5 + 69) = 88 collapsed.
    const Case cases[] = {
        {1.0f, false, H, 710, 44}, {1.0f, false, V, 44, 710}, {1.0f, true, H, 58, 44}, {1.0f, true, V, 44, 58},
        {1.5f, false, H, 1067, 66}, {1.5f, false, V, 66, 1067}, {1.5f, true, H, 88, 66}, {1.5f, true, V, 66, 88},
    };
    for (const Case& c : cases) {
        auto layout = ui::layout_toolbar(c.scale, c.collapsed, c.orientation);
        SCOPED_TRACE(std::to_string(c.scale) + (c.collapsed ? " collapsed" : " expanded") +
                     (c.orientation == H ? " horizontal" : " vertical"));
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.orientation, c.orientation);
        EXPECT_EQ(layout.collapsed, c.collapsed);
        EXPECT_FLOAT_EQ(layout.scale, c.scale);
    }
}

TEST(ToolbarLayout, ButtonsRunWithoutGapsFromTheLeadingEndInBarOrder) {
    auto layout = ui::layout_toolbar(1.0f, false, H);
    const uint8_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};
    ASSERT_EQ(layout.buttons.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(uint8_t(layout.buttons[i].id), order[i]) << i;

    const auto& first = layout.buttons.front();
    EXPECT_EQ(first.rect(), (base::RectF{16, 7, 30, 30}));
    // Within a group each button starts where the previous one ends; a group starts one
    // separator slot (11 px) after the previous group.
    EXPECT_FLOAT_EQ(layout.buttons[14].x, 16 + 14 * 30);
    EXPECT_FLOAT_EQ(layout.buttons[15].x, 466 + 11);
    EXPECT_FLOAT_EQ(layout.buttons[19].x, 597 + 11);
    EXPECT_FLOAT_EQ(layout.buttons.back().x + layout.buttons.back().width, 698);

    ASSERT_EQ(layout.separators.size(), 2u);
    EXPECT_EQ(layout.separators[0], (base::RectF{472, 10, 1, 24}));
    EXPECT_EQ(layout.separators[1], (base::RectF{603, 10, 1, 24}));
}

TEST(ToolbarLayout, VerticalIsTheHorizontalBarTransposed) {
    for (float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        auto h = ui::layout_toolbar(scale, false, H);
        auto v = ui::layout_toolbar(scale, false, V);
        ASSERT_EQ(h.buttons.size(), v.buttons.size());
        for (size_t i = 0; i < h.buttons.size(); ++i) {
            EXPECT_EQ(h.buttons[i].id, v.buttons[i].id);
            EXPECT_EQ(h.buttons[i].rect(), (base::RectF{v.buttons[i].y, v.buttons[i].x, v.buttons[i].height,
                                                        v.buttons[i].width}));
        }
        ASSERT_EQ(h.separators.size(), v.separators.size());
        for (size_t i = 0; i < h.separators.size(); ++i) {
            const auto& s = v.separators[i];
            EXPECT_EQ(h.separators[i], (base::RectF{s.y, s.x, s.height, s.width}));
        }
    }
}

TEST(ToolbarLayout, ScaledSeparatorsAreRoundedAlongAndFractionalInThickness) {
    auto layout = ui::layout_toolbar(1.5f, false, H);
    ASSERT_EQ(layout.separators.size(), 2u);
    // round(699 + 8.5) and round(896 + 8.5), half away from zero.
    EXPECT_EQ(layout.separators[0], (base::RectF{708, 15, 1.5f, 36}));
    EXPECT_EQ(layout.separators[1], (base::RectF{905, 15, 1.5f, 36}));
    EXPECT_EQ(layout.buttons.front().rect(), (base::RectF{24, 10.5f, 45, 45}));
    // Below 96 dpi the separator stays a whole pixel thick.
    EXPECT_FLOAT_EQ(ui::layout_toolbar(0.75f, false, V).separators[0].height, 1.0f);
}

// Regression: lengths were rounded from a double product, which at these densities lands
// just below the half that the float product of the scale reaches exactly (30 × 1.4166666f
// is 42.5 in float, 42.4999989 in double), so buttons came out one pixel short.
TEST(ToolbarLayout, LengthsRoundTheFloatProductOfTheScale) {
    for (int dpi : {136, 184, 248, 296, 344, 424, 472}) {
        const float scale = float(dpi) / 96.0f;
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        const float product = 30.0f * scale;
        ASSERT_EQ(product - std::floor(product), 0.5f);  // the case where the precision decides
        auto layout = ui::layout_toolbar(scale, false, V);
        EXPECT_FLOAT_EQ(layout.buttons.front().width, std::floor(product) + 1);
        EXPECT_FLOAT_EQ(layout.buttons.front().height, std::floor(product) + 1);
    }
}

TEST(ToolbarLayout, CollapsedBarHoldsOnlyExpand) {
    for (auto o : {H, V}) {
        auto layout = ui::layout_toolbar(1.0f, true, o);
        ASSERT_EQ(layout.buttons.size(), 1u);
        EXPECT_EQ(layout.buttons[0].id, ToolbarButton::Expand);
        EXPECT_TRUE(layout.separators.empty());
        EXPECT_FALSE(ui::toolbar_button_rect(layout, ToolbarButton::Collapse));
        auto expand = ui::toolbar_button_rect(layout, ToolbarButton::Expand);
        ASSERT_TRUE(expand);
        EXPECT_EQ(*expand, o == H ? (base::RectF{16, 7, 30, 30}) : (base::RectF{7, 16, 30, 30}));
    }
    EXPECT_FALSE(ui::toolbar_button_rect(ui::layout_toolbar(1.0f, false, V), ToolbarButton::Expand));
}

TEST(ToolbarHit, EdgesLeftAndTopInclusiveRightAndBottomExclusive) {
    auto layout = ui::layout_toolbar(1.0f, false, V);  // Mouse at (7,16), Select at (7,46)
    struct Case {
        float x, y;
        std::optional<ToolbarButton> want;
    };
    const Case cases[] = {
        {7, 16, ToolbarButton::Mouse},      {36.99f, 45.99f, ToolbarButton::Mouse},
        {37, 30, std::nullopt},             {6.99f, 30, std::nullopt},
        {20, 15.99f, std::nullopt},         {20, 46, ToolbarButton::Select},
        {22, 9, std::nullopt},              // the grip
        {22, 470, std::nullopt},            // the separator slot
        {22, 478, ToolbarButton::Undo},     {22, 697.9f, ToolbarButton::Close},
        {22, 698, std::nullopt},            {-1, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::toolbar_hit(layout, {c.x, c.y}), c.want) << c.x << "," << c.y;
}

TEST(ToolbarButtons, TooltipsAndBytes) {
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Draw), "Desenhar");
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Replay), "Replay (aula com gráfico real)");
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Magnet), "Ímã (gruda no topo/fundo do candle)");
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Hand), "Mãozinha (arrastar o gráfico do Replay)");
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Collapse), "Recolher");
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Expand), "Expandir");
    EXPECT_EQ(ui::toolbar_tooltip(ToolbarButton::Close), "Fechar");
    for (uint8_t id = 0; id < ui::TOOLBAR_BUTTON_COUNT; ++id) {
        auto b = ui::toolbar_button_from_byte(id);
        ASSERT_TRUE(b);
        EXPECT_FALSE(ui::toolbar_tooltip(*b).empty()) << int(id);
    }
    EXPECT_FALSE(ui::toolbar_button_from_byte(23));
    EXPECT_FALSE(ui::toolbar_button_from_byte(ui::NO_BUTTON));
}

TEST(ToolbarButtons, ActiveAndDisabledFollowTheProgramState) {
    using B = ToolbarButton;
    auto with = [](auto change) {
        ToolbarPaintState s;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        ToolbarPaintState state;
        B button;
        bool active, disabled;
    };
    const Case cases[] = {
        {"mouse tool", with([](auto&) {}), B::Mouse, true, false},
        {"text tool", with([](auto& s) { s.tool = model::ToolMode::Text; }), B::Text, true, false},
        {"text flyout over mouse", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Text; }), B::Text, true, false},
        {"draw flyout opens no text", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Draw; }), B::Text, false, false},
        {"draw tool", with([](auto& s) { s.tool = model::ToolMode::Draw; }), B::Draw, true, false},
        {"draw tool leaves mouse", with([](auto& s) { s.tool = model::ToolMode::Draw; }), B::Mouse, false, false},
        {"stamps flyout", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Stamps; }), B::Stamps, true, false},
        {"templates flyout", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Templates; }), B::Templates, true, false},
        {"template placing", with([](auto& s) { s.template_active = true; }), B::Templates, true, false},
        {"calendar open", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Calendar; }), B::Replay, true, false},
        {"replay waiting", with([](auto& s) { s.replay_active = true; }), B::Replay, true, false},
        {"hand without replay", with([](auto&) {}), B::Hand, false, true},
        {"hand with replay", with([](auto& s) { s.replay_loaded = true; }), B::Hand, false, false},
        {"hand tool", with([](auto& s) { s.tool = model::ToolMode::Hand; s.replay_loaded = true; }), B::Hand, true, false},
        {"bot on", with([](auto& s) { s.bot_on = true; }), B::Bot, true, false},
        {"magnet on", with([](auto& s) { s.magnet_on = true; }), B::Magnet, true, false},
        {"laser", with([](auto& s) { s.tool = model::ToolMode::Laser; }), B::Laser, true, false},
        {"eraser", with([](auto& s) { s.tool = model::ToolMode::Eraser; }), B::Eraser, true, false},
        {"colour flyout", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Color; }), B::Color, true, false},
        {"board shown", with([](auto& s) { s.board_on = true; }), B::Board, true, false},
        {"board flyout", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Board; }), B::Board, true, false},
        {"nothing to undo", with([](auto&) {}), B::Undo, false, true},
        {"something to undo", with([](auto& s) { s.can_undo = true; }), B::Undo, false, false},
        {"nothing to redo", with([](auto& s) { s.can_undo = true; }), B::Redo, false, true},
        {"no drawings", with([](auto&) {}), B::ClearAll, false, true},
        {"drawings", with([](auto& s) { s.has_annotations = true; }), B::ClearAll, false, false},
        {"about open", with([](auto& s) { s.about_open = true; }), B::About, true, false},
        {"close never active", with([](auto& s) { s.open_flyout = ui::FlyoutKind::Bot; }), B::Close, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::toolbar_button_active(c.button, c.state), c.active) << c.what;
        EXPECT_EQ(ui::toolbar_button_disabled(c.button, c.state), c.disabled) << c.what;
    }
}

TEST(ToolbarDrag, OrientationFollowsTheNearerEdgeWithin56ScaledPixels) {
    const base::RectI monitor{0, 0, 1920, 1080};
    struct Case {
        base::Point pointer;
        float scale;
        ToolbarOrientation current, want;
    };
    const Case cases[] = {
        {{900, 55.9f}, 1, V, H},     // near the top: horizontal at once
        {{900, 56}, 1, V, V},        // exactly 56 away: unchanged
        {{900, 1030}, 1, V, H},      // near the bottom
        {{30, 500}, 1, H, V},        // near the left
        {{1900, 500}, 1, H, V},      // near the right
        {{900, 500}, 1, H, H},       // in the middle: unchanged either way
        {{900, 500}, 1, V, V},
        {{20, 20}, 1, V, H},         // a corner at equal distances: horizontal
        {{10, 30}, 1, H, V},         // a corner nearer the side
        {{900, 80}, 1.5f, V, H},     // 84 px at 1.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::toolbar_drag_orientation(c.pointer, monitor, c.scale, c.current), c.want)
            << c.pointer.x << "," << c.pointer.y;
    // A second monitor to the right: edges are its own.
    EXPECT_EQ(ui::toolbar_drag_orientation({1930, 500}, {1920, 0, 1920, 1080}, 1, H), V);
}

// Regression: distances to the edges were signed, so a pointer on the monitor to the right
// (the monitor is not read again during a drag) was "near" the right edge and a horizontal
// bar dragged into the middle of that monitor turned vertical.
TEST(ToolbarDrag, APointerOnTheNeighbouringMonitorIsFarFromTheEdges) {
    const base::RectI first{0, 0, 1920, 1080};
    struct Case {
        base::Point pointer;
        ToolbarOrientation current, want;
    };
    const Case cases[] = {
        {{2880, 540}, H, H},   // the middle of the monitor to the right
        {{2880, 540}, V, V},
        {{-960, 540}, H, H},   // the middle of a monitor to the left
        {{960, 1620}, V, V},   // the middle of a monitor below
        {{960, -540}, V, V},   // above
        {{1950, 540}, H, V},   // just past the right edge: near it
        {{960, 1100}, V, H},   // just past the bottom edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::toolbar_drag_orientation(c.pointer, first, 1, c.current), c.want) << c.pointer.x << "," << c.pointer.y;
}

// The 56 × s reach, exactly at and just inside it, from each of the four edges, for the
// drag orientation (pointer distance) and for the drop snap (edge distance, truncated).
TEST(ToolbarDrag, ReachBoundaryAtEachOfTheFourEdges) {
    const base::RectI m{100, 50, 1920, 1080};  // not at the origin, so offsets matter
    struct Case {
        const char* edge;
        float scale;
        float inside_x, inside_y;  // pointer just inside the reach
        float at_x, at_y;          // pointer exactly at the reach
        ToolbarOrientation turns_to, from;
    };
    const Case orientation[] = {
        {"left", 1, 100 + 55.9f, 600, 100 + 56, 600, V, H},
        {"right", 1, 2020 - 55.9f, 600, 2020 - 56, 600, V, H},
        {"top", 1, 1000, 50 + 55.9f, 1000, 50 + 56, H, V},
        {"bottom", 1, 1000, 1130 - 55.9f, 1000, 1130 - 56, H, V},
        {"left at 1.5", 1.5f, 100 + 83.9f, 600, 100 + 84, 600, V, H},
        {"right at 1.5", 1.5f, 2020 - 83.9f, 600, 2020 - 84, 600, V, H},
        {"top at 1.5", 1.5f, 1000, 50 + 83.9f, 1000, 50 + 84, H, V},
        {"bottom at 1.5", 1.5f, 1000, 1130 - 83.9f, 1000, 1130 - 84, H, V},
    };
    for (const Case& c : orientation) {
        EXPECT_EQ(ui::toolbar_drag_orientation({c.inside_x, c.inside_y}, m, c.scale, c.from), c.turns_to) << c.edge;
        EXPECT_EQ(ui::toolbar_drag_orientation({c.at_x, c.at_y}, m, c.scale, c.from), c.from) << c.edge;
    }

    using P = ui::ToolbarPosition;
    struct Snap {
        const char* edge;
        float scale;
        int32_t w, h;
        ToolbarOrientation o;
        P inside, inside_snapped, at;
    };
    // Reach T = trunc(56 × s), margin round(8 × s): 56 and 8 at 1, 84 and 12 at 1.5.
    const Snap snaps[] = {
        {"left", 1, 44, 710, V, {100 + 55, 200}, {108, 200}, {100 + 56, 200}},
        {"right", 1, 44, 710, V, {2020 - 44 - 55, 200}, {2020 - 8 - 44, 200}, {2020 - 44 - 56, 200}},
        {"top", 1, 710, 44, H, {500, 50 + 55}, {500, 58}, {500, 50 + 56}},
        {"bottom", 1, 710, 44, H, {500, 1130 - 44 - 55}, {500, 1130 - 8 - 44}, {500, 1130 - 44 - 56}},
        {"left at 1.5", 1.5f, 66, 1067, V, {100 + 83, 60}, {112, 60}, {100 + 84, 60}},
        {"right at 1.5", 1.5f, 66, 1067, V, {2020 - 66 - 83, 60}, {2020 - 12 - 66, 60}, {2020 - 66 - 84, 60}},
        {"top at 1.5", 1.5f, 1067, 66, H, {500, 50 + 83}, {500, 62}, {500, 50 + 84}},
        {"bottom at 1.5", 1.5f, 1067, 66, H, {500, 1130 - 66 - 83}, {500, 1130 - 12 - 66}, {500, 1130 - 66 - 84}},
    };
    for (const Snap& c : snaps) {
        EXPECT_EQ(ui::toolbar_snap_position(c.inside, c.w, c.h, c.o, m, c.scale), c.inside_snapped) << c.edge;
        EXPECT_EQ(ui::toolbar_snap_position(c.at, c.w, c.h, c.o, m, c.scale), c.at) << c.edge;
    }
}

TEST(ToolbarDrag, FlippingTheBarHoldsItByTheGrip) {
    EXPECT_EQ(ui::toolbar_grip_grab_offset(1, V), (base::Point{22, 8}));
    EXPECT_EQ(ui::toolbar_grip_grab_offset(1, H), (base::Point{8, 22}));
    EXPECT_EQ(ui::toolbar_grip_grab_offset(1.5f, H), (base::Point{12, 33}));
}

TEST(ToolbarDrag, DropSnapsToTheNearEdgeThenStaysInsideTheMonitor) {
    const base::RectI monitor{0, 0, 1920, 1080};
    using P = ui::ToolbarPosition;
    struct Case {
        const char* what;
        P at;
        int32_t w, h;
        ToolbarOrientation o;
        float scale;
        P want;
    };
    const Case cases[] = {
        {"vertical 40 px from the left", {40, 200}, 44, 710, V, 1, {8, 200}},
        {"vertical 55 px from the left", {55, 200}, 44, 710, V, 1, {8, 200}},
        {"vertical 56 px from the left stays", {56, 200}, 44, 710, V, 1, {56, 200}},
        {"vertical near the right", {1830, 200}, 44, 710, V, 1, {1868, 200}},
        {"vertical near the top is not snapped up", {500, 20}, 44, 710, V, 1, {500, 20}},
        {"horizontal near the top", {300, 30}, 710, 44, H, 1, {300, 8}},
        {"horizontal near the bottom", {300, 1000}, 710, 44, H, 1, {300, 1028}},
        {"horizontal hanging off the right is pulled in", {1500, 500}, 710, 44, H, 1, {1210, 500}},
        {"vertical left of the monitor", {-10, 200}, 44, 710, V, 1, {8, 200}},
        {"scale 1.5: 84 px reach, 12 px margin", {80, 200}, 66, 1067, V, 1.5f, {12, 13}},
        {"centre on another monitor: left alone", {1950, 200}, 44, 710, V, 1, {1950, 200}},
    };
    for (const Case& c : cases) {
        P got = ui::toolbar_snap_position(c.at, c.w, c.h, c.o, monitor, c.scale);
        EXPECT_EQ(got, c.want) << c.what << ": got " << got.x << "," << got.y;
    }
    // A bar larger than the monitor keeps its top-left corner on it.
    P big = ui::toolbar_snap_position({100, 100}, 710, 44, H, {0, 0, 600, 400}, 1);
    EXPECT_EQ(big, (P{0, 100}));
}

}  // namespace
