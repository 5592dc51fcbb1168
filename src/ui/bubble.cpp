/*
 * Clears the target, fills and outlines a rounded box, then draws the text on one line, padded on
 * the left and vertically centred.
 */
#include "ui/bubble.h"

#include "render/raster/raster.h"

namespace ui {

void paint_bubble(render::PixmapView target, std::string_view text, const render::TextRenderer& renderer,
                  float s, bool warning) {
    target.clear();
    float w = float(target.width), h = float(target.height);
    render::Path box;
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it covers whole pixels.
    box.add_round_rect({0.5f, 0.5f, w - 1, h - 1}, 5 * s);
    render::fill_path(target, box, base::rgb(74, 76, 82));
    render::Stroke outline;
    outline.width = 1;
    render::stroke_path(target, box, outline, base::rgb(58, 61, 68));
    float px = 12 * s;
    renderer.draw_line(target, text, 9 * s, h / 2 + 0.36f * px, px,
                       warning ? base::rgb(255, 110, 110) : base::rgb(232, 233, 236));
}

}  // namespace ui
