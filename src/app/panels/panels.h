#pragma once
// The app side of the windows that open beside the toolbar (the option flyout, the about
// panel, the shortcuts sheet): opening and closing them, sizing them for the scale, their
// pointer input and where they are presented.

#include <cstdint>

#include "app/app.h"

namespace app {

// At most one of flyout, about panel, shortcuts panel is open.
void open_flyout(App& app, FlyoutKind kind, int64_t param = 0);
void toggle_flyout(App& app, FlyoutKind kind, int64_t param = 0);
void close_panels(App& app);
// Puts the about panel and the shortcuts sheet away; an open flyout stays.
void close_about_panels(App& app);
void open_shortcuts_panel(App& app);
void open_about_panel(App& app);
// Lays the about panel's rows out at the current scale.
void layout_about_panel(App& app);
// Sizes the shortcuts sheet for the current scale.
void layout_shortcuts_panel(App& app);
// A flyout of this kind laid out at the current scale (kept within the monitor's height).
Flyout layout_flyout(const App& app, FlyoutKind kind, int64_t param);
// The toolbar button a flyout opens beside.
ToolbarButton flyout_anchor(FlyoutKind kind);
// Two flyouts are the same panel when their kinds match and, for the panels that show one
// subject (a candle block, a month), their subjects match too.
bool same_flyout(const Flyout& f, FlyoutKind kind, int64_t param);
// Whether the flyout, the about panel or the shortcuts sheet is open.
bool any_panel_open(const App& app);
// Forgets a template deletion armed by a first click on its × (a change of tool, a panel
// opening or a press on the canvas cancels it).
void disarm_template_delete(App& app);
// Lays the open panels out again after a change of scale.
void relayout_panels(App& app);

// A pointer event on the panel window.
void panel_pointer(App& app, const platform::Event& event);
// The pointer left the panel window.
void panel_mouse_leave(App& app);
// The screen rectangle of the open panel; none when nothing is open (or the candle block
// of an open CandleBlock flyout is gone).
std::optional<base::RectI> panel_rect(const App& app);
// Paints the open panel into a pixmap of its window size.
void paint_panel(App& app, render::PixmapView pixmap);
// The wheel over the panel window scrolls a flyout that is taller than the monitor.
void panel_wheel(App& app, int32_t wheel_delta);

}  // namespace app
