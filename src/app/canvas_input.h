#pragma once
// Canvas input: routes pointer presses, moves and releases and typed text to the active
// tool, ends a gesture, and drops the tool state a change of tool leaves behind.

#include "app/app.h"
#include "app/tools/transient_ink.h"

namespace app {

// The shape the Draw tool makes when it is not drawing freehand.
model::ShapeKind current_shape(const App& app);
// The stamp a click of the Stamps tool places.
StampStyle current_stamp_style(const App& app);

// Ends the gesture in progress as a release would.
void finish_gesture(App& app);
// Commits the text being edited (if any).
void commit_text(App& app);
// Whether a text is being edited (Delete then belongs to the editor).
bool editing_text(const App& app);
// What changes when the tool changes to `next`: laser off unless next is the laser,
// selection and hover dropped.
void leave_tool(App& app, ToolMode next);
// A pointer event on the canvas for the active tool.
void canvas_pointer(App& app, const platform::Event& event);
// One typed code point for the text editor.
void text_input(App& app, char32_t code_point);

}  // namespace app
