/*
 * Turns a window message into a platform::Event for surface id, and also decides which windows
 * take which messages: when the surface is not among those a case lists, it returns nothing and
 * the message gets default handling. Positions need the window's shown rectangle, so the pointer
 * and wheel cases ask the WinShell for surface_state on every call. For WM_CHAR, Shift is read
 * with GetKeyState, which reflects the calling thread's keyboard state as of the messages it has
 * taken. Worker wakes are told apart by two message numbers, one per channel, not by wparam.
 */
#include "platform/win32/translate.h"

#include <windows.h>

#include "platform/win32/win_shell.h"

namespace win32 {

using platform::Event;
using platform::EventKind;
using platform::SurfaceId;

namespace {

// Signed 16-bit halves, so positions left of or above a window stay negative.
int32_t low_signed(intptr_t v) { return int16_t(uint16_t(uintptr_t(v) & 0xFFFF)); }
// Example: for lparam 0xFFF60005 this gives −10 and low_signed gives 5.
int32_t high_signed(intptr_t v) { return int16_t(uint16_t((uintptr_t(v) >> 16) & 0xFFFF)); }

// A linear scan; an empty list gives false.
bool is_one_of(SurfaceId id, std::initializer_list<SurfaceId> ids) {
    for (SurfaceId s : ids)
        if (s == id) return true;
    return false;
}

Event make(EventKind kind, SurfaceId id) {
    Event e;
    e.kind = kind;
    e.surface = id;
    return e;
}

Event pointer(const WinShell& shell, SurfaceId id, platform::PointerPhase phase, bool middle, uintptr_t wparam,
              intptr_t lparam) {
    Event e = make(EventKind::Pointer, id);
    e.phase = phase;
    e.client = {float(low_signed(lparam)), float(high_signed(lparam))};
    // A window never shown keeps the stored position (0, 0).
    platform::SurfaceState state = shell.surface_state(id);
    // A window never shown has a shown rectangle of (0, 0), so its screen position equals its
    // client position.
    e.screen = e.client + base::Point{float(state.shown_rect.x), float(state.shown_rect.y)};
    e.shift = (wparam & MK_SHIFT) != 0;
    e.ctrl = (wparam & MK_CONTROL) != 0;
    e.middle = middle;
    return e;
}

}  // namespace

std::optional<Event> event_from_message(const WinShell& shell, SurfaceId id, uint32_t message, uintptr_t wparam,
                                        intptr_t lparam) {
    using platform::PointerPhase;
    switch (message) {
        case WM_KILLFOCUS:
            // Only the canvas reports losing focus; the other windows leave it to the system.
            if (id != SurfaceId::Canvas) return std::nullopt;
            return make(EventKind::KillFocus, id);
        case WM_SETCURSOR:
            // The hit-test code in lparam's low word keeps the program's cursor to the client
            // area.
            if ((uintptr_t(lparam) & 0xFFFF) != HTCLIENT) return std::nullopt;
            return make(EventKind::SetCursor, id);
        case WM_DISPLAYCHANGE:
        case WM_DPICHANGED:
            return make(EventKind::DisplayChanged, id);
        case WM_CHAR: {
            if (id != SurfaceId::Canvas) return std::nullopt;
            Event e = make(EventKind::Char, id);
            e.unit = char16_t(wparam & 0xFFFF);
            // A negative GetKeyState means the key is down; the value describes the time this
            // message was taken, not the present moment.
            e.shift_down = GetKeyState(VK_SHIFT) < 0;
            return e;
        }
        case WM_TIMER: {
            // Timers count only on the toolbar and the canvas.
            if (!is_one_of(id, {SurfaceId::Toolbar, SurfaceId::Canvas})) return std::nullopt;
            Event e = make(EventKind::Timer, id);
            e.timer_id = uint32_t(wparam);
            return e;
        }
        case WM_LBUTTONDOWN: return pointer(shell, id, PointerPhase::Press, false, wparam, lparam);
        case WM_MBUTTONDOWN: return pointer(shell, id, PointerPhase::Press, true, wparam, lparam);
        case WM_LBUTTONUP: return pointer(shell, id, PointerPhase::Release, false, wparam, lparam);
        case WM_MBUTTONUP: return pointer(shell, id, PointerPhase::Release, true, wparam, lparam);
        case WM_MOUSEMOVE:
            // A move carries no button of its own, so middle comes from MK_MBUTTON.
            return pointer(shell, id, PointerPhase::Move, (wparam & MK_MBUTTON) != 0, wparam, lparam);
        case WM_RBUTTONDOWN:
            if (id != SurfaceId::Canvas) return std::nullopt;
            return make(EventKind::RightDown, id);
        case WM_MOUSEWHEEL: {
            if (!is_one_of(id, {SurfaceId::Canvas, SurfaceId::ChartInput})) return std::nullopt;
            Event e = make(EventKind::Wheel, id);
            // The wheel delta is the signed high word, a multiple of 120 per notch, negative
            // toward the user.
            e.wheel_delta = int16_t(uint16_t((wparam >> 16) & 0xFFFF));
            // The wheel reports screen coordinates.
            e.screen = {float(low_signed(lparam)), float(high_signed(lparam))};
            platform::SurfaceState state = shell.surface_state(id);
            // Example: screen (300, 50) on a window shown at (100, 200) gives client (200, −150).
            e.client = e.screen - base::Point{float(state.shown_rect.x), float(state.shown_rect.y)};
            e.shift = (wparam & MK_SHIFT) != 0;
            e.ctrl = (wparam & MK_CONTROL) != 0;
            return e;
        }
        case WM_MOUSELEAVE:
            // The chart input and the bubble get default handling for the pointer leaving.
            if (!is_one_of(id, {SurfaceId::Canvas, SurfaceId::Toolbar, SurfaceId::Panel, SurfaceId::Ticket}))
                return std::nullopt;
            return make(EventKind::MouseLeave, id);
        case WM_HOTKEY: {
            // Hotkeys count only on the toolbar.
            if (id != SurfaceId::Toolbar) return std::nullopt;
            Event e = make(EventKind::Hotkey, id);
            e.hotkey_id = int32_t(wparam);
            return e;
        }
        case WM_APP_ACCOUNT:
        case WM_APP_AI: {
            if (id != SurfaceId::Toolbar) return std::nullopt;
            Event e = make(EventKind::WorkerWake, id);
            // The message number alone picks the channel.
            e.channel = message == WM_APP_ACCOUNT ? platform::WorkerChannel::Account : platform::WorkerChannel::Ai;
            return e;
        }
        default: return std::nullopt;
    }
}

}  // namespace win32
