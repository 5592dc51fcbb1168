#pragma once
// Canvas input: the one door from dispatch to the drawing tools. It chooses the active tool
// and hands the pointer event (or the typed text) to that tool's own module, which owns its
// pointer handling, its gesture and the commands of its panel; it also ends a gesture as a
// release would and drops what a change of tool leaves behind.

#include "app/app.h"
#include "app/tools/transient_ink.h"

namespace app {

// Ends the gesture in progress as a release would.
void finish_gesture(App& app);
// Commits the text being edited (if any).
void commit_text(App& app);
// What changes when the tool changes to `next`: laser off unless next is the laser,
// selection and hover dropped.
void leave_tool(App& app, ToolMode next);
// A pointer event on the canvas for the active tool.
void canvas_pointer(App& app, const platform::Event& event);
// One typed code point for the text editor.
void text_input(App& app, char32_t code_point);

}  // namespace app
