#pragma once
// The result panel: a run of trades shown to the class — the title and where the trades
// came from, the equity curve in points with money on the right axis, its deepest fall
// shaded and the zero line, the figures, a line per setup, and the "Salvar imagem" and
// "Fechar" buttons. Plain records in, pixels out.

#include <cstddef>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace ui {

// What the panel shows.
struct ResultsPanelView {
    std::string title;
    std::string source;
    std::vector<double> equity;  // cumulative points, [0] before the first day
    size_t fall_from = 0, fall_to = 0;  // the deepest fall's first and last points of the curve
    double point_value = 1;      // money per point, for the right axis
    std::vector<std::string> figures;
    std::vector<std::string> setups;
};

// Where the panel and its parts are, in the pixels of the area's surface.
struct ResultsPanelLayout {
    base::RectF box;
    base::RectF curve;  // the plot of the equity curve
    base::RectF save;   // "Salvar imagem"
    base::RectF close;  // "Fechar"
    float scale = 1;
};

// The panel centred in `area` at the scale, shrunk to fit it with a margin.
ResultsPanelLayout layout_results_panel(const base::RectF& area, float scale, size_t figure_lines,
                                        size_t setup_lines);

inline constexpr const char* RESULTS_SAVE_TEXT = "Salvar imagem";
inline constexpr const char* RESULTS_CLOSE_TEXT = "Fechar";

// The x of point i of the curve and the y of a value of points in the plot.
float curve_x(const base::RectF& plot, size_t i, size_t count);
float curve_y(const base::RectF& plot, double points, double low, double high);
// The curve's point range with the zero line in it.
void curve_range(const std::vector<double>& equity, double& low, double& high);

// Paints the panel into the target at the layout (coordinates of the target).
void paint_results_panel(render::PixmapView target, const ResultsPanelView& view, const ResultsPanelLayout& layout,
                         const render::TextRenderer& text);

}  // namespace ui
