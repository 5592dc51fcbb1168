#include "app/tools/transient_ink.h"

#include <algorithm>

namespace app {

void drop_transient_ink(App& app) {
    app.tools.freehand.vanishing.clear();
    app.tools.laser_trail.clear();
    app.dirty.canvas = true;
}

bool has_transient_ink(const App& app) {
    return !app.tools.freehand.vanishing.empty() || !app.tools.laser_trail.empty();
}

void damage_aging_ink(App& app) {
    const auto& t = app.tools;
    for (const VanishingStroke& v : t.freehand.vanishing)
        if (app.now - v.created >= VANISH_HOLD) damage_canvas(app, stroke_bounds(v.points), v.width);
    if (!t.laser_trail.empty()) {
        base::Point lo = t.laser_trail.front().position, hi = lo;
        for (const LaserPoint& p : t.laser_trail) {
            lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y)};
            hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y)};
        }
        damage_canvas(app, base::rect_from_corners(lo, hi), LASER_TRAIL_WIDTH * app.scale);
    }
}

bool tick_transient_ink(App& app) {
    auto& t = app.tools;
    bool had = has_transient_ink(app);
    // Whatever fades or goes now was on screen before: its place is damaged first.
    damage_aging_ink(app);
    auto fresh = std::find_if(t.laser_trail.begin(), t.laser_trail.end(),
                              [&](const LaserPoint& p) { return app.now - p.time < LASER_TRAIL_LIFETIME; });
    t.laser_trail.erase(t.laser_trail.begin(), fresh);
    expire_vanishing(t.freehand, app.now);
    return had;
}

}  // namespace app
