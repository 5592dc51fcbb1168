#pragma once
// Small drawing steps shared by the panels: rounded boxes, circles and their outlines,
// anti-aliased and source-over, with round caps and joins.

#include <string>
#include <string_view>

#include "base/geometry.h"
#include "base/rgba.h"
#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"

namespace ui::draw {

void fill_round_rect(render::PixmapView pm, const base::RectF& r, float radius, base::Rgba colour);
void stroke_round_rect(render::PixmapView pm, const base::RectF& r, float radius, float width, base::Rgba colour);
void fill_rect(render::PixmapView pm, const base::RectF& r, base::Rgba colour);
// The text cut with "…" where it would be wider than `width` at `px`.
std::string fit_line(const render::TextRenderer& text, std::string_view line, float px, float width);
void fill_circle(render::PixmapView pm, base::Point centre, float radius, base::Rgba colour);
void stroke_circle(render::PixmapView pm, base::Point centre, float radius, float width, base::Rgba colour);

}  // namespace ui::draw
