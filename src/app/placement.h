#pragma once
// Where the windows beside the toolbar go: panels and the bubble next to their anchor
// button, kept inside the monitor; the order ticket inside the Replay chart.

#include <optional>

#include "base/geometry.h"
#include "ui/toolbar.h"

namespace app {

// The toolbar as the placement rules see it.
struct ToolbarFrame {
    base::RectI rect;  // screen rectangle of the toolbar window
    ui::ToolbarOrientation orientation = ui::ToolbarOrientation::Vertical;
};

// How a panel lines up with its button: the about and shortcuts panels end where the
// button ends, flyouts start a little before where it starts.
enum class PanelAlign : uint8_t { FarEdge, NearEdge };

// Whether two rectangles share a pixel.
bool overlaps(const base::RectI& a, const base::RectI& b);

// A rectangle clamped into the monitor, the top-left edge winning when it does not fit.
base::RectI clamp_into(base::RectI r, const base::RectI& monitor);

// Top-left corner of a panel of size w × h beside `anchor` (in toolbar coordinates; none
// when the button is not on the bar, which counts as an empty rectangle at the origin).
base::RectI place_panel(int32_t w, int32_t h, std::optional<base::RectF> anchor, const ToolbarFrame& toolbar,
                        const base::RectI& monitor, float scale, PanelAlign align);

// The bubble (tooltip or toast) centred on its anchor button along the toolbar's axis; where
// that would cover the open panel (screen rectangle), beside the panel instead, on its far
// side from the bar (or its near side when the far one has no room).
base::RectI place_bubble(int32_t w, int32_t h, std::optional<base::RectF> anchor, const ToolbarFrame& toolbar,
                         const base::RectI& monitor, float scale, std::optional<base::RectI> open_panel = std::nullopt);

// The order ticket inside the chart rectangle (monitor coordinates), moved by the user or
// at the bottom right of the chart's plot, left of the price axis, never over the toolbar (a chart maximised under the
// bar): then beside the bar. The result is in screen coordinates.
base::RectI place_ticket(int32_t w, int32_t h, const base::RectF& chart, std::optional<base::Point> moved_offset,
                         const base::RectI& monitor, float scale, const ToolbarFrame& toolbar);

// The chart-input catcher over the chart rectangle, in screen coordinates.
base::RectI chart_input_rect(const base::RectF& chart, const base::RectI& monitor);

}  // namespace app
