#pragma once
// Window messages of the six windows turned into the core's events. Translation only:
// which window takes which event is the core's decision (app::surface_takes). No Windows
// headers: the message numbers are the system's fixed values (checked against <windows.h>
// where the shell is built), so the translation is checked on any platform.

#include <cstdint>
#include <optional>

#include "platform/shell.h"

namespace win32 {

namespace msg {
inline constexpr uint32_t KILLFOCUS = 0x0008;
inline constexpr uint32_t SETCURSOR = 0x0020;
inline constexpr uint32_t MOUSEACTIVATE = 0x0021;
inline constexpr uint32_t DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t CHAR = 0x0102;
inline constexpr uint32_t TIMER = 0x0113;
inline constexpr uint32_t MOUSEMOVE = 0x0200;
inline constexpr uint32_t LBUTTONDOWN = 0x0201;
inline constexpr uint32_t LBUTTONUP = 0x0202;
inline constexpr uint32_t RBUTTONDOWN = 0x0204;
inline constexpr uint32_t MBUTTONDOWN = 0x0207;
inline constexpr uint32_t MBUTTONUP = 0x0208;
inline constexpr uint32_t MOUSEWHEEL = 0x020A;
inline constexpr uint32_t CAPTURECHANGED = 0x0215;
inline constexpr uint32_t MOUSELEAVE = 0x02A3;
inline constexpr uint32_t DPICHANGED = 0x02E0;
inline constexpr uint32_t HOTKEY = 0x0312;
// Posted by the workers to the toolbar window (WM_APP + 1); wparam is the channel number.
inline constexpr uint32_t APP_WAKE = 0x8001;
// Posted by a second start of the program to a window of the running copy (WM_APP + 3).
inline constexpr uint32_t APP_ANOTHER_START = 0x8003;

inline constexpr uint32_t HIT_CLIENT = 1;        // HTCLIENT
inline constexpr uintptr_t KEY_SHIFT = 0x0004;  // MK_SHIFT
inline constexpr uintptr_t KEY_CONTROL = 0x0008;  // MK_CONTROL
inline constexpr uintptr_t KEY_MIDDLE_BUTTON = 0x0010;  // MK_MBUTTON
}  // namespace msg

// What the translation needs beyond the message itself.
struct MessageContext {
    base::Point shown_origin{};  // the window's last shown position ((0, 0) if never shown)
    bool shift_down = false;     // Shift held as the message arrived (read for WM_CHAR only)
};

// The event for one message to surface `id`, or none when the message is not one the
// program handles at all (it then goes to the system's default handling): a message
// outside the table, a cursor query outside the client area, a wake for no channel.
std::optional<platform::Event> event_from_message(platform::SurfaceId id, uint32_t message, uintptr_t wparam,
                                                  intptr_t lparam, const MessageContext& context);

}  // namespace win32
