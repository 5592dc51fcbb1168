#pragma once
// The twelve stamps: their painting, their box, and the rules of their glyphs. Shared by
// the canvas (placed stamps, the held stamp, the hover preview) and the Stamps flyout.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/geometry.h"
#include "base/rgba.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace ui {

// The word on a labelled pill ("ENTRADA", "STOP", "ALVO"); empty for the other kinds.
std::string_view stamp_label(model::StampKind kind);

// Half the width and half the height of a stamp's box: a pill is as wide as its label
// (measured at 0.42 × size) plus 0.7 × size and 0.8 × size high; every other stamp is a
// square of side size.
base::Point stamp_half(model::StampKind kind, float size, const render::TextRenderer* text);

// The font size of a glyph on a disc: 0.62 × size for one character, 0.5 × size for more.
float stamp_glyph_px(std::string_view glyph, float size);

// Dark digits on a light disc (luminance 0.299 r + 0.587 g + 0.114 b above 160), white
// on the others.
base::Rgba stamp_glyph_colour(base::Rgba disc);

// Paints one stamp centred on center; colour is the drawing's own colour, which the buy,
// sell and labelled stamps ignore for their fixed colours.
void draw_stamp(render::PixmapView target, model::StampKind kind, base::Point center, float size, uint32_t number,
                base::Rgba colour, const render::TextRenderer* text);

}  // namespace ui
