/*
 * Decides where the magnet pulls a point, and where its indicator shows. snap_candidates gathers
 * the drawn candles from the document and, while a Replay chart is open, the chart's visible bars
 * converted to surface pixels. snap_point picks the candidate horizontally nearest to the point
 * and takes its high or low. snap applies this only while magnet_active allows it.
 * magnet_indicator runs the same search at the pointer position and gives the point that
 * draw_magnet_indicator marks.
 */
#include "app/tools/magnet.h"

#include <cmath>

#include "app/replay/chart_view.h"
#include "app/replay/session.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace app {

std::optional<base::Point> snap_point(std::span<const model::Candle> candidates, base::Point p, float s) {
    const model::Candle* best = nullptr;
    float best_dx = 0;
    for (const model::Candle& c : candidates) {
        const float dx = std::fabs(p.x - c.x);
        // The comparison is negated so that a NaN distance is rejected too; a body of 10 at s 1
        // reaches 11 px on either side of the centre.
        if (!(dx <= c.body / 2 + 6 * s)) continue;
        // Strictly nearer only: on equal distance the earlier candidate stays.
        if (!best || dx < best_dx) {
            best = &c;
            best_dx = dx;
        }
    }
    if (!best) return std::nullopt;
    // On equal vertical distance the high wins.
    const bool high = std::fabs(p.y - best->high) <= std::fabs(p.y - best->low);
    return base::Point{best->x, high ? best->high : best->low};
}

bool magnet_active(const App& app) {
    if (!app.settings.magnet) return false;
    switch (app.settings.tool) {
        // Draw snaps only when it is not drawing with a pen.
        case ToolMode::Draw: return !app.settings.draws_with_pen();
        case ToolMode::Trade: return app.settings.trade_tool != model::TradeTool::Candle;
        case ToolMode::Mouse:
        case ToolMode::Select:
        case ToolMode::Text:
        case ToolMode::Stamps:
        case ToolMode::Laser:
        case ToolMode::Eraser:
        case ToolMode::TemplateCut:
        case ToolMode::TemplatePaste:
        case ToolMode::ReplayPrice:
        case ToolMode::Hand: return false;
    }
    // Every enumerator returns above; reaching this line is undefined behaviour.
    std::unreachable();
}

std::vector<model::Candle> snap_candidates(const App& app) {
    std::vector<model::Candle> out;
    for (const model::Annotation& a : app.document.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind)) out.push_back(*c);
    // Then the Replay chart's visible candles, in surface pixels, as the chart paints them.
    if (app.replay.open) {
        const ReplayState& r = *app.replay.open;
        const PlotRect plot = plot_rect(r.chart_rect, app.scale);
        // Each visible bar gets a slot, and its body is set to 0.7 of that slot below, so the
        // reach in snap_point follows the bar's width.
        const float slot = slot_width(plot, r.visible_count);
        const std::vector<model::TapeCandle> bars = visible_bars(r, series_of(r));
        // The chart clips what lies beyond its plot: the magnet sticks only to what is seen
        // (a bar whose high or low is cut off keeps its other end).
        auto seen_y = [&](float y) { return y >= plot.top && y <= plot.bottom(); };
        for (size_t k = 0; k < bars.size(); ++k) {
            const model::TapeCandle& b = bars[k];
            const float x = bar_centre_x(plot, slot, double(k));
            float high = y_of_price(r, plot, b.high), low = y_of_price(r, plot, b.low);
            // Bars whose centre lies outside the plot horizontally are skipped.
            if (!(x >= plot.left && x <= plot.right())) continue;
            if (!seen_y(high) && !seen_y(low)) continue;
            // A clipped end collapses onto the visible one, so both snap targets become the same
            // on-screen point.
            if (!seen_y(high)) high = low;
            if (!seen_y(low)) low = high;
            out.push_back({.x = x,
                           .open = y_of_price(r, plot, b.open),
                           .high = high,
                           .low = low,
                           .close = y_of_price(r, plot, b.close),
                           .body = 0.7f * slot,
                           .series = 0});
        }
    }
    return out;
}

base::Point snap(const App& app, base::Point p) {
    if (!magnet_active(app)) return p;
    const auto candidates = snap_candidates(app);
    // When no candidate is within reach, p is returned unchanged.
    return snap_point(candidates, p, app.scale).value_or(p);
}

std::optional<base::Point> magnet_indicator(const App& app) {
    if (!magnet_active(app) || !app.tools.pointer) return std::nullopt;
    const Gesture& g = app.tools.gesture;
    // The indicator shows only while idle or while dragging a shape or a trade.
    if (!std::holds_alternative<gesture::Idle>(g) && !std::holds_alternative<gesture::Shape>(g) &&
        !std::holds_alternative<gesture::Trade>(g))
        return std::nullopt;
    const base::Point p = *app.tools.pointer;
    const auto candidates = snap_candidates(app);
    auto at = snap_point(candidates, p, app.scale);
    // The search reaches body / 2 + 6 × s horizontally, but the indicator also needs the snapped
    // point within 6 × s in straight distance: a pointer 10 px above a high at s 1 shows nothing.
    if (!at || !(base::distance(*at, p) <= 6 * app.scale)) return std::nullopt;
    return at;
}

void draw_magnet_indicator(render::PixmapView target, base::Point at, float s) {
    render::Path ring;
    ring.add_circle(at, 7 * s);
    render::Stroke stroke;
    stroke.width = 2 * s;
    render::stroke_path(target, ring, stroke, base::Rgba{255, 255, 255, 255});
    render::Path dot;
    dot.add_circle(at, 2.2f * s);
    render::fill_path(target, dot, base::Rgba{0xFF, 0xD6, 0x0A, 255});
}

}  // namespace app
