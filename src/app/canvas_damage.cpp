/*
 * Collects the parts of the canvas that need repainting. Rectangles merge into a single union in
 * app.canvas_damage.rect, while flags mark damage to the whole canvas, the live layers or the
 * chart. damage_canvas widens a float rectangle by half the line width plus one pixel, rounds it
 * outward and clamps it to the monitor before turning it into integers. damage_edited also tracks
 * whether consecutive edits follow one another from the cached canvas revision.
 */
#include "app/canvas_damage.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/tools/paint_bounds.h"

namespace app {

// An empty operand yields the other one. The right and bottom edges are summed in 64 bits so x +
// width cannot overflow, and the size is capped at INT32_MAX.
base::RectI union_rect(const base::RectI& a, const base::RectI& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int32_t l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int64_t r = std::max<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t btm = std::max<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return {l, t, int32_t(std::min<int64_t>(r - l, INT32_MAX)), int32_t(std::min<int64_t>(btm - t, INT32_MAX))};
}

void damage_canvas(App& app, base::RectF bounds, float line_width) {
    // For example, a line width of 4 with x = 10.3 and width 5 gives reach 3, a left edge of
    // floor(7.3) = 7 and a right edge of ceil(18.3) = 19. Negative line widths and sizes count as
    // 0.
    const double reach = std::max(0.0, double(line_width)) / 2 + 1;
    const double l = std::floor(double(bounds.x) - reach), t = std::floor(double(bounds.y) - reach);
    const double r = std::ceil(double(bounds.x) + std::max(0.0f, bounds.width) + reach);
    const double b = std::ceil(double(bounds.y) + std::max(0.0f, bounds.height) + reach);
    // A rectangle that is not a number cannot be trusted to hold the change.
    if (!(std::isfinite(l) && std::isfinite(t) && std::isfinite(r) && std::isfinite(b))) {
        damage_canvas_all(app);
        return;
    }
    // Only the canvas matters: clamp to it before turning into integers.
    const double w = app.monitor.width, h = app.monitor.height;
    const double cl = std::clamp(l, 0.0, w), ct = std::clamp(t, 0.0, h);
    const double cr = std::clamp(r, 0.0, w), cb = std::clamp(b, 0.0, h);
    // A rectangle wholly off the canvas, or one of zero area, adds nothing.
    if (cr <= cl || cb <= ct) return;
    const base::RectI rect{int32_t(cl), int32_t(ct), int32_t(cr - cl), int32_t(cb - ct)};
    app.canvas_damage.rect = union_rect(app.canvas_damage.rect, rect);
}

void damage_canvas_all(App& app) { app.dirty.canvas = true; }

void damage_live_layers(App& app) { app.canvas_damage.live = true; }

void damage_chart(App& app) { app.canvas_damage.chart = true; }

void damage_edited(App& app, base::RectF bounds, uint64_t revision_before) {
    damage_canvas(app, bounds);
    CanvasDamage& d = app.canvas_damage;
    // The edit follows on when its previous revision equals the last tracked edit revision or the
    // cache's revision. Otherwise UINT64_MAX breaks the chain, and a later edit follows on again
    // only from the cache's revision.
    const bool follows = revision_before == d.edits_revision || revision_before == app.canvas_cache.key.revision;
    d.edits_revision = follows ? app.document.revision : UINT64_MAX;
}

// Paint bounds depend on the scale, the monitor size and the text renderer for text annotations.
base::RectF painted_bounds(const App& app, const model::Annotation& a) {
    return annotation_paint_bounds(a, app.scale, float(app.monitor.width), float(app.monitor.height), &app.text);
}

}  // namespace app
