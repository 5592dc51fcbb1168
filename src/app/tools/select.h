#pragma once
// The Select tool and the Eraser, the tools that act on drawings already made. On the App
// side: their pointer handling, the selection (a text, a candle block with its flyout, the
// instrument part under the pointer) and the editing gestures the Trade tool starts too
// (moves, end handle drags, text and block resizing). Their geometry and painting: the eight
// handles of a box, dragging an edge or corner, mapping a candle block onto a resized box,
// scaling a text by a handle, the dashed selection box and the fading laser trail.

#include <cstdint>
#include <array>
#include <optional>
#include <span>

#include "app/tool_state.h"
#include "base/geometry.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace platform {
struct Event;
}

namespace app {

struct App;

// ---- the tools in the App ----

// The Select tool: moves, text and block resizing, end handle drags, hover selection.
void select_pointer(App& app, const platform::Event& e);
// The Eraser: removes whatever lies under the pointer while the button is held, a candle
// with its whole block, one step each.
void eraser_pointer(App& app, const platform::Event& e);

// A press on an existing instrument: its end handle is dragged, its body moved. False when
// p is on neither.
bool press_on_instrument(App& app, base::Point p);
// One pointer move of a Move, HandleDrag, Resize or BlockResize gesture; false when none
// is in progress.
bool drag_edit(App& app, base::Point p, bool shift);
// Ends a Move, HandleDrag, Resize, BlockResize or Erase gesture as its release would;
// false when the gesture is none of these.
bool release_edit(App& app);
// The instrument part under the pointer while nothing is held (its handles show).
void update_instrument_hover(App& app, base::Point p);

// The selected block's box, if it still has candles.
std::optional<base::RectF> selected_block_box(const App& app);
// Lets the selected block go, with its flyout.
void drop_selected_block(App& app);
// Lets every selection and hover go (the tool changes).
void drop_selection(App& app);

// ---- geometry and painting ----

// Handle i of a box: 0 top-left, then clockwise: 1 top centre, 2 top-right, 3 right centre,
// 4 bottom-right, 5 bottom centre, 6 bottom-left, 7 left centre.
std::array<base::Point, 8> box_handles(const base::RectF& box);
// The first handle within reach of p.
std::optional<uint8_t> handle_at(const base::RectF& box, base::Point p, float reach);
// The box with the handle's edges moved to p; a dragged edge stays at least min_side from
// the opposite one.
base::RectF drag_box(const base::RectF& box, uint8_t handle, base::Point p, float min_side);
// A candle mapped from the old box onto the new one (positions and body scaled).
model::Candle map_candle(const model::Candle& c, const base::RectF& from, const base::RectF& to);
// The text scaled by the handle's drag: the factor from the new box (never below a font of
// min_px), the fixed edge or centre kept in place. width is scaled with the font.
model::Text resize_text(const model::Text& text, const base::RectF& box, uint8_t handle, base::Point p, float s);

// Whether p lies farther than d outside the box.
bool far_outside(const base::RectF& box, base::Point p, float d);

// The dashed box with its eight handles.
void draw_selection_box(render::PixmapView target, const base::RectF& box, float s);
// The fading trail, oldest segment first, and the dot while the laser is active.
void draw_laser(render::PixmapView target, std::span<const LaserPoint> trail, bool active, base::Point dot,
                base::Instant now, float s);

}  // namespace app
