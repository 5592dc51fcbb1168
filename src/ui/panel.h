#pragma once
// The dark rounded box that the toolbar and every panel beside it are drawn on.

#include "base/rgba.h"
#include "render/raster/pixmap.h"

namespace ui {

// Fill and one-pixel edge of the toolbar and of the flyouts, about panel and shortcuts sheet.
inline constexpr base::Rgba PANEL_BACKGROUND = base::Rgba::from_packed(0xF7292523);
inline constexpr base::Rgba PANEL_OUTLINE = base::Rgba::from_packed(0xFF443D3A);

// Clears the target and draws the panel box over all of it (corners of 12 × scale).
void paint_panel_background(render::PixmapView target, float scale);

}  // namespace ui
