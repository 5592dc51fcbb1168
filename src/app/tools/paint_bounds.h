#pragma once
// The boxes the painters of drawings and of the canvas's live items can touch, with their
// line widths and a pixel of anti-aliasing included. A change of a drawing or of a live
// item repaints its old box and its new one (the canvas damage), so each box must hold
// every pixel its painter may change; one too large only costs time.

#include <cstdint>

#include "app/tools/candle.h"
#include "base/geometry.h"
#include "model/annotation.h"

namespace render {
class TextRenderer;
}

namespace app {

// One drawing as draw_annotation paints it on a canvas of width × height (full-width lines
// and rays reach its borders).
base::RectF annotation_paint_bounds(const model::Annotation& a, float s, float width, float height,
                                    const render::TextRenderer* text);

// An instrument as draw_trade paints it, labels included.
base::RectF trade_paint_bounds(model::TradeTool tool, base::Point start, base::Point end, float w, float s,
                               float width, float height, const render::TextRenderer* text);

// A candle with its wick and its doji band.
base::RectF candle_paint_bounds(const model::Candle& c);

// The dashed line where the next candle opens, with the gap's vertical line.
base::RectF candle_preview_bounds(const CandlePlan& plan, bool gap_armed, float s);

// A text drawn with its shadow from origin at size px, its widest line `width` wide.
base::RectF text_paint_bounds(base::Point origin, std::string_view text, float px, float width);

// A stamp of this size with this half extent centred on center.
base::RectF stamp_box_bounds(base::Point center, base::Point half, float size);

// The dashed selection box with its eight handles.
base::RectF selection_box_bounds(const base::RectF& box, float s);

// One round handle centred on c.
base::RectF handle_bounds(base::Point c, float s);

// The magnet's ring and dot at `at`.
base::RectF magnet_indicator_bounds(base::Point at, float s);

}  // namespace app
