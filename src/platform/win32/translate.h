#pragma once
// Window messages of the six windows turned into the core's events.

#include <cstdint>
#include <optional>

#include "platform/shell.h"

namespace win32 {

class WinShell;

// The event for one message to surface `id`, or none when the program does not handle
// that message on that window (it then goes to the system's default handling).
std::optional<platform::Event> event_from_message(const WinShell& shell, platform::SurfaceId id, uint32_t message,
                                                  uintptr_t wparam, intptr_t lparam);

}  // namespace win32
