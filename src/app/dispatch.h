#pragma once
// Input dispatch helpers that tests and tools reach directly.

#include <cstdint>
#include <optional>

#include "app/app.h"

namespace app {

// Zoom steps for a wheel delta: one below a notch, else whole notches up to three.
int32_t wheel_steps(int32_t delta);

// One typed UTF-16 unit: a high surrogate is held, a following low surrogate completes
// it, a lone half is dropped; Enter with Shift held becomes a line feed. The code point to
// type, if the unit completes one.
std::optional<char32_t> assemble_typed_unit(std::optional<char16_t>& held, char16_t unit, bool shift_down);

// The toolbar's pointer handling (press, move, release; drag with orientation switch
// and edge snap).
void toolbar_pointer(App& app, const platform::Event& event);

}  // namespace app
