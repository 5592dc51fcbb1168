#include "app/dispatch.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "app/account/account.h"
#include "app/ai/ai.h"
#include "app/bot/bot.h"
#include "app/canvas_input.h"
#include "app/commands.h"
#include "app/core.h"
#include "app/frame.h"
#include "app/hotkeys.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "app/replay/trading.h"
#include "base/utf8.h"

namespace app {

using platform::Event;
using platform::EventKind;
using platform::PointerPhase;
using platform::SurfaceId;

int32_t wheel_steps(int32_t delta) {
    int64_t magnitude = std::llabs(int64_t(delta));
    if (magnitude < 120) return 1;
    return int32_t(std::min<int64_t>(magnitude / 120, 3));
}

std::optional<char32_t> assemble_typed_unit(std::optional<char16_t>& held, char16_t unit, bool shift_down) {
    if (base::is_high_surrogate(unit)) {
        held = unit;  // a high surrogate that was already waiting is dropped
        return std::nullopt;
    }
    if (base::is_low_surrogate(unit)) {
        auto high = std::exchange(held, std::nullopt);
        if (!high) return std::nullopt;
        return base::combine_surrogates(*high, unit);
    }
    held.reset();
    if (unit == 13 && shift_down) return char32_t(10);
    return char32_t(unit);
}

namespace {

uint8_t button_byte(std::optional<ToolbarButton> b) { return b ? uint8_t(*b) : NO_BUTTON; }

void set_hovered(App& app, uint8_t hovered) {
    auto& tb = app.toolbar;
    if (hovered == tb.hovered) return;
    tb.hovered = hovered;
    app.dirty.toolbar = true;
    if (hovered != NO_BUTTON && !any_panel_open(app) && tb.pressed == NO_BUTTON) {
        if (app.tooltip.state != TooltipState::Pending || app.tooltip.button != hovered) {
            app.tooltip = {TooltipState::Pending, hovered};
            app.dirty.bubble = true;
        }
    } else {
        hide_tooltip(app);
    }
}

void toolbar_drag_move(App& app, base::Point screen) {
    auto& tb = app.toolbar;
    auto wanted = ui::toolbar_drag_orientation(screen, app.monitor, app.scale, tb.layout.orientation);
    if (wanted != tb.layout.orientation) {
        relayout_toolbar(app, wanted);
        tb.hovered = NO_BUTTON;
        hide_tooltip(app);
        tb.grab_offset = ui::toolbar_grip_grab_offset(app.scale, wanted);
    }
    tb.x = int32_t(std::lround(screen.x - tb.grab_offset.x));
    tb.y = int32_t(std::lround(screen.y - tb.grab_offset.y));
}

// Ends a drag where the pointer is: snapped to a near edge, and always wholly on a
// monitor. A bar whose centre left the current monitor goes to the monitor nearest the
// pointer (the next sync_frame follows it there); with one monitor that is the same one,
// so a bar dropped past its edge comes back whole instead of hanging off it.
void toolbar_drag_release(App& app, platform::Shell& shell, base::Point pointer) {
    auto& tb = app.toolbar;
    tb.dragging = false;
    const base::RectI r = tb.rect();
    const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    const base::RectI& m = app.monitor;
    if (cx < m.x || cy < m.y || cx >= m.right() || cy >= m.bottom()) {
        auto nearest = shell.monitor_at(int32_t(std::lround(pointer.x)), int32_t(std::lround(pointer.y)));
        keep_toolbar_inside(app, nearest.monitor);
    } else {
        auto snapped = ui::toolbar_snap_position({tb.x, tb.y}, tb.layout.width, tb.layout.height,
                                                 tb.layout.orientation, m, app.scale);
        tb.x = snapped.x;
        tb.y = snapped.y;
        keep_toolbar_inside(app, m);
    }
    app.dirty.toolbar = true;
}

}  // namespace

void toolbar_pointer(App& app, platform::Shell& shell, const Event& e) {
    auto& tb = app.toolbar;
    // Only the left button runs buttons and drags the bar; a middle press or release here
    // means nothing (a move with the middle button held is still a move).
    if (e.middle && e.phase != PointerPhase::Move) return;
    switch (e.phase) {
        case PointerPhase::Press: {
            auto hit = ui::toolbar_hit(tb.layout, e.client);
            if (hit) {
                hide_tooltip(app);
                tb.pressed = uint8_t(*hit);
                app.dirty.toolbar = true;
                return;
            }
            tb.dragging = true;
            tb.grab_offset = {e.screen.x - float(tb.x), e.screen.y - float(tb.y)};
            close_panels(app);
            app.flyout_hovered.reset();
            hide_tooltip(app);
            return;
        }
        case PointerPhase::Move:
            if (tb.dragging) toolbar_drag_move(app, e.screen);
            else set_hovered(app, button_byte(ui::toolbar_hit(tb.layout, e.client)));
            return;
        case PointerPhase::Release: {
            if (tb.dragging) {
                toolbar_drag_release(app, shell, e.screen);
                return;
            }
            uint8_t hit = button_byte(ui::toolbar_hit(tb.layout, e.client));
            uint8_t pressed = tb.pressed;
            if (pressed != NO_BUTTON) {
                tb.pressed = NO_BUTTON;
                app.dirty.toolbar = true;
            }
            if (pressed != NO_BUTTON && hit == pressed) run_toolbar_button(app, pressed);
            return;
        }
    }
}

namespace {

void pointer_event(App& app, platform::Shell& shell, const Event& e) {
    SurfaceId s = e.surface;
    if (e.phase == PointerPhase::Move) {
        bool tracked = s == SurfaceId::Toolbar || s == SurfaceId::Panel || s == SurfaceId::Canvas ||
                       s == SurfaceId::Ticket;
        auto& armed = app.book.leave_armed[size_t(s)];
        if (tracked && !armed && shell.track_leave(s)) armed = true;
    }
    // The middle button has no meaning on the toolbar: it neither captures nor releases.
    const bool ignored = s == SurfaceId::Toolbar && e.middle && e.phase != PointerPhase::Move;
    if (e.phase == PointerPhase::Press && !ignored) shell.set_capture(s);
    switch (s) {
        case SurfaceId::Canvas:
            // The middle button pans the Replay chart.
            if (e.middle) replay_pointer(app, e);
            else canvas_pointer(app, e);
            break;
        case SurfaceId::Toolbar: toolbar_pointer(app, shell, e); break;
        case SurfaceId::Panel: panel_pointer(app, e); break;
        case SurfaceId::ChartInput: replay_pointer(app, e); break;
        case SurfaceId::Ticket: {
            // Dragged or folded over the other half of the plot, the ticket sends the price
            // tags to the side it left.
            const bool tags_right = replay_tags_right(app);
            replay_pointer(app, e);
            if (replay_tags_right(app) != tags_right) damage_chart(app);
            break;
        }
        // A click on a message puts it away once it has been read.
        case SurfaceId::Bubble:
            if (e.phase == PointerPhase::Press) dismiss_toast(app);
            break;
    }
    if (e.phase == PointerPhase::Release && !ignored) shell.release_capture();
    if (s == SurfaceId::Canvas || s == SurfaceId::ChartInput) shell.set_cursor(cursor_for(app, s));
}

// The surface lost the mouse capture in the middle of a press (the Start menu, a UAC
// prompt, the secure desktop): whatever the press began ends as a release would, except
// that no button or item runs.
void capture_lost(App& app, platform::Shell& shell, SurfaceId s) {
    switch (s) {
        case SurfaceId::Toolbar: {
            auto& tb = app.toolbar;
            if (tb.dragging) toolbar_drag_release(app, shell, {float(tb.x) + tb.grab_offset.x, float(tb.y) + tb.grab_offset.y});
            if (tb.pressed != NO_BUTTON) {
                tb.pressed = NO_BUTTON;
                app.dirty.toolbar = true;
            }
            break;
        }
        case SurfaceId::Canvas:
            if (!std::holds_alternative<gesture::Idle>(app.tools.gesture)) {
                finish_gesture(app);
                app.dirty.canvas = true;
                app.dirty.toolbar = true;
            }
            break;
        case SurfaceId::Panel:
        case SurfaceId::Bubble:
        case SurfaceId::Ticket:
        case SurfaceId::ChartInput: break;
    }
}

void mouse_leave(App& app, SurfaceId s) {
    app.book.leave_armed[size_t(s)] = false;
    switch (s) {
        case SurfaceId::Canvas:
            if (app.tools.pointer) {
                app.tools.pointer.reset();
                // What follows the pointer (previews, the magnet's mark) goes with it.
                damage_live_layers(app);
            }
            set_chart_pointer(app, std::nullopt);
            break;
        case SurfaceId::Toolbar:
            if (app.toolbar.hovered != NO_BUTTON) {
                app.toolbar.hovered = NO_BUTTON;
                app.dirty.toolbar = true;
            }
            hide_tooltip(app);
            break;
        case SurfaceId::Panel: panel_mouse_leave(app); break;
        case SurfaceId::Ticket: replay_ticket_leave(app); break;
        case SurfaceId::Bubble:
        case SurfaceId::ChartInput: break;
    }
}

void typed_unit(App& app, char16_t unit, bool shift_down) {
    if (auto c = assemble_typed_unit(app.book.high_surrogate, unit, shift_down)) text_input(app, *c);
}

void timer_event(App& app, platform::Shell& shell, uint32_t id) {
    switch (id) {
        case platform::TIMER_TOOLTIP:
            shell.kill_timer(platform::TIMER_TOOLTIP);
            app.book.tooltip_timer_key = NO_BUTTON;
            show_pending_tooltip(app);
            return;
        case platform::TIMER_ANIMATION:
            tick_transient_ink(app);
            replay_animation_tick(app);
            expire_toast(app);
            return;
        case platform::TIMER_LOGIN_POLL: login_poll_tick(app, shell); return;
        case platform::TIMER_AI_REFRESH: ai_refresh_tick(app, shell); return;
        case platform::TIMER_PRESENT:
            // A canvas frame held back for input that was thought to wait is due now.
            shell.kill_timer(platform::TIMER_PRESENT);
            app.book.present_timer = false;
            app.book.present_due = true;
            return;
        default: return;
    }
}

bool on(SurfaceId s, std::initializer_list<SurfaceId> allowed) {
    for (auto a : allowed)
        if (a == s) return true;
    return false;
}

}  // namespace

bool surface_takes(SurfaceId s, EventKind kind) {
    switch (kind) {
        case EventKind::Pointer:
        case EventKind::SetCursor:
        case EventKind::DisplayChanged:
        // A second start finds whichever window of the class comes first.
        case EventKind::AnotherStart: return true;
        // Typing and the right-click back to the Mouse tool belong to the canvas.
        case EventKind::KillFocus:
        case EventKind::Char:
        case EventKind::RightDown: return s == SurfaceId::Canvas;
        // The toolbar owns the tooltip and login timers, the canvas the animation timer.
        case EventKind::Timer: return on(s, {SurfaceId::Toolbar, SurfaceId::Canvas});
        case EventKind::Wheel: return on(s, {SurfaceId::Canvas, SurfaceId::ChartInput, SurfaceId::Panel});
        // Hover is tracked where something is highlighted under the pointer.
        case EventKind::MouseLeave:
            return on(s, {SurfaceId::Canvas, SurfaceId::Toolbar, SurfaceId::Panel, SurfaceId::Ticket});
        // Every window that can hold the capture hears when it loses it; the bubble never holds it.
        case EventKind::CaptureLost: return s != SurfaceId::Bubble;
        // Hotkeys are registered on the toolbar, and the workers wake the toolbar.
        case EventKind::Hotkey:
        case EventKind::WorkerWake: return s == SurfaceId::Toolbar;
    }
    std::unreachable();
}

void display_changed(App& app) { app.book.toolbar_rect_valid = false; }

DispatchResult dispatch(App& app, platform::Shell& shell, const Event& e) {
    const SurfaceId s = e.surface;
    if (!surface_takes(s, e.kind)) return {};
    app.now = shell.now();
    app.wall_ms = shell.wall_clock_ms();
    switch (e.kind) {
        case EventKind::SetCursor:
            shell.set_cursor(cursor_for(app, s));
            return {true, 1};
        case EventKind::KillFocus: commit_text(app); break;
        case EventKind::DisplayChanged: display_changed(app); break;
        case EventKind::Char: typed_unit(app, e.unit, e.shift_down); break;
        case EventKind::Timer: timer_event(app, shell, e.timer_id); break;
        case EventKind::Pointer: pointer_event(app, shell, e); break;
        case EventKind::RightDown: select_tool(app, ToolMode::Mouse); break;
        case EventKind::Wheel:
            // A flyout too tall for the monitor scrolls; the chart zooms.
            if (s == SurfaceId::Panel) panel_wheel(app, e.wheel_delta);
            else replay_wheel(app, e);
            break;
        case EventKind::MouseLeave: mouse_leave(app, s); break;
        case EventKind::Hotkey: run_hotkey(app, e.hotkey_id); break;
        case EventKind::AnotherStart: another_copy_started(app); break;
        case EventKind::CaptureLost: capture_lost(app, shell, s); break;
        case EventKind::WorkerWake:
            drain_worker_channel(app, shell, e.channel);
            if (e.channel == platform::WorkerChannel::Ai) bot_take_ai_answers(app);
            break;
    }
    sync_frame(app, shell);
    return {true, 0};
}

}  // namespace app
