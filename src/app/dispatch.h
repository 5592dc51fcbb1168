#pragma once
// Routing of platform events: which surface accepts which event, and which feature
// handles it. Followed by sync_frame (app/frame.h) for every handled event.

#include <cstdint>
#include <optional>

#include "platform/shell.h"

namespace app {

struct App;

// The answer to one event: handled (with the platform's result value) or left to the system.
struct DispatchResult {
    bool handled = false;
    int64_t result = 0;
};

// Whether a surface takes an event of this kind at all. The one place that decides it:
// the shells translate every message they know and leave the rest to the system when
// dispatch answers "not handled".
bool surface_takes(platform::SurfaceId surface, platform::EventKind kind);

// Routes one event to its owner and runs sync_frame after it; an event its surface does
// not take is left unhandled and changes nothing.
DispatchResult dispatch(App& app, platform::Shell& shell, const platform::Event& event);

// Invalidates the cached toolbar rectangle so the next sync_frame reads the monitor again.
void display_changed(App& app);

// Zoom steps for a wheel delta: one below a notch, else whole notches up to three.
int32_t wheel_steps(int32_t delta);

// One typed UTF-16 unit: a high surrogate is held, a following low surrogate completes
// it, a lone half is dropped; Enter with Shift held becomes a line feed. The code point to
// type, if the unit completes one.
std::optional<char32_t> assemble_typed_unit(std::optional<char16_t>& held, char16_t unit, bool shift_down);

// The toolbar's pointer handling (press, move, release; drag with orientation switch,
// edge snap and the bar kept on a monitor).
void toolbar_pointer(App& app, platform::Shell& shell, const platform::Event& event);

}  // namespace app
