#pragma once
// The shared commands that toolbar buttons, hotkeys and panels invoke. Every command changes the App and sets the repaint flags of the windows
// whose content changed; nothing here talks to the platform (requests are queued).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/panels/panels.h"
#include "app/status/status.h"

namespace app {

// Tools.
void select_tool(App& app, ToolMode tool);
void toggle_tool(App& app, ToolMode tool);
void select_tool_with_flyout(App& app, ToolMode tool, FlyoutKind flyout);

// The toolbar.
void set_collapsed(App& app, bool collapsed);
void relayout_toolbar(App& app, ui::ToolbarOrientation orientation);
// Keeps every button of the bar reachable on `monitor`: a bar longer than the monitor in
// its orientation takes the other one when it fits that way, and the bar is moved inside
// the monitor (its top-left corner winning when it is larger still).
void keep_toolbar_inside(App& app, const base::RectI& monitor);
// Runs a toolbar button's command (on release over the pressed button).
void run_toolbar_button(App& app, uint8_t id);

// Drawings.
void undo(App& app);
void redo(App& app);
void clear_all(App& app);
// Removes the most recently created annotation as one step.
void delete_last(App& app);
void save_image(App& app);
void quit(App& app);
// "Fechar": with drawings on screen the first click only warns (in red beside the button)
// and a second one while the warning shows closes; with nothing drawn one click closes.
inline constexpr std::string_view CLOSE_CONFIRM_TEXT = "Clique de novo para fechar — os desenhos serão perdidos";
void close_clicked(App& app);
// The program was started again: this copy shows itself (the bar expands) and says so.
inline constexpr std::string_view ALREADY_OPEN_TEXT = "O Lousaviva já está aberto";
void another_copy_started(App& app);

// Settings flipped by hotkeys and buttons.
void toggle_magnet(App& app);
void toggle_board(App& app);

// Ends the gesture in progress as a release would, and commits the text being edited.
void finish_gesture_and_text(App& app);

// The font-size-keyed width of a text in the interface font, cached until the scale changes.
float measure_cached(App& app, std::string_view text, float px);

}  // namespace app
