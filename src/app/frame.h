#pragma once
// The step after every handled event: follow the monitor under the toolbar, present the
// windows whose content or place changed, carry out the queued requests, and arm or
// disarm the conditional hotkeys and the two timers.

#include <functional>

#include "app/app.h"
#include "app/placement.h"

namespace app {

// The windows that stay above the chart-input catcher, top first, the catcher last: the
// bubble and the open panel above the bar they belong to, the bar, then the order ticket.
inline constexpr platform::SurfaceId STACK_OVER_CHART_INPUT[] = {
    platform::SurfaceId::Bubble, platform::SurfaceId::Panel, platform::SurfaceId::Toolbar,
    platform::SurfaceId::Ticket, platform::SurfaceId::ChartInput};

// Whenever the chart input shows and it or one of the windows above it was shown, hidden,
// moved or resized since the last stacking, stacks them again in that order.
void keep_controls_above_chart_input(App& app, platform::Shell& shell);

// Paints and pushes one window when its content changed (flag) or it is not shown at r
// yet; a buffer that cannot be made leaves the window as it was.
void present_surface(platform::Shell& shell, platform::SurfaceId id, bool flag, const base::RectI& r,
                     const std::function<void(render::PixmapView)>& paint);

// After every handled event: monitor follow, presentation, requests, hotkeys, timers.
void sync_frame(App& app, platform::Shell& shell);

// The toolbar as the placement rules see it.
ToolbarFrame toolbar_frame(const App& app);

// Reads the monitor again when the toolbar moved (or the display changed): a new monitor
// clears the drawings as one undoable step, a new scale lays everything out again.
void follow_monitor(App& app, platform::Shell& shell);

// Paints and pushes every window that needs it, in the order canvas, toolbar, panel,
// chart input, ticket, bubble.
void present(App& app, platform::Shell& shell);

// Whether the animation timer must run: vanishing ink, a laser trail, a toast or playback.
bool animation_needed(const App& app);

// Paints one whole canvas frame (the static layer and what follows the pointer).
void paint_canvas_frame(App& app, render::PixmapView frame);

// What a canvas frame is painted from, taken from the App as it is now.
CanvasPaintInputs canvas_paint_inputs(const App& app);

// The cursor a surface shows in the App's present state.
platform::CursorKind cursor_for(const App& app, platform::SurfaceId surface);

}  // namespace app
