#pragma once
// The Replay's entry points: its toolbar buttons and hotkeys, the calendar, the
// chart area drag, playback on the animation timer, the pointer and wheel input
// of its chart and ticket, its commands, its part of presenting the windows and
// of the canvas, and what the toolbar shows of it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "app/hotkeys.h"

namespace app {

// The message shown for a Replay command while no Replay is open.
inline constexpr std::string_view NO_REPLAY_TEXT = "Abra o Replay no botão Replay da barra";

// The Replay toolbar button: closes a Replay panel, opens the Replay's options
// while a Replay is open or waiting for its area, else the calendar.
void replay_button(App& app);
// The Hand toolbar button: drags the Replay chart; only with a Replay open.
void hand_button(App& app);
// The six Replay hotkeys (next, back, play, buy, sell, flatten).
void replay_hotkey(App& app, HotkeyAction action);

// The commands of the Replay and of its chart, from the flyout items.
enum class ReplayCommand : uint8_t {
    OpenCalendar, PlayPause, StepForward, StepBack, PreviousDay, NextDay, RestartDay, ChangeArea,
    Close, ScrollBack, ScrollForward, ZoomOut, ZoomIn, Recenter, PointValue, Numbering, MaximizeRestore,
};
void replay_command(App& app, ReplayCommand command);
// "5× o tempo real" … "20× o tempo real".
void set_replay_speed(App& app, uint8_t index);
// "Gráfico de 1 minuto" … "Gráfico de 60 minutos".
void set_replay_timeframe(App& app, size_t table_index);

// The calendar panel: opening on the current or the last month, a day chosen
// (loads the tape and arms the area tool, or jumps the open Replay), the
// pointer over it, and its painting.
void open_calendar(App& app);
void choose_replay_day(App& app, int64_t day);
void calendar_pointer(App& app, const platform::Event& event);
// The pointer left the calendar: no cell stays hovered.
void calendar_leave(App& app);
void paint_calendar_panel(const App& app, render::PixmapView target);
// The calendar's day list, built from the tape on first use.
const model::DayList& calendar_day_list(App& app);

// Whether the area tool is dragging the Replay's chart rather than a template cut.
bool replay_takes_area(const App& app);
// A rectangle dragged with the area tool: creates the Replay or moves its chart.
void replay_area_dragged(App& app, const base::RectF& area);
// The area tool was left some other way than by its drag (Escape, another tool, a new
// template cut): the day waiting for its chart area, or the chart waiting for a new one,
// is given up, so the tool's next drag cuts a template.
void abandon_replay_area(App& app);

// One tick of the animation timer.
void replay_animation_tick(App& app);
// Ends the open Replay (and a pending one).
void close_replay(App& app);

// Pointer input for the chart: the chart-input catcher, the ticket, the middle
// button over the canvas, and the hand tool on the canvas.
void replay_pointer(App& app, const platform::Event& event);
// The cursor the chart asks for over the chart-input window or the canvas: while it is
// panned, while a line is dragged, over a corner button, a line's handle or (Hand tool)
// the price strip; none when the chart has no say.
std::optional<platform::CursorKind> replay_cursor(const App& app, platform::SurfaceId surface);
// The wheel over the canvas or the chart-input catcher zooms the chart under the pointer.
void replay_wheel(App& app, const platform::Event& event);
// The pointer left the ticket.
void replay_ticket_leave(App& app);

// Shows or hides the chart-input catcher and the order ticket (painted again when
// `ticket_dirty`).
void present_replay(App& app, platform::Shell& shell, bool ticket_dirty);
// The bars the ticket covers at the plot's right: the view following the Replay moves on
// before the current bar goes under the ticket.
void reserve_bars_under_ticket(App& app);
// The position's price tags go to the plot's right side while the ticket covers its left.
bool replay_tags_right(const App& app);
// The chart's part of the canvas: the hash of what it shows, none without a chart.
std::optional<uint64_t> replay_chart_hash(const App& app);
// Paints the chart into the canvas's static layer.
void paint_replay_chart(const App& app, render::PixmapView layer);
// Where the chart shows on the canvas (everything it paints stays inside); empty without one.
base::RectF replay_chart_area(const App& app);
// Whether playback needs the animation timer.
bool replay_animating(const App& app);
// Whether a Replay is loaded or waiting for its chart area, and whether one is loaded.
bool replay_active(const App& app);
bool replay_loaded(const App& app);

// Re-places the drawings made over the chart after a change of its view.
void reanchor_replay_drawings(App& app);

// Adopts the drawings made over the chart since the last frame, before they are painted
// (they are clipped to the chart from their first paint on).
void adopt_replay_drawings(App& app);
// After any change of the chart: the drawings follow, the chart's part of the canvas,
// the ticket and the toolbar repaint.
void replay_chart_changed(App& app);
// A status message of the Replay (shown at the Replay button; nothing for an empty text).
void replay_say(App& app, std::string_view text);

}  // namespace app
