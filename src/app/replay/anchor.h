#pragma once
// Drawings made over the Replay chart stay on their price and time: every
// change of the view maps their points from the old chart mapping to the new
// one. The map is affine per axis (x from bars, y from prices).

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

#include "base/geometry.h"
#include "model/annotation.h"

namespace app {

struct ReplayState;

// How the chart mapped bars and prices to pixels at one moment.
struct ChartMapping {
    double left = 0;          // plot left
    double top = 0;           // plot top
    double slot = 1;          // bar width in pixels
    double plot_height = 1;   // kept so a resized chart maps prices back exactly
    double first_visible = 0;
    double price_min = 0;
    double price_max = 1;
    int64_t timeframe = 1;         // minutes
    double current_bar = 0;        // bar index of the current candle
    int64_t current_bar_minute = 0;  // minute of that bar's first candle
};
ChartMapping mapping_of(const ReplayState& replay, float scale);

// x' = sx·x + tx, y' = sy·y + ty.
struct AxisMap {
    double sx = 1, tx = 0, sy = 1, ty = 0;
    // Identity within 1e-6 in the scales and 5e-4 pixels in the offsets.
    bool is_identity() const;
    base::Point apply(base::Point p) const;
};
// The map that keeps every point on its bar position (in minutes across a
// change of time frame) and its price.
AxisMap chart_map(const ChartMapping& from, const ChartMapping& to);

// Moves an annotation with the chart; text and stamp sizes follow x only.
void apply_map(model::Annotation& annotation, const AxisMap& map);

// The box an annotation covers (none for an empty stroke).
std::optional<base::RectF> annotation_bounds(const model::Annotation& annotation);

// The drawings attached to the chart and the mapping they were last placed with.
struct ChartAnchor {
    bool valid = false;
    ChartMapping mapping;
    uint64_t next_id = 0;                // the document's next id at the last re-anchoring
    std::unordered_set<uint64_t> ids;    // anchored annotation ids
};

// Adopts the drawings made since the last adoption whose centre lies on the chart.
// True when any was. Anchored drawings are painted inside the chart's area only.
bool adopt_drawings(ChartAnchor& anchor, model::AnnotationDocument& doc, const base::RectF& chart_rect);

// Adopts the drawings made since the last call whose centre lies on the chart,
// then moves every anchored drawing (and its copies in the undo and redo
// history) to the current view. True when anything moved. `touched`, when given,
// sees each drawing of the list that moves, before and after it moves.
bool reanchor_drawings(ChartAnchor& anchor, model::AnnotationDocument& doc, const ReplayState& replay,
                       float scale, const std::function<void(const model::Annotation&)>& touched = {});

}  // namespace app
