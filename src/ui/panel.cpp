/*
 * Clears the target, fills it with a rounded box of radius 12 × scale, then strokes a one-pixel
 * edge inset half a pixel so the line covers whole pixels.
 */
#include "ui/panel.h"

#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace ui {

void paint_panel_background(render::PixmapView target, float s) {
    target.clear();
    render::Path box;
    float w = float(target.width), h = float(target.height);
    box.add_round_rect({0, 0, w, h}, 12 * s);
    render::fill_path(target, box, PANEL_BACKGROUND);
    render::Path edge;
    edge.add_round_rect({0.5f, 0.5f, w - 1, h - 1}, 12 * s);
    render::Stroke outline;
    outline.width = 1;
    render::stroke_path(target, edge, outline, PANEL_OUTLINE);
}

}  // namespace ui
