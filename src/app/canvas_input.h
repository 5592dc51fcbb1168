#pragma once
// Where the core meets the drawing tools: canvas pointer input, the end of a gesture, the
// text editor, and the short-lived ink (vanishing strokes, laser) that the animation
// timer drives.

#include "app/app.h"

namespace app {

// Ends the gesture in progress as a release would.
void finish_gesture(App& app);
// Commits the text being edited (if any).
void commit_text(App& app);
// Whether a text is being edited (Delete then belongs to the editor).
bool editing_text(const App& app);
// What changes when the tool changes to `next`: laser off unless next is the laser,
// selection and hover dropped.
void leave_tool(App& app, ToolMode next);
// Drops vanishing strokes and the laser trail.
void drop_transient_ink(App& app);
// Whether vanishing ink or a laser trail exists (the animation timer must run).
bool has_transient_ink(const App& app);
// One animation tick: expire vanishing strokes and laser points; true when the canvas
// must be repainted.
bool tick_transient_ink(App& app);
// A pointer event on the canvas for the active tool.
void canvas_pointer(App& app, const platform::Event& event);
// One typed code point for the text editor.
void text_input(App& app, char32_t code_point);

}  // namespace app
