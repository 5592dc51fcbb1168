#pragma once
// The tool the overlay is in; decides whether clicks pass through the canvas.

#include <cstdint>

namespace model {

enum class ToolMode : uint8_t {
    Mouse = 0, Select = 1, Text = 2, Draw = 3, Trade = 4, Stamps = 5, Laser = 6, Eraser = 7,
    TemplateCut = 8, TemplatePaste = 9, ReplayPrice = 10, Hand = 11,
};

}  // namespace model
