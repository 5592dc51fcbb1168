// Moves the system merged while the program was busy come back from the position history,
// in order and once each, so a fast curve keeps its shape.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tools/merged_moves.h"

namespace {

using platform::MovePoint;

struct Case {
    std::string what;
    std::optional<MovePoint> last_seen;
    std::vector<MovePoint> history;  // newest first, [0] the move itself
    std::vector<base::Point> want;   // surface pixels, oldest first
};

TEST(MergedMoves, RecoversThePositionsBetweenTheLastSeenAndThisMove) {
    const base::Point origin{100, 50};  // the surface's screen position
    const std::vector<Case> cases = {
        {"nothing merged", MovePoint{110, 60, 5}, {{120, 70, 9}, {110, 60, 5}, {100, 50, 1}}, {}},
        {"three merged, oldest first",
         MovePoint{110, 60, 5},
         {{150, 90, 20}, {140, 80, 16}, {130, 75, 12}, {120, 70, 9}, {110, 60, 5}, {90, 40, 1}},
         {{20, 20}, {30, 25}, {40, 30}}},
        {"several at the same millisecond stop at the one seen",
         MovePoint{115, 65, 9},
         {{130, 75, 9}, {120, 70, 9}, {115, 65, 9}, {110, 60, 9}},
         {{20, 20}}},
        {"the last seen fell out of the history: everything after its time",
         MovePoint{0, 0, 3},
         {{150, 90, 20}, {140, 80, 16}, {130, 75, 12}},
         {{30, 25}, {40, 30}}},
        {"older entries than the last seen are never taken",
         MovePoint{0, 0, 14},
         {{150, 90, 20}, {140, 80, 16}, {130, 75, 12}, {120, 70, 9}},
         {{40, 30}}},
        {"times that wrapped past zero", MovePoint{110, 60, 0xFFFFFFF0u},
         {{130, 70, 0x10}, {120, 65, 0x2}, {110, 60, 0xFFFFFFF0u}},
         {{20, 15}}},
        {"no press seen: nothing to join", std::nullopt, {{120, 70, 9}, {110, 60, 5}}, {}},
        {"no history (the system had none)", MovePoint{110, 60, 5}, {}, {}},
    };
    for (const Case& c : cases) {
        app::MoveHistory seen{c.last_seen};
        std::vector<base::Point> got = app::recover_merged_moves(seen, c.history, origin);
        EXPECT_EQ(got, c.want) << c.what;
        // The move itself is remembered, so the next one starts after it.
        if (!c.history.empty()) {
            EXPECT_EQ(seen.last_seen, c.history.front()) << c.what;
        }
    }
}

// A sequence of moves, each with the history the system gives, takes every recorded
// position exactly once.
TEST(MergedMoves, ASequenceOfMovesTakesEachPositionOnce) {
    std::vector<MovePoint> recorded;
    for (uint32_t i = 0; i < 40; ++i) recorded.push_back({int32_t(10 * i), int32_t(i * i), 100 + i});
    app::MoveHistory seen{recorded[0]};
    std::vector<base::Point> joined;
    // The program sees only moves 5, 6, 19, 20 and 39; the system recorded all.
    for (size_t at : {5u, 6u, 19u, 20u, 39u}) {
        std::vector<MovePoint> history;
        for (size_t k = at + 1; k-- > 0 && history.size() < 64;) history.push_back(recorded[k]);
        for (base::Point p : app::recover_merged_moves(seen, history, {0, 0})) joined.push_back(p);
        joined.push_back({float(recorded[at].x), float(recorded[at].y)});
    }
    ASSERT_EQ(joined.size(), 39u);
    for (size_t i = 0; i < joined.size(); ++i)
        EXPECT_EQ(joined[i], (base::Point{float(recorded[i + 1].x), float(recorded[i + 1].y)})) << i;
}

}  // namespace
