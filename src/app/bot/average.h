#pragma once
// The average the bot's trend rule reads, drawn on the chart while the bot is on: the
// mean of the closes of a bar and the bars before it, twenty in all.

#include <cstddef>
#include <optional>
#include <vector>

#include "app/replay/session.h"

namespace app {

inline constexpr size_t BOT_AVERAGE_BARS = 20;

// For bars first..last of the Replay's time frame as they stand at its cursor (the
// forming bar closes at the current price): each bar's average, none before the
// twentieth bar of the tape or past the cursor.
std::vector<std::optional<double>> bot_averages(const ReplayState& replay, size_t first, size_t last);

}  // namespace app
