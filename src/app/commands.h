#pragma once
// The shared commands that toolbar buttons, hotkeys and panels invoke, the status toast
// and the tooltip. Every command changes the App and sets the repaint flags of the windows
// whose content changed; nothing here talks to the platform (requests are queued).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace app {

// How long a status message stays: 2 s and 500,000,000 ns.
inline constexpr base::Duration TOAST_LIFETIME{2'500'000'000};

// Shows a message beside a toolbar button for 2.5 s from app.now, replacing any message
// and hiding the tooltip.
void show_status(App& app, std::string_view text, ToolbarButton anchor);

// What the bubble shows: the toast wins over a shown tooltip.
struct BubbleContent {
    std::string text;
    uint8_t anchor = 0;
};
std::optional<BubbleContent> bubble_content(const App& app);

// Hides a pending or shown tooltip (repaints the bubble when it was shown or pending).
void hide_tooltip(App& app);

// Tools.
void select_tool(App& app, ToolMode tool);
void toggle_tool(App& app, ToolMode tool);
void select_tool_with_flyout(App& app, ToolMode tool, FlyoutKind flyout);

// Panels (at most one of flyout, about panel, shortcuts panel is open).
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
// The window size of a flyout of this kind at this scale.
Flyout layout_flyout(const App& app, FlyoutKind kind, int64_t param);
// The toolbar button a flyout opens beside.
ToolbarButton flyout_anchor(FlyoutKind kind);

// The toolbar.
void set_collapsed(App& app, bool collapsed);
void relayout_toolbar(App& app, ui::ToolbarOrientation orientation);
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

// Settings flipped by hotkeys and buttons.
void toggle_magnet(App& app);
void toggle_board(App& app);

// Ends the gesture in progress as a release would, and commits the text being edited.
void finish_gesture_and_text(App& app);

// The font-size-keyed width of a text in the interface font, cached until the scale changes.
float measure_cached(App& app, std::string_view text, float px);

// The message shown for a Replay command while no Replay is open.
inline constexpr std::string_view NO_REPLAY_TEXT = "Abra o Replay no botão Replay da barra";

}  // namespace app
