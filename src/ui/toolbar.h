#pragma once
// The floating toolbar: its buttons, their tooltips and the option panels they open, the
// layout at any scale in both orientations (expanded or collapsed), hit-testing, painting
// in every button state, and the geometry helpers the pointer handling needs while the bar
// is dragged.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/rgba.h"
#include "model/tool_mode.h"
#include "render/raster/pixmap.h"

namespace ui {

// One toolbar button; the byte is stable (hotkeys, toasts and the App store it).
enum class ToolbarButton : uint8_t {
    Mouse = 0,
    Select = 1,
    Text = 2,
    Draw = 3,
    Trade = 4,
    Stamps = 5,
    Templates = 6,
    Replay = 7,
    Hand = 8,
    Bot = 9,
    Magnet = 10,
    Laser = 11,
    Eraser = 12,
    Color = 13,
    Board = 14,
    Undo = 15,
    Redo = 16,
    ClearAll = 17,
    SaveImage = 18,
    About = 19,
    Collapse = 20,
    Expand = 21,
    Close = 22,
};

inline constexpr uint8_t TOOLBAR_BUTTON_COUNT = 23;
// The byte the App stores for "no button" (hover, press).
inline constexpr uint8_t NO_BUTTON = 0xFF;

// The button with this byte, or none when the byte names no button.
std::optional<ToolbarButton> toolbar_button_from_byte(uint8_t id);
// The tooltip text of a button (UTF-8, shown as it stands).
std::string_view toolbar_tooltip(ToolbarButton id);

// The option panels that open beside a toolbar button (one byte each).
enum class FlyoutKind : uint8_t {
    Text = 0, Draw = 1, Trade = 2, Stamps = 3, Color = 4, Board = 5, Templates = 6,
    CandleBlock = 7, Replay = 8, Calendar = 9, Bot = 10,
};

enum class ToolbarOrientation : uint8_t { Vertical = 0, Horizontal = 1 };

// One laid-out button, relative to the toolbar window's top-left corner.
struct ToolbarButtonRect {
    ToolbarButton id = ToolbarButton::Mouse;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    base::RectF rect() const { return {x, y, width, height}; }
};

// The whole bar at one scale, orientation and collapsed state.
struct ToolbarLayout {
    std::vector<ToolbarButtonRect> buttons;  // in bar order
    std::vector<base::RectF> separators;     // thin bars between groups
    int32_t width = 1;                       // window size in pixels
    int32_t height = 1;
    float scale = 1;
    ToolbarOrientation orientation = ToolbarOrientation::Vertical;
    bool collapsed = false;
};

// Lays the bar out: design sizes times scale, each rounded on its own.
ToolbarLayout layout_toolbar(float scale, bool collapsed, ToolbarOrientation orientation);

// The first button whose rectangle holds the point (left and top edges inclusive).
std::optional<ToolbarButton> toolbar_hit(const ToolbarLayout& layout, base::Point point);

// A button's rectangle in toolbar coordinates, or none when the layout lacks it.
std::optional<base::RectF> toolbar_button_rect(const ToolbarLayout& layout, ToolbarButton id);

// What the painter needs to know about the program to draw each button's state.
struct ToolbarPaintState {
    model::ToolMode tool = model::ToolMode::Mouse;  // the active tool
    std::optional<FlyoutKind> open_flyout;          // the open option panel, none when closed
    std::optional<ToolbarButton> hovered;           // the button under the pointer
    std::optional<ToolbarButton> pressed;           // the button pressed and not yet released
    base::Rgba ink{255, 45, 166, 255};  // the Color button's swatch
    bool about_open = false;            // the about panel or the shortcuts sheet
    bool template_active = false;       // a template is being placed or a region cut out
    bool replay_active = false;         // a Replay is loaded or waiting for its chart area
    bool replay_loaded = false;         // Hand is usable only with a loaded Replay
    bool bot_on = false;
    bool magnet_on = false;
    bool board_on = false;              // the board colour is shown behind the drawings
    bool can_undo = false;
    bool can_redo = false;
    bool has_annotations = false;
};

// Whether a button is drawn with the accent / drawn dim, for this state.
bool toolbar_button_active(ToolbarButton id, const ToolbarPaintState& state);
bool toolbar_button_disabled(ToolbarButton id, const ToolbarPaintState& state);

// Paints the whole toolbar into a pixmap of layout.width × layout.height (cleared first).
void paint_toolbar(render::PixmapView pixmap, const ToolbarLayout& layout, const ToolbarPaintState& state);

// Where the pointer holds the bar after the orientation flips mid-drag: the grip's centre,
// relative to the toolbar's top-left corner.
base::Point toolbar_grip_grab_offset(float scale, ToolbarOrientation orientation);

// The orientation a dragged bar takes with the pointer at `pointer` (screen pixels):
// vertical near the left or right edge of `monitor`, horizontal near the top or bottom,
// else unchanged.
ToolbarOrientation toolbar_drag_orientation(base::Point pointer, const base::RectI& monitor, float scale,
                                            ToolbarOrientation current);

// The toolbar window's top-left corner on the virtual screen.
struct ToolbarPosition {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(ToolbarPosition, ToolbarPosition) = default;
};

// The orientation in which every button of the bar can be reached on `monitor`: `current`
// when the bar fits that way, else the other one if the bar fits that way, else `current`.
ToolbarOrientation toolbar_fitting_orientation(float scale, bool collapsed, ToolbarOrientation current,
                                               const base::RectI& monitor);

// The position moved the least so that a width × height bar lies inside the monitor; the
// top-left corner wins when the bar is larger.
ToolbarPosition toolbar_clamp_position(ToolbarPosition position, int32_t width, int32_t height,
                                       const base::RectI& monitor);

// Where a dropped bar settles: pulled to a small margin from the edge it was dropped near
// (the edges across its orientation), then kept inside the monitor (top-left wins when it
// does not fit). A bar whose centre left the monitor stays where it was dropped: it is
// moving to another monitor.
ToolbarPosition toolbar_snap_position(ToolbarPosition position, int32_t width, int32_t height,
                                      ToolbarOrientation orientation, const base::RectI& monitor, float scale);

}  // namespace ui
