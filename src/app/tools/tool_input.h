#pragma once
// Pointer handling of the tools that draw instruments and candles and of the tools that act
// on drawings already made (Select, Eraser), with the commands of a candle block's panel.

#include <cstdint>

#include "app/app.h"

namespace app {

// The Trade tool: instruments (Trade gestures, end handle drags, moves of a body) and, with
// the Candle instrument, hand-drawn candles.
void trade_pointer(App& app, const platform::Event& e);
// The Select tool: moves, text and block resizing, end handle drags, hover selection.
void select_pointer(App& app, const platform::Event& e);
// The Eraser: removes whatever lies under the pointer while the button is held.
void eraser_pointer(App& app, const platform::Event& e);

// Ends a Trade, Candle, Move, Resize, BlockResize, HandleDrag or Erase gesture as its
// release would; false when the gesture is none of these.
bool release_tool_gesture(App& app);

// snap(app, p), the magnet, lives in app/tools/magnet.h.

// Whether the active tool is the candle tool.
bool candle_tool_active(const App& app);

// The candle tool's block options.
void choose_new_block(App& app);
void choose_continue_block(App& app);
// A block's own panel: continue it with its width, delete it in one step, or resize every
// candle of it to a width preset in one step.
void continue_this_block(App& app, uint32_t series);
void delete_block(App& app, uint32_t series);
void set_block_width(App& app, uint32_t series, uint64_t width_index);

// The block whose panel is open, if it still has candles.
std::optional<base::RectF> selected_block_box(const App& app);

}  // namespace app
