#include "app/placement.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

int32_t round_i(double v) { return int32_t(std::lround(v)); }

bool vertical(const ToolbarFrame& t) { return t.orientation == ui::ToolbarOrientation::Vertical; }

// Beside the bar: the side with room on a vertical bar; below a bar in the upper half of
// the monitor, above one in the lower half.
base::RectI beside_bar(int32_t w, int32_t h, double along, const ToolbarFrame& t, const base::RectI& m, int32_t gap) {
    const base::RectI& T = t.rect;
    base::RectI r{0, 0, w, h};
    if (vertical(t)) {
        r.x = T.x + T.width + gap;
        if (r.x + w > m.right()) r.x = T.x - gap - w;
        r.y = round_i(double(T.y) + along);
    } else {
        bool upper = double(T.y) + double(T.height) / 2 < double(m.y) + double(m.height) / 2;
        r.y = upper ? T.y + T.height + gap : T.y - gap - h;
        r.x = round_i(double(T.x) + along);
    }
    return clamp_into(r, m);
}

}  // namespace

base::RectI clamp_into(base::RectI r, const base::RectI& m) {
    r.x = std::max(m.x, std::min(r.x, std::max(m.x, m.right() - r.width)));
    r.y = std::max(m.y, std::min(r.y, std::max(m.y, m.bottom() - r.height)));
    return r;
}

base::RectI place_panel(int32_t w, int32_t h, std::optional<base::RectF> anchor, const ToolbarFrame& t,
                        const base::RectI& m, float scale, PanelAlign align) {
    base::RectF b = anchor.value_or(base::RectF{});
    int32_t gap = round_i(8.0 * scale);
    double along;
    if (align == PanelAlign::FarEdge) {
        along = vertical(t) ? double(b.y) + b.height - h : double(b.x) + b.width - w;
    } else {
        along = (vertical(t) ? double(b.y) : double(b.x)) - 8.0 * scale;
    }
    return beside_bar(w, h, along, t, m, gap);
}

base::RectI place_bubble(int32_t w, int32_t h, std::optional<base::RectF> anchor, const ToolbarFrame& t,
                         const base::RectI& m, float scale) {
    base::RectF b = anchor.value_or(base::RectF{});
    int32_t gap = round_i(6.0 * scale);
    double along = vertical(t) ? double(b.y) + b.height / 2.0 - h / 2.0 : double(b.x) + b.width / 2.0 - w / 2.0;
    return beside_bar(w, h, along, t, m, gap);
}

base::RectI place_ticket(int32_t w, int32_t h, const base::RectF& c, std::optional<base::Point> moved_offset,
                         const base::RectI& m, float scale) {
    double x, y;
    if (moved_offset) {
        x = double(c.x) + moved_offset->x;
        y = double(c.y) + moved_offset->y;
    } else {
        x = double(c.x) + 10.0 * scale;
        y = double(c.y) + c.height - h - 10.0 * scale - 22.0 * scale;
    }
    x = std::max(double(c.x), std::min(x, std::max(double(c.x), double(c.x) + c.width - w)));
    y = std::max(double(c.y), std::min(y, std::max(double(c.y), double(c.y) + c.height - h)));
    return {round_i(x) + m.x, round_i(y) + m.y, w, h};
}

base::RectI chart_input_rect(const base::RectF& c, const base::RectI& m) {
    return {round_i(c.x) + m.x, round_i(c.y) + m.y, round_i(c.width), round_i(c.height)};
}

}  // namespace app
