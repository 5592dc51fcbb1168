#pragma once
// The generator of the carried candle tape: a seeded model of the mini-index
// future's minute candles, deterministic so that the committed file can be
// rebuilt byte for byte.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/tape.h"

namespace tapegen {

inline constexpr size_t RECORD_COUNT = 100'000;
inline constexpr size_t RECORD_BYTES = model::TAPE_RECORD_BYTES;

// One stored candle: minutes since 1970-01-01 in exchange local time and
// prices in index points.
using Record = model::TapeRecord;

// Runs the model and returns the 100,000 candles of the tape.
std::vector<Record> generate_records();

// The seed the last call of generate_records settled on (the model tries
// seeds in order until the fixed anchors can be met without distortion).
uint64_t last_seed_used();

// Little-endian 20-byte records, no header.
std::vector<uint8_t> encode_records(std::span<const Record> records);
std::vector<Record> decode_records(std::span<const uint8_t> bytes);

// Day number of a proleptic Gregorian date.
int64_t days_from_civil(int year, int month, int day);

}  // namespace tapegen
