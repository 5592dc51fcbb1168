#pragma once
// The bubble that shows a tooltip or a status message beside a toolbar button.

#include <cstdint>
#include <string_view>

#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"

namespace app {

struct App;

// The bubble window's size in pixels.
struct BubbleSize {
    int32_t width = 1;
    int32_t height = 1;
};

// 9 × scale of padding on each side of the text at 12 × scale, 24 × scale high.
BubbleSize bubble_size(App& app, std::string_view text);

// A rounded grey box with the text on one line.
void paint_bubble(render::PixmapView target, std::string_view text, const render::TextRenderer& renderer, float scale);

}  // namespace app
