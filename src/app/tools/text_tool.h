#pragma once
// The Text tool: a click opens the in-place editor (or re-opens the text under it), typed
// characters go into it, and committing turns it into a Text annotation in one undo step.

#include "app/app.h"

namespace app {

// A press with the Text tool: commits the open editor, then re-opens the text hit at p or
// opens a new editor with the click near the middle of its first line. Asks for the
// keyboard.
void text_press(App& app, base::Point p);
// A pointer event on the canvas for the Text tool: only a press does anything.
void text_pointer(App& app, const platform::Event& e);
// Whether a text is being edited (Delete then belongs to the editor).
bool editing_text(const App& app);

// One typed code point for the open editor (nothing without one). Enter commits; Escape
// commits too and returns to the Mouse tool, as the Escape hotkey does.
void text_char(App& app, char32_t c);

// Closes the editor, gives the keyboard back, and keeps what was typed: a new Text, the
// re-opened one changed, or removed when it was emptied. Nothing without an open editor.
void text_commit(App& app);

}  // namespace app
