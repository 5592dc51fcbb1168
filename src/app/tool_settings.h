#pragma once
// The tool settings: what the toolbar and its flyouts choose and the tools draw with.
// Every run starts with these values; nothing here is saved between runs.

#include <cstdint>
#include <optional>

#include "base/rgba.h"
#include "model/annotation.h"
#include "model/tool_mode.h"

namespace app {

struct ToolSettings {
    model::ToolMode tool = model::ToolMode::Mouse;               // the active tool
    std::optional<model::ShapeKind> shape;                       // the Draw tool's shape; none draws with the pen
    model::PenKind pen = model::PenKind::Pen;                    // the pen the Draw tool uses without a shape
    model::TradeTool trade_tool = model::TradeTool::Candle;      // the Trade tool's current kind
    model::StampKind stamp = model::StampKind::Buy;              // the stamp the Stamps tool places
    uint64_t width_index = 1;                                    // pen width preset
    uint64_t text_size_index = 1;                                // text size preset
    uint64_t stamp_size_index = 1;                               // stamp size preset
    uint64_t candle_width_index = 3;                             // hand-drawn candle width preset
    base::Rgba ink{255, 45, 166, 255};                           // the colour new drawings take
    base::Rgba board_colour{255, 255, 255, 255};                 // the board's fill
    // The board colour the user last chose; board_colour holds a stand-in for one showing
    // when this one matched the ink, and Ctrl+Alt+B comes back to this one.
    base::Rgba board_chosen{255, 255, 255, 255};
    bool board_on = false;                                       // the board covers the screen under the drawings
    bool magnet = false;                                         // shapes and trade tools snap to candle prices
    bool gap_armed = false;                                      // the next candle opens where the user clicks
    bool candle_numbering = false;  // "Numerar candles": each hand-drawn candle's place in its block
    std::optional<base::Rgba> board_custom;                      // the colour last chosen in the dialog

    // The Draw tool draws freehand lines (no shape is chosen).
    bool draws_with_pen() const { return !shape.has_value(); }
};

}  // namespace app
