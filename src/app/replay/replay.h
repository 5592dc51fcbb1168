#pragma once
// The Replay's entry points: its toolbar buttons and hotkeys, the pointer and wheel input
// of its chart and ticket, its part of presenting the windows, and what the toolbar shows
// of it. The lesson chart itself is not built yet: with no Replay open every command says
// how to open one.

#include <string_view>

#include "app/app.h"
#include "app/hotkeys.h"

namespace app {

// The message shown for a Replay command while no Replay is open.
inline constexpr std::string_view NO_REPLAY_TEXT = "Abra o Replay no botão Replay da barra";

// The Replay toolbar button: the calendar of the carried days, or the Replay's options.
void replay_button(App& app);
// The Hand toolbar button: drags the Replay chart; only with a Replay open.
void hand_button(App& app);
// The six Replay hotkeys (next, back, play, buy, sell, flatten).
void replay_hotkey(App& app, HotkeyAction action);

// Pointer input for the chart: the chart-input catcher, the ticket, and the middle button
// over the canvas (which pans the chart).
void replay_pointer(App& app, const platform::Event& event);
// The wheel over the canvas or the chart-input catcher zooms the chart under the pointer.
void replay_wheel(App& app, const platform::Event& event);
// The pointer left the ticket.
void replay_ticket_leave(App& app);

// Shows or hides the chart-input catcher and the order ticket.
void present_replay(App& app, platform::Shell& shell);
// Whether playback needs the animation timer.
bool replay_animating(const App& app);
// Whether a Replay is loaded or waiting for its chart area, and whether one is loaded.
bool replay_active(const App& app);
bool replay_loaded(const App& app);

}  // namespace app
