/*
 * Reads and rewrites the candles of one block, the hand-drawn candles that share a series number:
 * their ids, the width preset nearest to a candle's body, and a block-wide body change recorded as
 * one change of the document.
 */
#include "app/tools/candle_block.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace app {

namespace {

// Null unless a is a Candle whose series equals series; every reader below uses it, so they all
// agree on which candles form the block.
const model::Candle* as_candle(const model::Annotation& a, uint32_t series) {
    const auto* c = std::get_if<model::Candle>(&a.kind);
    return c && c->series == series ? c : nullptr;
}

}  // namespace

std::vector<uint64_t> block_candle_ids(const model::AnnotationDocument& doc, uint32_t series) {
    std::vector<uint64_t> ids;
    for (const auto& a : doc.annotations)
        if (as_candle(a, series)) ids.push_back(a.id);
    return ids;
}


uint64_t nearest_candle_width_preset(float body, float s) {
    // Dividing by the scale compares the body with the preset widths: body 12 at s 2 gives 6. A
    // zero or negative s leaves the body as it is.
    const float design = s > 0 ? body / s : body;
    uint64_t best = 0;
    // Only a strictly nearer preset replaces best, so on a tie the lower index stays.
    for (uint64_t i = 1; i < 8; ++i)
        if (std::fabs(CANDLE_WIDTHS[i] - design) < std::fabs(CANDLE_WIDTHS[best] - design)) best = i;
    return best;
}

std::optional<uint64_t> block_width_preset(const model::AnnotationDocument& doc, uint32_t series, float s) {
    for (const auto& a : doc.annotations)
        if (const model::Candle* c = as_candle(a, series)) return nearest_candle_width_preset(c->body, s);
    return std::nullopt;
}

bool set_block_width(model::AnnotationDocument& doc, uint32_t series, uint64_t preset, float s) {
    // A preset above 7 is clamped to 7.
    const float body = CANDLE_WIDTHS[std::min<uint64_t>(preset, 7)] * s;
    std::vector<model::Annotation> before;
    for (auto& a : doc.annotations) {
        auto* c = std::get_if<model::Candle>(&a.kind);
        // Candles that already have the target body are skipped, so when every candle already has
        // it the result is false.
        if (!c || c->series != series || c->body == body) continue;
        // The copy is taken before the body is changed, so record_change_many receives each candle
        // as it was.
        before.push_back(a);
        c->body = body;
    }
    if (before.empty()) return false;
    model::record_change_many(doc, before);
    return true;
}

}  // namespace app
