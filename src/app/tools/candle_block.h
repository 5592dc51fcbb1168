#pragma once
// Hand-drawn candle blocks as the panels see them: which block the next candle joins, the
// candles of one block, the box they cover and the width preset closest to their bodies.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "app/tools/candle.h"
#include "model/annotation.h"

namespace app {

// Which block the candle tool's next candle joins: the block of the last candle drawn,
// a given block, or a new one started where the user clicks.
struct BlockContinuation {
    BlockMode mode = BlockMode::Last;
    uint32_t series = 0;  // the block to continue (Continue only)
};


// Ids of the candles of one block, in list order.
std::vector<uint64_t> block_candle_ids(const model::AnnotationDocument& doc, uint32_t series);
// The preset whose width × s is nearest to body (the lower one on a tie).
uint64_t nearest_candle_width_preset(float body, float s);
// The preset of a block: the one nearest to its first candle's body; none for an empty block.
std::optional<uint64_t> block_width_preset(const model::AnnotationDocument& doc, uint32_t series, float s);
// Gives every candle of the block the body of a preset, as one undoable step; false when
// the block has no candle.
bool set_block_width(model::AnnotationDocument& doc, uint32_t series, uint64_t preset, float s);

}  // namespace app
