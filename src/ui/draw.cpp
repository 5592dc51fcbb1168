/*
 * Draws single rounded boxes, rectangles and circles by building a one-shape render::Path and
 * passing it to the rasteriser's fill or stroke. It also shortens a text line with an ellipsis so
 * it fits a width. The calls share no state, so they can be made in any order.
 */
#include "ui/draw.h"

#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace ui::draw {

namespace {

render::Stroke solid(float width) {
    render::Stroke s;
    s.width = width;
    return s;
}

}  // namespace

void fill_round_rect(render::PixmapView pm, const base::RectF& r, float radius, base::Rgba colour) {
    render::Path p;
    p.add_round_rect(r, radius);
    render::fill_path(pm, p, colour);
}

void stroke_round_rect(render::PixmapView pm, const base::RectF& r, float radius, float width, base::Rgba colour) {
    render::Path p;
    p.add_round_rect(r, radius);
    render::stroke_path(pm, p, solid(width), colour);
}

void fill_rect(render::PixmapView pm, const base::RectF& r, base::Rgba colour) {
    render::Path p;
    p.add_rect(r);
    render::fill_path(pm, p, colour);
}

void fill_circle(render::PixmapView pm, base::Point centre, float radius, base::Rgba colour) {
    render::Path p;
    p.add_circle(centre, radius);
    render::fill_path(pm, p, colour);
}

void stroke_circle(render::PixmapView pm, base::Point centre, float radius, float width, base::Rgba colour) {
    render::Path p;
    p.add_circle(centre, radius);
    render::stroke_path(pm, p, solid(width), colour);
}

// Returns the line whole when it fits. Otherwise it drops whole UTF-8 characters from the end
// until the rest plus "…" fits, so a two-byte "ç" is never split. If nothing fits, the result is
// "…" alone, even when that is wider than width.
std::string fit_line(const render::TextRenderer& text, std::string_view line, float px, float width) {
    if (text.measure_line(line, px) <= width) return std::string(line);
    std::string cut(line);
    while (!cut.empty()) {
        // One whole character: its continuation bytes, then its first byte.
        uint8_t removed = 0;
        do {
            removed = uint8_t(cut.back());
            cut.pop_back();
        } while (!cut.empty() && (removed & 0xC0) == 0x80);
        if (text.measure_line(cut + "…", px) <= width) break;
    }
    return cut + "…";
}

}  // namespace ui::draw
