#pragma once
// The order ticket's window over the Replay chart: what it shows, where it
// sits (dragged by its header, back to its corner when the chart area moves),
// its pointer input with the toolbar's hover, press and tooltip manners, and
// its presentation.

#include <cstdint>
#include <optional>

#include "app/app.h"
#include "platform/shell.h"
#include "ui/ticket.h"

namespace app {

// Tooltips of the ticket's controls share the toolbar's tooltip record under
// button bytes of their own: this one plus the control.
inline constexpr uint8_t TICKET_TOOLTIP_KEY = 0x80;
// The ticket control a tooltip byte stands for, if it is one.
std::optional<ui::TicketControl> ticket_tooltip_control(uint8_t key);
// The text of a ticket tooltip byte.
std::optional<std::string_view> ticket_tooltip_text(const App& app, uint8_t key);
// Where a bubble of w × h goes for a ticket tooltip: above its control, inside the monitor.
std::optional<base::RectI> ticket_bubble_rect(const App& app, uint8_t key, int32_t w, int32_t h);

// The ticket's layout at the current scale, and its window in screen pixels.
ui::TicketLayout ticket_layout(const App& app);
base::RectI ticket_rect(const App& app);

// The texts and states the ticket shows.
ui::TicketView ticket_view(const App& app);

// Pointer input over the ticket's window, and the pointer leaving it.
void ticket_pointer(App& app, const platform::Event& event);
void ticket_leave(App& app);

// Shows the ticket while a Replay is open (painted when `dirty` or moved), else hides it.
void present_ticket(App& app, platform::Shell& shell, bool dirty);

}  // namespace app
