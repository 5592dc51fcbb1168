/*
 * Draws the trade-results panel in two steps: layout_results_panel sizes the box from the figure
 * and setup line counts and places the curve plot and the two buttons, then paint_results_panel
 * draws into those rectangles. Painting must get a view with the same line counts the layout was
 * sized for. curve_range picks the vertical range, and curve_x and curve_y map each curve sample
 * into the plot. The number helpers format the axis labels.
 */
#include "ui/results_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"
#include "ui/draw.h"
#include "ui/panel.h"

namespace ui {

namespace {

using base::RectF;
using base::Rgba;

constexpr Rgba BRIGHT = Rgba::from_packed(0xFFECE9E8);
constexpr Rgba DIM = Rgba::from_packed(0xFFC2BBB8);
constexpr Rgba GRID = Rgba::from_packed(0xFF4E4744);
constexpr Rgba BUTTON = Rgba::from_packed(0xFF443D3A);
constexpr Rgba CURVE = base::rgb(0x38, 0xBD, 0xF8);
constexpr Rgba FALL = base::rgb(0xDC, 0x26, 0x26, 72);
constexpr Rgba FALL_EDGE = base::rgb(0xF8, 0x71, 0x71);

// Sizes in unscaled pixels; LINE_STEP is used both when reserving room and when drawing lines, so
// the two stay in step.
constexpr float TITLE_PX = 18, SOURCE_PX = 12, LINE_PX = 13, AXIS_PX = 11;
constexpr float PAD = 18, LINE_STEP = 19, BUTTON_H = 30;

// "1.250": a whole number's digits with a dot between thousands.
std::string grouped(long long n) {
    // The sign is dropped here and added by the callers. For 1234567, dots go in before indexes 1
    // and 4, giving "1.234.567".
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    // digits.size() / 3 is at least the number of dots inserted.
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

// "+1.250", "−80", "0": whole points, for the axis.
std::string axis_points(double v) {
    // llround rounds halves away from zero, so 2.5 shows as +3 and -0.4 as a plain "0".
    const long long n = std::llround(v);
    const std::string digits = grouped(n);
    if (n > 0) return "+" + digits;
    // U+2212, the typographic minus, written as UTF-8.
    if (n < 0) return "\u2212" + digits;
    return digits;
}

// "R$ 250", "−R$ 1.200": whole reais for the right axis.
std::string axis_money(double v) {
    const long long n = std::llround(v);
    const std::string digits = grouped(n);
    return (n < 0 ? "\u2212R$ " : "R$ ") + digits;
}

void fill_box(render::PixmapView pm, const RectF& r, float radius, Rgba colour) {
    render::Path p;
    p.add_round_rect(r, radius);
    render::fill_path(pm, p, colour);
}

void hline(render::PixmapView pm, float x0, float x1, float y, float width, Rgba colour, bool dashed) {
    render::Path p;
    p.move_to(x0, y);
    p.line_to(x1, y);
    render::Stroke st;
    st.width = width;
    st.cap = render::LineCap::Butt;
    // Butt caps keep the line ending exactly at x0 and x1; dashes are 4 × width on and 4 × width
    // off.
    if (dashed) st.dashes = {4 * width, 4 * width};
    render::stroke_path(pm, p, st, colour);
}

}  // namespace

ResultsPanelLayout layout_results_panel(const RectF& area, float s, size_t figure_lines, size_t setup_lines) {
    ResultsPanelLayout l;
    l.scale = s;
    // At scale 1 with 3 figure and 2 setup lines: 54 for the heading, 95 for the lines and 78 for
    // the gap, button and padding, giving 227. The wanted height is then 227 + 230 + 14 = 471.
    const float text_h = (TITLE_PX + 10 + SOURCE_PX + 14) * s + float(figure_lines + setup_lines) * LINE_STEP * s +
                         (12 + BUTTON_H + 2 * PAD) * s;
    const float want_w = 700 * s, want_curve = 230 * s;
    const float margin = 12 * s;
    const float w = std::max(1.0f, std::min(want_w, area.width - 2 * margin));
    // Both sides are clamped to at least 1, so a tiny area still gives a non-empty box.
    const float h = std::max(1.0f, std::min(text_h + want_curve + 14 * s, area.height - 2 * margin));
    // Rounded so the box edges fall on whole pixels.
    l.box = {std::round(area.x + (area.width - w) / 2), std::round(area.y + (area.height - h) / 2), std::round(w),
             std::round(h)};
    // The curve takes whatever height is left after the text and a 14 × scale gap, and never less
    // than 40 × scale.
    const float curve_h = std::max(40 * s, l.box.height - text_h - 14 * s);
    const float left = l.box.x + PAD * s, right = l.box.right() - PAD * s;
    const float curve_top = l.box.y + PAD * s + (TITLE_PX + 10 + SOURCE_PX + 14) * s;
    // Room for the axis labels: points on the left, money on the right.
    l.curve = {left + 58 * s, curve_top, std::max(1.0f, right - left - 58 * s - 70 * s), curve_h};
    // Both buttons fit a narrow panel (a small chart at a large scale).
    const float bw = std::max(1.0f, std::min(120 * s, (right - left - 10 * s) / 2));
    const float by = l.box.bottom() - PAD * s - BUTTON_H * s;
    // At the left: the order ticket's own place is the chart's bottom right.
    l.save = {left, by, bw, BUTTON_H * s};
    l.close = {left + bw + 10 * s, by, bw, BUTTON_H * s};
    return l;
}

// With fewer than two points every x is the left edge. Otherwise points spread evenly: with count
// 5, point 2 sits at the plot's middle.
float curve_x(const RectF& plot, size_t i, size_t count) {
    if (count < 2) return plot.x;
    return plot.x + plot.width * float(double(i) / double(count - 1));
}

// low maps to the bottom and high to the top. For low -10, high 30 and points 10, y is half the
// height up. A non-positive span is treated as 1 to avoid dividing by zero.
float curve_y(const RectF& plot, double points, double low, double high) {
    const double span = high > low ? high - low : 1;
    return plot.bottom() - plot.height * float((points - low) / span);
}

// Starting both ends at 0 keeps the zero line inside the range. The span is at least 1, then each
// end is padded by 6%. For {-20, 80} the range becomes -26 to 86.
void curve_range(const std::vector<double>& equity, double& low, double& high) {
    low = 0;
    high = 0;
    for (double v : equity) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (high - low < 1) high = low + 1;
    const double pad = (high - low) * 0.06;
    low -= pad;
    high += pad;
}

void paint_results_panel(render::PixmapView pm, const ResultsPanelView& v, const ResultsPanelLayout& l,
                         const render::TextRenderer& text) {
    const float s = l.scale;
    const RectF& box = l.box;
    // Forced opaque, unlike the shared panel fill.
    fill_box(pm, box, 12 * s, PANEL_BACKGROUND.with_alpha(255));
    draw::stroke_round_rect(pm, {box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1}, 12 * s, 1, PANEL_OUTLINE);

    const float left = box.x + PAD * s;
    float y = box.y + PAD * s + TITLE_PX * s;
    text.draw_line(pm, v.title, left, y, TITLE_PX * s, BRIGHT);
    y += (10 + SOURCE_PX) * s;
    text.draw_line(pm, v.source, left, y, SOURCE_PX * s, DIM);

    // The curve: grid at the range's ends, the zero line, the deepest fall, the line.
    const RectF& c = l.curve;
    double low = 0, high = 0;
    curve_range(v.equity, low, high);
    fill_box(pm, c, 3 * s, base::rgb(0x13, 0x17, 0x22));
    const size_t n = v.equity.size();
    // The fall is shaded only for a valid span: two or more points, and fall_to after fall_from
    // and inside the curve.
    if (n >= 2 && v.fall_to > v.fall_from && v.fall_to < n) {
        const float x0 = curve_x(c, v.fall_from, n), x1 = curve_x(c, v.fall_to, n);
        draw::fill_rect(pm, {x0, c.y, std::max(1.0f, x1 - x0), c.height}, FALL);
        hline(pm, x0, x1, curve_y(c, v.equity[v.fall_from], low, high), 1 * s, FALL_EDGE, true);
        hline(pm, x0, x1, curve_y(c, v.equity[v.fall_to], low, high), 1 * s, FALL_EDGE, true);
    }
    // The zero line and the curve's top and bottom, each labelled unless it would sit on
    // another label.
    const double ticks[] = {0.0, high - (high - low) * 0.06 / 1.12, low + (high - low) * 0.06 / 1.12};
    std::vector<float> labelled;
    for (double t : ticks) {
        const float ty = curve_y(c, t, low, high);
        // Zero comes first, so it is always labelled; a later tick within 14 × scale of a labelled
        // one is skipped entirely.
        if (std::any_of(labelled.begin(), labelled.end(), [&](float y) { return std::abs(y - ty) < 14 * s; })) continue;
        labelled.push_back(ty);
        hline(pm, c.x, c.right(), ty, 1, t == 0 ? DIM : GRID, t == 0);
        const std::string pts = axis_points(t) + " pts";
        // The points label is right-aligned 6 × scale left of the plot; the 0.36 × size drop
        // centres the text on the line.
        text.draw_line(pm, pts, c.x - 6 * s - text.measure_line(pts, AXIS_PX * s), ty + 0.36f * AXIS_PX * s,
                       AXIS_PX * s, DIM);
        text.draw_line(pm, axis_money(t * v.point_value), c.right() + 6 * s, ty + 0.36f * AXIS_PX * s, AXIS_PX * s,
                       DIM);
    }
    // A single point cannot form a line, so no curve is drawn.
    if (n >= 2) {
        render::Path line;
        for (size_t i = 0; i < n; ++i) {
            const base::Point p{curve_x(c, i, n), curve_y(c, v.equity[i], low, high)};
            if (i == 0) line.move_to(p);
            else line.line_to(p);
        }
        render::Stroke st;
        st.width = 2 * s;
        render::stroke_path(pm, line, st, CURVE);
    }

    // The figures, then a line per setup.
    y = c.bottom() + 14 * s;
    for (const std::string& line : v.figures) {
        y += LINE_STEP * s;
        text.draw_line(pm, line, left, y - 5 * s, LINE_PX * s, BRIGHT);
    }
    // A small gap separates the figures from the setups.
    y += 6 * s;
    for (const std::string& line : v.setups) {
        y += LINE_STEP * s;
        text.draw_line(pm, line, left, y - 5 * s, LINE_PX * s, DIM);
    }

    for (const auto& [rect, label] : {std::pair{l.save, RESULTS_SAVE_TEXT}, std::pair{l.close, RESULTS_CLOSE_TEXT}}) {
        draw::fill_round_rect(pm, rect, 7 * s, BUTTON);
        text.draw_line_centred(pm, label, rect.centre(), LINE_PX * s, BRIGHT);
    }
}

}  // namespace ui
