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

bool overlaps(const base::RectI& a, const base::RectI& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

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
                         const base::RectI& m, float scale, std::optional<base::RectI> open_panel) {
    base::RectF b = anchor.value_or(base::RectF{});
    int32_t gap = round_i(6.0 * scale);
    double along = vertical(t) ? double(b.y) + b.height / 2.0 - h / 2.0 : double(b.x) + b.width / 2.0 - w / 2.0;
    base::RectI r = beside_bar(w, h, along, t, m, gap);
    if (!open_panel || !overlaps(r, *open_panel)) return r;
    // The panel stands in for the bar: the bubble goes beside it the way it goes beside the bar.
    const base::RectI& P = *open_panel;
    if (vertical(t)) {
        const bool panel_right_of_bar = P.x >= t.rect.x;
        const int32_t far = panel_right_of_bar ? P.right() + gap : P.x - gap - w;
        const int32_t near = panel_right_of_bar ? P.x - gap - w : P.right() + gap;
        r.x = (far >= m.x && far + w <= m.right()) ? far : near;
    } else {
        const bool panel_below_bar = P.y >= t.rect.y;
        const int32_t far = panel_below_bar ? P.bottom() + gap : P.y - gap - h;
        const int32_t near = panel_below_bar ? P.y - gap - h : P.bottom() + gap;
        r.y = (far >= m.y && far + h <= m.bottom()) ? far : near;
    }
    return clamp_into(r, m);
}

base::RectI place_ticket(int32_t w, int32_t h, const base::RectF& c, std::optional<base::Point> moved_offset,
                         const base::RectI& m, float scale, const ToolbarFrame& t) {
    const double margin = 10.0 * scale;
    // Screen rectangle of the ticket at (x, y) in monitor coordinates, kept inside the chart.
    auto inside = [&](double x, double y) -> base::RectI {
        x = std::max(double(c.x), std::min(x, std::max(double(c.x), double(c.x) + c.width - w)));
        y = std::max(double(c.y), std::min(y, std::max(double(c.y), double(c.y) + c.height - h)));
        return {round_i(x) + m.x, round_i(y) + m.y, w, h};
    };
    const double bottom = double(c.y) + c.height - h - margin - 22.0 * scale;
    // By default on the right, just left of the price axis (76 × scale wide): at a day's
    // opening the new candles are still to come there, and the history stays in view.
    const double right = double(c.x) + c.width - 76.0 * scale - margin - w;
    const base::RectI first = moved_offset ? inside(double(c.x) + moved_offset->x, double(c.y) + moved_offset->y)
                                           : inside(right, bottom);
    const base::RectI& T = t.rect;
    auto clear_of_bar = [&T](const base::RectI& r) { return !overlaps(r, T); };
    if (clear_of_bar(first)) return first;
    // Beside the bar: right or left of an upright bar at the same height, above or below a
    // lying one at the same place along it.
    const double fx = first.x - m.x, fy = first.y - m.y;
    const base::RectI candidates[] = {
        vertical(t) ? inside(T.right() - m.x + margin, fy) : inside(fx, T.y - m.y - margin - h),
        vertical(t) ? inside(T.x - m.x - margin - w, fy) : inside(fx, T.bottom() - m.y + margin),
    };
    for (const base::RectI& r : candidates)
        if (clear_of_bar(r)) return r;
    return first;
}

base::RectI chart_input_rect(const base::RectF& c, const base::RectI& m) {
    return {round_i(c.x) + m.x, round_i(c.y) + m.y, round_i(c.width), round_i(c.height)};
}

}  // namespace app
