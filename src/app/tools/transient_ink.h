#pragma once
// The short-lived ink the animation timer drives: vanishing freehand strokes and the
// laser with its trail (the Laser tool's pointer handling lives here). Neither is part of
// the document nor of its undo history.

#include "app/app.h"

namespace app {

// A pointer event on the canvas for the Laser tool: the dot follows the pointer and leaves
// a trail.
void laser_pointer(App& app, const platform::Event& e);
// Puts the laser out: no dot, no trail (the tool changes to another).
void stop_laser(App& app);

// Drops vanishing strokes and the laser trail.
void drop_transient_ink(App& app);
// Whether vanishing ink or a laser trail exists (the animation timer must run).
bool has_transient_ink(const App& app);
// One animation tick: expire vanishing strokes and laser points, reporting the canvas
// damage of what changed; true when there was transient ink.
bool tick_transient_ink(App& app);
// Reports the canvas damage of what changes with time alone (vanishing strokes fading out,
// the laser trail), so that a frame painted now shows all of it at this time.
void damage_aging_ink(App& app);

}  // namespace app
