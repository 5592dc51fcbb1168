/*
 * Computes each bar's trailing twenty-close mean with a running sum over a deque. The scan starts
 * up to nineteen bars before first, so the first requested bar can already have a full window.
 */
#include "app/bot/average.h"

#include <algorithm>
#include <deque>

namespace app {

std::vector<std::optional<double>> bot_averages(const ReplayState& r, size_t first, size_t last) {
    std::vector<std::optional<double>> out;
    if (r.bars.empty() || first > last) return out;
    last = std::min(last, r.bars.size() - 1);
    if (first > last) return out;
    out.reserve(last - first + 1);
    // For example, first = 30 starts at bar 11, so bar 30's window holds bars 11 to 30; any first
    // below 19 starts at bar 0.
    const size_t start = first >= BOT_AVERAGE_BARS - 1 ? first - (BOT_AVERAGE_BARS - 1) : 0;
    std::deque<double> window;
    double sum = 0;
    for (size_t b = start; b <= last; ++b) {
        auto bar = model::aggregate_bar(r.candles, r.ticks, r.bars[b], r.cursor);
        // A bar with no aggregate never enters the window.
        if (!bar) {
            // Past the cursor nothing is drawn.
            if (b >= first) out.push_back(std::nullopt);
            continue;
        }
        window.push_back(bar->close);
        sum += bar->close;
        if (window.size() > BOT_AVERAGE_BARS) {
            sum -= window.front();
            window.pop_front();
        }
        if (b < first) continue;
        // Until twenty closes have been collected the bar gets no average.
        if (window.size() == BOT_AVERAGE_BARS) out.push_back(sum / double(BOT_AVERAGE_BARS));
        else out.push_back(std::nullopt);
    }
    return out;
}

}  // namespace app
