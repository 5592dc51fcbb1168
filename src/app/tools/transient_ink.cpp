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

bool tick_transient_ink(App& app) {
    auto& t = app.tools;
    bool had = has_transient_ink(app);
    auto fresh = std::find_if(t.laser_trail.begin(), t.laser_trail.end(),
                              [&](const LaserPoint& p) { return app.now - p.time < LASER_TRAIL_LIFETIME; });
    t.laser_trail.erase(t.laser_trail.begin(), fresh);
    expire_vanishing(t.freehand, app.now);
    return had;
}

}  // namespace app
