#pragma once
// Trading the open Replay. Every order — from the ticket, the hotkeys, the
// chart's lines and price clicks, the bot — goes through `place_order`, which
// stamps it at the cursor, settles the book and reports at the Replay button.
// Levels are placed by a price click after the ticket's "Stop" or "Alvo", or by
// dragging the position's lines on the chart; while either is under way the
// chart previews the level at the pointer.

#include <cstdint>
#include <optional>

#include "app/app.h"
#include "app/replay/chart_paint.h"
#include "base/geometry.h"
#include "model/orders.h"
#include "platform/shell.h"

namespace app {

// Validates, places and settles one order at the cursor and shows its report
// (or its refusal) at the Replay button. Without an open Replay nothing is
// placed and the user is told how to open one. The chart, the ticket and the
// drawings over the chart follow at once, although the cursor did not move.
model::orders::OrderReport place_order(App& app, model::orders::Order order);

// The ticket's commands (also reached from the hotkeys and the script tool).
enum class TicketCommand : uint8_t {
    Buy, Sell, Flatten, Reverse, ContractsMinus, ContractsPlus, Step1, Step5, Step10, StopMode, TargetMode,
};
void ticket_command(App& app, TicketCommand command);

// A stop, target or entry line put at `price` (rounded to the tick grid): the
// side checks against the current price, then `place_order`. Nothing happens
// while flat.
void place_level(App& app, model::orders::LevelMode mode, double price);

// Whether the Stop or Alvo price click is armed (the ReplayPrice tool with a level chosen).
std::optional<model::orders::Level> armed_price_click(const App& app);
// Escape, a new tool or the Replay closing puts an armed price click away.
void cancel_price_click(App& app);

// Which of the position's lines a press at `p` (overlay pixels) grabs: within
// 9·s vertically and inside the plot horizontally; the stop first, then the
// target, then the entry line, whose level follows from where it is dropped.
std::optional<model::orders::LevelMode> line_at(const ReplayState& replay, float scale, base::Point p);

// Pointer input that may belong to the position's lines (Mouse tool through the
// chart-input window, Hand and Select tools on the canvas): a press on a line
// starts its drag, moves preview, the release places it. True when the event
// was taken.
bool line_drag_pointer(App& app, const platform::Event& event, base::Point overlay);

// The ReplayPrice tool on the canvas: the next release on the chart places the
// armed level at the pointer and returns to the Mouse tool.
void price_click_pointer(App& app, const platform::Event& event);

// Records where the pointer is over the chart (overlay pixels), or forgets it;
// the canvas repaints when a preview moves with it.
void set_chart_pointer(App& app, std::optional<base::Point> overlay);

// The level previewed at the pointer during a line drag or an armed price
// click while a position is open: which level it would be and at what price.
std::optional<PricePreview> price_preview(const App& app);

}  // namespace app
