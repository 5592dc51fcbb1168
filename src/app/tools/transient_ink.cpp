#include "app/tools/transient_ink.h"

#include <algorithm>

namespace app {

namespace {

// What the laser changes when it moves to p: the dot at its old and new place and the
// trail's newest segment (the dot is the widest of them).
void damage_laser_move(App& app, base::Point p) {
    const auto& t = app.tools;
    const float reach = LASER_DOT_RADIUS * app.scale * 2;
    base::RectF changed{p.x, p.y, 0, 0};
    if (t.laser_active) changed = base::union_rect(changed, base::rect_from_corners(t.laser_position, p));
    if (!t.laser_trail.empty()) changed = base::union_rect(changed, base::rect_from_corners(t.laser_trail.back().position, p));
    damage_canvas(app, changed, reach);
}

}  // namespace

void laser_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    const base::Point p = e.client;
    damage_laser_move(app, p);
    t.laser_active = true;
    t.laser_position = p;
    t.laser_trail.push_back({p, app.now});
}

void stop_laser(App& app) {
    app.tools.laser_active = false;
    app.tools.laser_trail.clear();
}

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
