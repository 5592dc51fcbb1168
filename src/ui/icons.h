#pragma once
// The vector icon painter: every icon of the program drawn from strokes and fills on a
// 24 × 24 unit grid, so icons stay sharp at any scale and take any colour.

#include <cstdint>

#include "base/geometry.h"
#include "base/rgba.h"
#include "render/raster/pixmap.h"

namespace ui {

// The icons, numbered as every caller stores them.
enum class IconId : uint8_t {
    Pointer = 0, Move = 1, Pencil = 2, Laser = 3, Eraser = 4, Undo = 5,
    Redo = 6, Trash = 7, Cross = 8, Text = 9, Candles = 10, Stamp = 11,
    Magnet = 12, Template = 13, RegionPlus = 14, Board = 15, Plus = 16, Info = 17,
    Save = 18, Collapse = 19, Expand = 20, PenKind = 21, Shape = 22, LineWidth = 23,
    TradeTool = 24, CandleBlock = 25, Numbering = 26, CandleWidth = 27, Replay = 28, Calendar = 29,
    MonthArrow = 30, Play = 31, Pause = 32, Step = 33, Speed = 34, PointValue = 35,
    DayStep = 36, Scroll = 37, Zoom = 38, BackToCurrent = 39, Hand = 40, Robot = 41,
    Eye = 42, Restart = 43, WindowSize = 44, Minus = 45, DotSize = 46, TextSize = 47,
};
inline constexpr uint8_t ICON_COUNT = 48;

// The icon to draw. What variant, variant2 and level mean depends on the icon (orientation,
// direction, tool kind, fill, a width/size/speed index); icons without them ignore them.
struct IconSpec {
    IconId id = IconId::Pointer;
    uint8_t variant = 0;
    uint8_t variant2 = 0;
    uint64_t level = 0;
};

// Fixed colours some icons use whatever colour they are drawn in.
inline constexpr base::Rgba ICON_GREEN = base::Rgba::from_packed(0xFF4AA316);
inline constexpr base::Rgba ICON_RED = base::Rgba::from_packed(0xFF2626DC);
inline constexpr base::Rgba ICON_GREEN_TRANSLUCENT = base::Rgba::from_packed(0xBF4AA316);
inline constexpr base::Rgba ICON_RED_TRANSLUCENT = base::Rgba::from_packed(0xCC2626DC);

// How the 24-unit grid sits in a rectangle: the largest centred square, `unit` pixels a unit.
struct IconGrid {
    float x = 0;  // top-left of the square
    float y = 0;
    float unit = 0;
};
IconGrid icon_grid(const base::RectF& rect);

// The colour of the magnet's tips: near-black on a light icon colour, white on a dark one.
base::Rgba magnet_tip_colour(base::Rgba colour);

// Draws one icon into rect (x, y, w, h in pixels) in `colour`; only the icon's own shapes
// are drawn, the caller paints any background first. Ids and variants outside their
// enumerations draw nothing.
void paint_icon(render::PixmapView pixmap, const IconSpec& icon, const base::RectF& rect, base::Rgba colour);

}  // namespace ui
