#pragma once
// The order ticket ("Boleta") that floats over the Replay chart: its layout at
// a scale, what a point over it hits, the tooltips of its controls, and its
// painting from a plain record of the texts it shows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/rgba.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace ui {

// Everything on the ticket that reacts to a click.
enum class TicketControl : uint8_t {
    Collapse = 0,
    PreviousDay = 1,
    StepBack = 2,
    PlayPause = 3,
    StepForward = 4,
    NextDay = 5,
    RestartDay = 6,
    Minus = 7,
    Plus = 8,
    Step1 = 9,
    Step5 = 10,
    Step10 = 11,
    Buy = 12,
    Sell = 13,
    Flatten = 14,
    Reverse = 15,
    Stop = 16,
    Target = 17,
};
inline constexpr uint8_t TICKET_CONTROL_COUNT = 18;

struct TicketButton {
    TicketControl id = TicketControl::Collapse;
    base::RectF rect;  // ticket pixels
};

// Where everything sits, in ticket pixels. Collapsed, only the header and the
// navigation row show.
struct TicketLayout {
    float scale = 1;
    bool collapsed = false;
    int32_t width = 0;
    int32_t height = 0;
    base::RectF header;           // the band held to drag the ticket (the collapse button excepted)
    base::RectF position_block;   // three lines: the position, its open result, the day's result
    base::RectF contracts_field;  // the order size between "−" and "+"
    std::vector<TicketButton> buttons;
};
TicketLayout layout_ticket(float scale, bool collapsed);

// The control under a point, if any.
std::optional<TicketControl> ticket_hit(const TicketLayout& layout, base::Point p);
// Whether a press at p grabs the header to drag the ticket.
bool ticket_header_hit(const TicketLayout& layout, base::Point p);
// The tooltip of the collapse button and of the navigation buttons.
std::optional<std::string_view> ticket_tooltip(TicketControl control, bool collapsed);

// One line of text with its colour.
struct TicketLine {
    std::string text;
    base::Rgba colour;
};

// What the ticket shows, worded by its owner.
struct TicketView {
    std::string title;                   // "Boleta · WINFUT"
    std::array<TicketLine, 3> position;  // "Comprado 2 @ 187.035", "Aberto …", "Dia …"
    std::string contracts;               // "3 contratos"
    uint32_t step = 1;                   // the chosen step: 1, 5 or 10
    std::string stop;                    // "Stop" or "Stop em 186.900"
    std::string target;                  // "Alvo" or "Alvo em 187.300"
    bool stop_armed = false;             // the price click of the stop is armed
    bool target_armed = false;
    bool playing = false;                // the play button shows pause
    std::optional<TicketControl> hovered;
    std::optional<TicketControl> pressed;
};

// Colours of results: gains green, losses red, nothing grey.
inline constexpr base::Rgba TICKET_GAIN{0x16, 0xA3, 0x4A, 255};
inline constexpr base::Rgba TICKET_LOSS{0xDC, 0x26, 0x26, 255};
inline constexpr base::Rgba TICKET_NEUTRAL = base::Rgba::from_packed(0xFFC2BBB8);

void paint_ticket(render::PixmapView target, const TicketLayout& layout, const TicketView& view,
                  const render::TextRenderer& text);

}  // namespace ui
