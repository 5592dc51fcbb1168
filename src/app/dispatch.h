#pragma once
// Input dispatch helpers that tests and tools reach directly.

#include <cstdint>

#include "app/app.h"

namespace app {

// Zoom steps for a wheel delta: one below a notch, else whole notches up to three.
int32_t wheel_steps(int32_t delta);

// The toolbar's pointer handling (press, move, release; drag with orientation switch
// and edge snap).
void toolbar_pointer(App& app, const platform::Event& event);

}  // namespace app
