#pragma once
// The short-lived ink the animation timer drives: vanishing freehand strokes and the
// laser trail. Neither is part of the document nor of its undo history.

#include "app/app.h"

namespace app {

// Drops vanishing strokes and the laser trail.
void drop_transient_ink(App& app);
// Whether vanishing ink or a laser trail exists (the animation timer must run).
bool has_transient_ink(const App& app);
// One animation tick: expire vanishing strokes and laser points; true when the canvas
// must be repainted.
bool tick_transient_ink(App& app);

}  // namespace app
