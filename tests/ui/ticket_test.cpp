// The order ticket's layout at two scales, what a point hits, its tooltips,
// and the looks of its collapse button and of the armed level.

#include <gtest/gtest.h>

#include <cmath>

#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "support/test_support.h"
#include "ui/ticket.h"

namespace {

using ui::TicketControl;

// A linear search by id. A missing control records a non-fatal failure and returns an empty rect.
base::RectF rect_of(const ui::TicketLayout& l, TicketControl id) {
    for (const auto& b : l.buttons)
        if (b.id == id) return b.rect;
    ADD_FAILURE() << "no control " << int(id);
    return {};
}

TEST(TicketLayout, RowsAndSizesAtTwoScales) {
    for (float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        const auto l = ui::layout_ticket(s, false);
        EXPECT_EQ(l.width, int32_t(std::round(212 * s)));
        // At 1.5 these give margin 15, inner 288 and spacing 6.
        const float margin = std::round(10 * s), inner = std::round(192 * s), spacing = std::round(4 * s);
        // Six equal navigation buttons across the inner width.
        const auto first = rect_of(l, TicketControl::PreviousDay), last = rect_of(l, TicketControl::RestartDay);
        // Five gaps between six buttons: at 1.5 that is (288 − 30) / 6 = 43.
        EXPECT_FLOAT_EQ(first.width, (inner - 5 * spacing) / 6);
        EXPECT_FLOAT_EQ(first.y, std::round(26 * s));
        EXPECT_FLOAT_EQ(first.height, std::round(28 * s));
        EXPECT_FLOAT_EQ(first.x, margin);
        EXPECT_NEAR(last.right(), margin + inner, 1e-3);
        // Pairs split the inner width less one gap; nothing leaves the ticket.
        const auto buy = rect_of(l, TicketControl::Buy), sell = rect_of(l, TicketControl::Sell);
        // At 1.5 this is (288 − round(9)) / 2 = 139.5, so pair widths may be fractional.
        EXPECT_FLOAT_EQ(buy.width, (inner - std::round(6 * s)) / 2);
        EXPECT_FLOAT_EQ(buy.height, std::round(38 * s));
        EXPECT_NEAR(sell.right(), margin + inner, 1e-3);
        EXPECT_FLOAT_EQ(rect_of(l, TicketControl::Minus).width, std::round(30 * s));
        EXPECT_FLOAT_EQ(rect_of(l, TicketControl::Step10).height, std::round(22 * s));
        // Every control must lie within the ticket's own width and height.
        for (const auto& b : l.buttons) {
            EXPECT_GE(b.rect.x, 0);
            EXPECT_LE(b.rect.right(), float(l.width));
            EXPECT_LE(b.rect.bottom(), float(l.height));
        }
        const auto collapse = rect_of(l, TicketControl::Collapse);
        // The collapse button is placed from an unrounded 4 × s: at 1.5 its right edge is 318 − 6
        // = 312.
        EXPECT_FLOAT_EQ(collapse.right(), float(l.width) - 4 * s);
        EXPECT_FLOAT_EQ(collapse.y, 3 * s);

        // Collapsed, the navigation row is the last thing on it.
        const auto c = ui::layout_ticket(s, true);
        EXPECT_LT(c.height, l.height);
        // The expanded layout's Buy centre hits nothing once collapsed, while the navigation row
        // keeps its place.
        EXPECT_FALSE(ui::ticket_hit(c, rect_of(l, TicketControl::Buy).centre()));
        EXPECT_EQ(ui::ticket_hit(c, first.centre()), TicketControl::PreviousDay);
    }
}

TEST(TicketLayout, HitsHeaderAndTooltips) {
    const auto l = ui::layout_ticket(1, false);
    EXPECT_EQ(ui::ticket_hit(l, rect_of(l, TicketControl::Flatten).centre()), TicketControl::Flatten);
    // (30, 10) lies in the strip above the navigation row, which starts at y 26 at scale 1.
    EXPECT_TRUE(ui::ticket_header_hit(l, {30, 10}));
    EXPECT_FALSE(ui::ticket_header_hit(l, rect_of(l, TicketControl::Collapse).centre()));
    EXPECT_FALSE(ui::ticket_header_hit(l, rect_of(l, TicketControl::StepBack).centre()));
    EXPECT_EQ(ui::ticket_tooltip(TicketControl::Collapse, false), "Minimizar a boleta");
    EXPECT_EQ(ui::ticket_tooltip(TicketControl::Collapse, true), "Expandir a boleta");
    const char* nav[] = {"Dia anterior", "Voltar um candle", "Play / pausa", "Avançar um candle", "Próximo dia",
                         "Recomeçar o dia"};
    // The cast assumes the six navigation controls are enumerator values 1 to 6, in this order.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui::ticket_tooltip(TicketControl(1 + i), false), nav[i]);
    // Controls without a tooltip return an empty optional.
    EXPECT_FALSE(ui::ticket_tooltip(TicketControl::Buy, false));
}

TEST(TicketPaint, CollapseButtonShowsNoFillAtRestAndTheArmedLevelIsLit) {
    const auto text = render::TextRenderer::load_from_folder(testing_support::font_dir());
    const auto l = ui::layout_ticket(1, false);
    render::Pixmap pm(l.width, l.height);
    ui::TicketView view;
    view.stop = "Stop";
    view.target = "Alvo";
    view.target_armed = true;
    ui::paint_ticket(pm.view(), l, view, text);
    // A corner of the collapse button shows the panel, not a dark square.
    const auto collapse = rect_of(l, TicketControl::Collapse);
    // A point just inside the button's corner. A red channel above 0x10 rules out a near-black
    // fill.
    const uint32_t corner = pm.view().at(int32_t(collapse.x + 3), int32_t(collapse.y + 10));
    EXPECT_GT(render::pixel_r(corner), 0x10);
    // The armed "Alvo" takes the accent; "Stop" keeps the rest fill.
    const auto target = rect_of(l, TicketControl::Target), stop = rect_of(l, TicketControl::Stop);
    const uint32_t lit = pm.view().at(int32_t(target.x + 4), int32_t(target.y + 4));
    // The lit fill must carry the exact blue byte of the accent, while the resting Stop fill stays
    // below 0x60.
    EXPECT_EQ(render::pixel_b(lit), 0xEB);
    const uint32_t rest = pm.view().at(int32_t(stop.x + 4), int32_t(stop.y + 4));
    EXPECT_LT(render::pixel_b(rest), 0x60);
}

}  // namespace
