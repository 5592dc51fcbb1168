#pragma once
// The bubble that shows a tooltip or a status message beside a toolbar button.

#include <string_view>

#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"

namespace ui {

// A rounded grey box with the text on one line: 9 × scale of padding on each side of the
// text at 12 × scale; a warning's text is red.
void paint_bubble(render::PixmapView target, std::string_view text, const render::TextRenderer& renderer, float scale,
                  bool warning = false);

}  // namespace ui
