#pragma once
// The Replay's part of the application state: the open Replay (if any), the
// tape waiting for its chart area, the calendar's day list, and the settings
// and drags that outlive a single Replay.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/replay/anchor.h"
#include "app/replay/chart_view.h"
#include "app/replay/session.h"
#include "app/replay/sources_state.h"
#include "base/geometry.h"
#include "model/tape.h"
#include "ui/ticket.h"

namespace app {

// A day was picked while no Replay was open: the tape is loaded and the next
// dragged rectangle becomes the chart.
struct PendingReplay {
    model::Tape tape;
    std::optional<int64_t> day;  // the chosen day number
    size_t source = CARRIED_SOURCE;  // where the tape came from (SourcesState numbering)
    std::string note;                // follows the opening message (rows dropped on reading)
};

// A press on the chart that is being dragged (the hand tool, the middle
// button) or a press on a corner button that waits for its release.
enum class ChartPress : uint8_t { Pan = 0, Maximize = 1, Close = 2 };

// The order ticket's window: collapsed or not, the control under the pointer,
// the control pressed, and the drag of its header.
struct TicketUi {
    bool collapsed = false;
    std::optional<ui::TicketControl> hovered;  // the control under the pointer
    std::optional<ui::TicketControl> pressed;  // run on the release over it
    bool dragging = false;           // the header is held and the ticket follows the pointer
    base::Point grab;                // pointer minus the ticket's top-left corner, screen pixels
};

struct ReplayContext {
    std::optional<ReplayState> open;      // the open Replay; none when closed
    std::optional<PendingReplay> pending;  // a day chosen, the chart area not yet dragged
    model::DayList calendar_days;          // built from the tape on first use, kept for the run
    uint8_t speed_index = DEFAULT_SPEED_INDEX;  // 5×, 10×, 15×, 20×
    bool change_area = false;              // the next dragged rectangle moves the open chart
    bool number_day_candles = true;        // candle numbers under the bars
    ChartAnchor anchor;                    // the view last applied to the chart's drawings
    std::optional<ChartPress> press;       // what the pointer pressed on the chart
    PanDrag pan;                           // the pan in progress while press is Pan
    std::optional<uint8_t> calendar_hovered;  // the calendar cell under the pointer
    SourcesState sources;                  // the carried tape and the opened candle files

    // Trading from the chart.
    std::optional<model::orders::Level> price_click;    // "Stop" or "Alvo" armed: the next click on the chart places it
    std::optional<model::orders::LevelMode> line_drag;  // the position line being dragged
    std::optional<base::Point> chart_pointer;           // the pointer over the chart (overlay pixels), none when unknown
    TicketUi ticket;                                    // the order ticket's window
};

}  // namespace app
