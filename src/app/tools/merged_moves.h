#pragma once
// Pointer moves the system merged while the program was busy, recovered from the history
// of positions it recorded, so that a fast curve keeps its shape instead of becoming
// chords between the few moves that arrived.

#include <optional>
#include <span>
#include <vector>

#include "base/geometry.h"
#include "platform/shell.h"

namespace app {

// The newest recorded position already taken into the stroke.
struct MoveHistory {
    std::optional<platform::MovePoint> last_seen;
};

// Starts over at a press: what came before belongs to no stroke.
void reset_move_history(MoveHistory& seen, const platform::Event& press);

// The positions recorded between the last one seen and this move's own, oldest first, in
// the surface's pixels (origin: the surface's screen position); the history then remembers
// this move as seen. history is newest first and starts with this move's own position, as
// the system reports it; an empty one (or one without the last seen position and nothing
// newer) gives nothing.
std::vector<base::Point> recover_merged_moves(MoveHistory& seen, std::span<const platform::MovePoint> history,
                                              base::Point origin);

}  // namespace app
