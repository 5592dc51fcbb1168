#pragma once
// The stamp shown in a cell of the Stamps flyout.

#include <cstdint>

#include "base/geometry.h"
#include "base/rgba.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace ui {

// The size a stamp is drawn at in a cell: as large as fits 80 % of the cell's height and
// 90 % of its width, each less 6 × s (labelled pills measured by their label).
float stamp_cell_size(model::StampKind stamp, const base::RectF& cell, float s, const render::TextRenderer* text);

// Draws the stamp centred in the cell in `colour`, sized to fit the cell (a Numerador shows
// next_number). The background and the selection outline are the caller's.
void paint_stamp_cell(render::PixmapView pixmap, model::StampKind stamp, const base::RectF& cell, base::Rgba colour,
                      uint32_t next_number, float scale, const render::TextRenderer* text);

}  // namespace ui
