/*
 * Turns one window message and its two parameters into the core's platform::Event, or into nothing
 * for messages the program leaves to the system. event_from_message switches on the message number
 * from the msg table, and make() stamps every event with its kind and surface. Each case then
 * fills only the fields its kind uses. Pointer messages go through pointer(), which decodes the
 * client position from lparam and adds the window's shown origin to get the screen position; the
 * wheel works the other way round. The function reads nothing but its arguments, so the caller
 * supplies the Shift state and the origin in MessageContext.
 */
#include "platform/win32/message_event.h"

namespace win32 {

using platform::Event;
using platform::EventKind;
using platform::SurfaceId;

namespace {

// Signed 16-bit halves, so positions left of or above a window stay negative.
int32_t low_signed(uintptr_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
// For lparam 0xFFF60005 the low half gives 5 and this gives 0xFFF6 read as int16_t, which is −10:
// a point 10 pixels above the window. Only the low 32 bits count, so a 64-bit uintptr_t changes
// nothing.
int32_t high_signed(uintptr_t v) { return int16_t(uint16_t((v >> 16) & 0xFFFF)); }

// Every field other than kind and surface keeps the value Event's default construction gives it.
Event make(EventKind kind, SurfaceId id) {
    Event e;
    e.kind = kind;
    e.surface = id;
    return e;
}

// Shared by left and middle presses, releases and moves. The caller passes middle: for presses and
// releases it follows from which message arrived, and for a move from the held-button bits.
Event pointer(SurfaceId id, platform::PointerPhase phase, bool middle, uintptr_t wparam, intptr_t lparam,
              const MessageContext& context) {
    Event e = make(EventKind::Pointer, id);
    e.phase = phase;
    e.client = {float(low_signed(uintptr_t(lparam))), float(high_signed(uintptr_t(lparam)))};
    // Example: client (5, −10) on a window last shown at (100, 200) gives screen (105, 190).
    e.screen = e.client + context.shown_origin;
    e.shift = (wparam & msg::KEY_SHIFT) != 0;
    e.ctrl = (wparam & msg::KEY_CONTROL) != 0;
    e.middle = middle;
    return e;
}

}  // namespace

std::optional<Event> event_from_message(SurfaceId id, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                        const MessageContext& context) {
    using platform::PointerPhase;
    switch (message) {
        case msg::KILLFOCUS: return make(EventKind::KillFocus, id);
        case msg::SETCURSOR:
            // The hit-test code is the low word of lparam, so a cursor query over a border or
            // caption gets default handling.
            if ((uintptr_t(lparam) & 0xFFFF) != msg::HIT_CLIENT) return std::nullopt;
            return make(EventKind::SetCursor, id);
        case msg::DISPLAYCHANGE:
        case msg::DPICHANGED:
            return make(EventKind::DisplayChanged, id);
        case msg::CHAR: {
            Event e = make(EventKind::Char, id);
            // WM_CHAR carries one UTF-16 code unit, so a character outside the basic plane arrives
            // as two messages, each kept as its own unit.
            e.unit = char16_t(wparam & 0xFFFF);
            e.shift_down = context.shift_down;
            return e;
        }
        case msg::TIMER: {
            Event e = make(EventKind::Timer, id);
            e.timer_id = uint32_t(wparam);
            return e;
        }
        case msg::LBUTTONDOWN: return pointer(id, PointerPhase::Press, false, wparam, lparam, context);
        case msg::MBUTTONDOWN: return pointer(id, PointerPhase::Press, true, wparam, lparam, context);
        case msg::LBUTTONUP: return pointer(id, PointerPhase::Release, false, wparam, lparam, context);
        case msg::MBUTTONUP: return pointer(id, PointerPhase::Release, true, wparam, lparam, context);
        case msg::MOUSEMOVE:
            // Unlike press and release, a move has no button of its own, so middle comes from
            // MK_MBUTTON in wparam.
            return pointer(id, PointerPhase::Move, (wparam & msg::KEY_MIDDLE_BUTTON) != 0, wparam, lparam, context);
        case msg::RBUTTONDOWN: return make(EventKind::RightDown, id);
        case msg::MOUSEWHEEL: {
            Event e = make(EventKind::Wheel, id);
            // The signed high word of wparam, a multiple of 120 per notch, negative when the wheel
            // rolls toward the user.
            e.wheel_delta = high_signed(wparam);
            // The wheel reports the pointer in screen coordinates.
            e.screen = {float(low_signed(uintptr_t(lparam))), float(high_signed(uintptr_t(lparam)))};
            // Example: screen (300, 50) on a window shown at (100, 200) gives client (200, −150).
            e.client = e.screen - context.shown_origin;
            e.shift = (wparam & msg::KEY_SHIFT) != 0;
            e.ctrl = (wparam & msg::KEY_CONTROL) != 0;
            return e;
        }
        case msg::CAPTURECHANGED: return make(EventKind::CaptureLost, id);
        case msg::MOUSELEAVE: return make(EventKind::MouseLeave, id);
        case msg::HOTKEY: {
            Event e = make(EventKind::Hotkey, id);
            e.hotkey_id = int32_t(intptr_t(wparam));
            return e;
        }
        case msg::APP_WAKE: {
            // A number that names no channel yields no event, so the message falls through to
            // default handling.
            auto channel = platform::worker_channel_from_number(uint64_t(wparam));
            if (!channel) return std::nullopt;
            Event e = make(EventKind::WorkerWake, id);
            e.channel = *channel;
            return e;
        }
        case msg::APP_ANOTHER_START: return make(EventKind::AnotherStart, id);
        default: return std::nullopt;
    }
}

}  // namespace win32
