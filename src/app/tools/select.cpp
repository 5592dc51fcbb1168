#include "app/tools/select.h"

#include <algorithm>
#include <cmath>

#include "app/paint.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace app {

std::array<base::Point, 8> box_handles(const base::RectF& b) {
    float cx = b.x + b.width / 2, cy = b.y + b.height / 2;
    return {{{b.x, b.y}, {cx, b.y}, {b.right(), b.y}, {b.right(), cy},
             {b.right(), b.bottom()}, {cx, b.bottom()}, {b.x, b.bottom()}, {b.x, cy}}};
}

std::optional<uint8_t> handle_at(const base::RectF& box, base::Point p, float reach) {
    auto handles = box_handles(box);
    for (uint8_t i = 0; i < 8; ++i)
        if (base::distance(handles[i], p) <= reach) return i;
    return std::nullopt;
}

namespace {

bool moves_left(uint8_t h) { return h == 0 || h == 6 || h == 7; }
bool moves_right(uint8_t h) { return h == 2 || h == 3 || h == 4; }
bool moves_top(uint8_t h) { return h == 0 || h == 1 || h == 2; }
bool moves_bottom(uint8_t h) { return h == 4 || h == 5 || h == 6; }

}  // namespace

base::RectF drag_box(const base::RectF& box, uint8_t h, base::Point p, float min_side) {
    float l = box.x, t = box.y, r = box.right(), b = box.bottom();
    if (moves_left(h)) l = std::min(p.x, r - min_side);
    if (moves_right(h)) r = std::max(p.x, l + min_side);
    if (moves_top(h)) t = std::min(p.y, b - min_side);
    if (moves_bottom(h)) b = std::max(p.y, t + min_side);
    return {l, t, r - l, b - t};
}

model::Candle map_candle(const model::Candle& c, const base::RectF& from, const base::RectF& to) {
    float sx = to.width / std::max(from.width, 1.0f);
    float sy = to.height / std::max(from.height, 1.0f);
    model::Candle out = c;
    out.x = to.x + (c.x - from.x) * sx;
    auto y = [&](float v) { return to.y + (v - from.y) * sy; };
    out.open = y(c.open);
    out.high = y(c.high);
    out.low = y(c.low);
    out.close = y(c.close);
    out.body = c.body * sx;
    return out;
}

model::Text resize_text(const model::Text& text, const base::RectF& box, uint8_t h, base::Point p, float s) {
    base::RectF nb = drag_box(box, h, p, 4 * s);
    float fw = nb.width / std::max(box.width, 1e-6f);
    float fh = nb.height / std::max(box.height, 1e-6f);
    float f = (h == 3 || h == 7) ? fw : (h == 1 || h == 5) ? fh : (fw + fh) / 2;
    // A font below 8 × s would be unreadable on any screen.
    if (text.px > 0) f = std::max(f, 8 * s / text.px);
    model::Text out = text;
    out.px = text.px * f;
    out.width = text.width * f;
    float w = box.width * f, hgt = box.height * f;
    if (moves_left(h)) out.origin.x = box.right() - w;
    else if (moves_right(h)) out.origin.x = box.x;
    else out.origin.x = box.x + box.width / 2 - w / 2;
    if (moves_top(h)) out.origin.y = box.bottom() - hgt;
    else if (moves_bottom(h)) out.origin.y = box.y;
    else out.origin.y = box.y + box.height / 2 - hgt / 2;
    return out;
}

bool far_outside(const base::RectF& box, base::Point p, float d) {
    float dx = std::max({box.x - p.x, 0.0f, p.x - box.right()});
    float dy = std::max({box.y - p.y, 0.0f, p.y - box.bottom()});
    return std::hypot(dx, dy) > d;
}

void draw_selection_box(render::PixmapView target, const base::RectF& box, float s) {
    render::Path path;
    path.add_rect(box);
    render::Stroke dash;
    dash.width = std::max(1.2f * s, 1.0f);
    dash.cap = render::LineCap::Butt;
    dash.join = render::LineJoin::Miter;
    dash.dashes = {4 * s, 3 * s};
    render::stroke_path(target, path, dash, base::Rgba{255, 255, 255, 140});
    for (base::Point h : box_handles(box)) draw_handle(target, h, s);
}

void draw_laser(render::PixmapView target, std::span<const LaserPoint> trail, bool active, base::Point dot,
                base::Instant now, float s) {
    const base::Rgba red{0xFF, 0x2D, 0x2D, 255};
    auto factor = [&](const LaserPoint& e) {
        double age = double((now - e.time).ns) / double(LASER_TRAIL_LIFETIME.ns);
        return float(std::max(1.0 - age, 0.0));
    };
    for (size_t i = 1; i < trail.size(); ++i) {
        float f = factor(trail[i]);
        render::Path seg;
        seg.move_to(trail[i - 1].position);
        seg.line_to(trail[i].position);
        render::Stroke stroke;
        stroke.width = (4 * f + 2) * s;
        uint8_t a = uint8_t(std::round(std::clamp(0.8f * f, 0.0f, 1.0f) * 255));
        if (a == 0) continue;
        render::stroke_path(target, seg, stroke, red.with_alpha(a));
    }
    if (!active) return;
    auto disc = [&](float r, base::Rgba c) {
        render::Path p;
        p.add_circle(dot, r);
        render::fill_path(target, p, c);
    };
    disc(12 * s, red.with_alpha(64));
    disc(6 * s, red);
    disc(2.2f * s, base::Rgba{255, 255, 255, 217});
}

}  // namespace app
