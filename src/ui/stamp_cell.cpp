#include "ui/stamp_cell.h"

#include <algorithm>

#include "ui/draw.h"

namespace ui {

void paint_stamp_cell(render::PixmapView pm, model::StampKind, const base::RectF& cell, base::Rgba colour,
                      uint32_t, float s, const render::TextRenderer*) {
    // Until the stamp painter draws each stamp here, every cell shows a disc of the size a
    // round stamp would take.
    const float size = std::min(0.8f * (cell.height - 6 * s), 0.9f * (cell.width - 6 * s));
    if (size <= 0) return;
    draw::fill_circle(pm, cell.centre(), 0.4f * size, colour);
}

}  // namespace ui
