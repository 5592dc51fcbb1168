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

}  // namespace ui::draw
