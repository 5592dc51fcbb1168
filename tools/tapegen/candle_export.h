#pragma once
// Writes a tape as a candle file in each layout the Replay reads, as the platforms and
// charting sites write them: the round-trip tests, the reading benchmark and the sample
// files of the end-to-end checks are made with it.

#include <string>

#include "model/candle_file.h"
#include "model/tape.h"

namespace tapegen {

// The terminal export is tab-separated with <TICKVOL> <VOL> <SPREAD>; the Brazilian
// export carries the symbol, volumes, decimal commas with thousands dots and its rows
// newest first; the charting-site export has Unix seconds and a volume column.
std::string write_candle_file(const model::Tape& tape, model::CandleLayout layout);

}  // namespace tapegen
