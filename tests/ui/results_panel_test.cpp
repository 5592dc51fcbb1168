// The result panel's layout and curve: the panel stays inside its area at any scale, and the
// shade of the deepest fall covers exactly the days between its peak and its trough.

#include <gtest/gtest.h>

#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "ui/results_panel.h"

namespace {

TEST(ResultsPanel, StaysInsideItsAreaWithItsButtonsInside) {
    struct Case {
        base::RectF area;
        float scale;
    };
    for (const Case& c : {Case{{400, 200, 1000, 600}, 1}, Case{{0, 0, 2880, 1620}, 1.5f}, Case{{100, 100, 500, 300}, 2}}) {
        const auto l = ui::layout_results_panel(c.area, c.scale, 7, 3);
        EXPECT_GE(l.box.x, c.area.x);
        EXPECT_GE(l.box.y, c.area.y);
        EXPECT_LE(l.box.right(), c.area.right());
        EXPECT_LE(l.box.bottom(), c.area.bottom());
        for (const base::RectF& r : {l.save, l.close}) {
            EXPECT_GE(r.x, l.box.x);
            EXPECT_LE(r.right(), l.box.right());
        }
        EXPECT_LE(l.save.right(), l.close.x) << "Salvar imagem sits left of Fechar";
    }
}

TEST(ResultsPanel, TheShadeCoversTheDeepestFallOnly) {
    const ui::ResultsPanelView view{.title = "Resultado do robô",
                                    .source = "WINFUT",
                                    .equity = {0, 100, 300, 250, 50, 120, 400},
                                    .fall_from = 2,
                                    .fall_to = 4,
                                    .point_value = 0.2,
                                    .figures = {},
                                    .setups = {}};
    const auto l = ui::layout_results_panel({0, 0, 1000, 700}, 1, 0, 0);
    render::Pixmap pm(1000, 700);
    const render::TextRenderer no_font;
    ui::paint_results_panel(pm.view(), view, l, no_font);
    const float n = float(view.equity.size());
    auto x_of = [&](size_t i) { return int32_t(ui::curve_x(l.curve, i, size_t(n))); };
    const int32_t y = int32_t(l.curve.y + 4);  // above the curve's line, under the grid's top
    const uint32_t plain = pm.at(x_of(1) + 3, y);
    const uint32_t shaded = pm.at((x_of(2) + x_of(4)) / 2, y);
    EXPECT_NE(plain, shaded);
    EXPECT_EQ(pm.at(x_of(5) + 3, y), plain) << "after the trough the plot is not shaded";
    // Red leads in the shade.
    EXPECT_GT((shaded >> 16) & 0xFF, (plain >> 16) & 0xFF);
}

}  // namespace
