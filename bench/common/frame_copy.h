#pragma once
// The reference of the frame goals: the cheapest thing a frame can cost.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace lvbench {

// Copies a full width × height static layer into a frame of the same size, once per
// iteration (whole rows without gaps, so one block copy).
void frame_copy(benchmark::State& state, int32_t width, int32_t height);

}  // namespace lvbench
