#include "app/tools/merged_moves.h"

#include <cmath>
#include <cstdint>

namespace app {

void reset_move_history(MoveHistory& seen, const platform::Event& press) {
    seen.last_seen = platform::MovePoint{int32_t(std::lround(press.screen.x)), int32_t(std::lround(press.screen.y)),
                                         press.time};
}

std::vector<base::Point> recover_merged_moves(MoveHistory& seen, std::span<const platform::MovePoint> history,
                                              base::Point origin) {
    std::vector<base::Point> out;
    if (history.empty()) return out;
    const std::optional<platform::MovePoint> last = seen.last_seen;
    seen.last_seen = history.front();
    if (!last) return out;
    // Walk back from the newest to the last one seen; the times wrap, so they are compared
    // as a signed distance. Without the last one seen in the history (it fell out of it),
    // everything recorded after its time is taken.
    size_t end = 1;
    while (end < history.size()) {
        const platform::MovePoint& p = history[end];
        if (p == *last || int32_t(p.time - last->time) < 0) break;
        ++end;
    }
    out.reserve(end - 1);
    for (size_t i = end - 1; i >= 1; --i) {
        const platform::MovePoint& p = history[i];
        out.push_back({float(p.x) - origin.x, float(p.y) - origin.y});
    }
    return out;
}

}  // namespace app
