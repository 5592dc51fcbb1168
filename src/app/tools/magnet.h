#pragma once
// The magnet: points stick to the top or bottom of a nearby candle (drawn candles first,
// then the Replay chart's visible candles), for shapes and trade tools.

#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "base/geometry.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace app {

// The candle p sticks to, if any: among the candles whose centre line is within
// body / 2 + 6 × s of p.x the nearest one (the earlier on a tie); the result is its x with
// its high or low, whichever is nearer to p.y (the high on a tie).
std::optional<base::Point> snap_point(std::span<const model::Candle> candidates, base::Point p, float s);

// Whether the magnet acts now: it is on, and the tool is Draw with a shape or Trade with
// an instrument other than the candle.
bool magnet_active(const App& app);

// Everything p can stick to, in the order ties are settled: the drawn candles in list
// order, then the candles the Replay chart shows.
std::vector<model::Candle> snap_candidates(const App& app);

// Where p lands: its snap point while the magnet acts, else p.
base::Point snap(const App& app, base::Point p);

// Where the magnet's indicator shows: while the magnet acts, no other gesture than a
// shape or trade drag runs, the pointer is over the canvas and it lies within 6 × s of
// the point it would stick to.
std::optional<base::Point> magnet_indicator(const App& app);

// A white ring of radius 7 × s with a yellow dot at the snap point.
void draw_magnet_indicator(render::PixmapView target, base::Point at, float s);

}  // namespace app
