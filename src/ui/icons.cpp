#include "ui/icons.h"

#include <algorithm>

namespace ui {

IconGrid icon_grid(const base::RectF& rect) {
    const float side = std::min(rect.width, rect.height);
    return {rect.x + (rect.width - side) / 2, rect.y + (rect.height - side) / 2, side / 24};
}

base::Rgba magnet_tip_colour(base::Rgba c) {
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    return luma > 160 ? base::Rgba::from_packed(0xFF111111) : base::Rgba::from_packed(0xFFFFFFFF);
}

void paint_icon(render::PixmapView, const IconSpec&, const base::RectF&, base::Rgba) {}

}  // namespace ui
