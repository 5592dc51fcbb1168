#pragma once
// The pointer interaction in progress on the canvas: one at a time, from press to release.

#include <cstdint>
#include <variant>
#include <vector>

#include "base/geometry.h"
#include "model/annotation.h"

namespace app {

namespace gesture {

struct Idle {};

// Freehand drawing: the points captured so far and the pen chosen at the press.
struct Stroke {
    std::vector<base::Point> points;
    model::PenKind pen = model::PenKind::Pen;
};

struct Shape {
    base::Point start;
    base::Point end;
    model::ShapeKind shape;
};

// A trading instrument being dragged out (never the Candle tool).
struct Trade {
    base::Point start;
    base::Point end;
    model::TradeTool tool = model::TradeTool::Fibonacci;
};

struct Stamp {
    base::Point position;
};

// A hand-drawn candle being pulled open; press_y is where the button went down.
struct Candle {
    model::Candle candle;
    float press_y = 0;
};

// Annotations being dragged by the Select tool; offset is the total so far.
struct Move {
    std::vector<uint64_t> ids;
    base::Point last;
    base::Point offset;
};

// A handle of a selected candle block; the candles and the box as they were at the press.
struct BlockResize {
    uint8_t handle = 0;
    std::vector<model::Annotation> original;
    base::RectF box;
};

// One end handle of a trade annotation; end 0 is start, 1 is end.
struct HandleDrag {
    uint64_t id = 0;
    uint8_t end = 0;
    model::Annotation original;
};

// A handle of the selected annotation; the annotation and its box as they were.
struct Resize {
    model::Annotation original;
    base::RectF box;
    uint8_t handle = 0;
};

struct Erase {};

// A rectangle being dragged (template cut-out, the chart area).
struct Region {
    base::Point press;
    base::Point current;
};

}  // namespace gesture

using Gesture = std::variant<gesture::Idle, gesture::Stroke, gesture::Shape, gesture::Trade, gesture::Stamp,
                             gesture::Candle, gesture::Move, gesture::BlockResize, gesture::HandleDrag,
                             gesture::Resize, gesture::Erase, gesture::Region>;

}  // namespace app
