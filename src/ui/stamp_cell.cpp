#include "ui/stamp_cell.h"

#include <algorithm>
#include <string_view>

#include "render/text/text_renderer.h"
#include "ui/stamp_paint.h"

namespace ui {

float stamp_cell_size(model::StampKind stamp, const base::RectF& cell, float s, const render::TextRenderer* text) {
    // A labelled pill is 0.8 × size high and as wide as its label plus 0.7 × size: its
    // label's advance at 42 px gives the width of a pill of size 100.
    float hf = 1, wf = 1;
    const std::string_view label = stamp_label(stamp);
    if (!label.empty()) {
        hf = 0.8f;
        wf = ((text ? text->measure_line(label, 42) : 0) + 70) / 100;
    }
    return std::min(0.8f * (cell.height - 6 * s) / hf, 0.9f * (cell.width - 6 * s) / wf);
}

void paint_stamp_cell(render::PixmapView pm, model::StampKind stamp, const base::RectF& cell, base::Rgba colour,
                      uint32_t next_number, float s, const render::TextRenderer* text) {
    const float size = stamp_cell_size(stamp, cell, s, text);
    if (!(size > 0)) return;
    draw_stamp(pm, stamp, cell.centre(), size, next_number, colour, text);
}

}  // namespace ui
