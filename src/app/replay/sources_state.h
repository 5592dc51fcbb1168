#pragma once
// The candle sources the Replay can play: the tape carried in the program and the candle
// files the teacher opened, kept in the data folder so that they come back at the next
// start.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/tape.h"

namespace app {

// One opened candle file, as read when it was accepted or at start.
struct CandleSource {
    std::string file;              // its name in the candles folder
    model::Tape tape;              // rows in time order
    model::DayList days;           // the calendar's bright days
    int64_t base_timeframe = 1;    // minutes between rows
};

// Source numbers: 0 is the carried tape, n ≥ 1 is files[n − 1].
inline constexpr size_t CARRIED_SOURCE = 0;
// The open Replay's source was removed from the list.
inline constexpr size_t REMOVED_SOURCE = SIZE_MAX;

struct SourcesState {
    std::vector<CandleSource> files;          // in the order of their file names
    size_t selected = CARRIED_SOURCE;         // the source the calendar shows
    size_t opened = CARRIED_SOURCE;           // the source of the open Replay
    std::optional<size_t> pending_delete;     // a source whose × was clicked once
};

}  // namespace app
