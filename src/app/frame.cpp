#include "app/results/results.h"
#include "base/hash.h"
#include "app/frame.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/ai/ai.h"
#include "app/canvas_input.h"
#include "app/commands.h"
#include "app/core.h"
#include "app/hotkeys.h"
#include "app/paint.h"
#include "app/replay/replay.h"
#include "app/replay/ticket.h"
#include "app/request_executor.h"
#include "app/templates/templates.h"
#include "app/tools/candle.h"
#include "app/tools/magnet.h"
#include "app/tools/select.h"
#include "app/tools/stamps.h"
#include "app/tools/transient_ink.h"
#include "ui/bubble.h"

namespace app {

using platform::SurfaceId;

namespace {

// Two scales differ when they are more than one float epsilon apart.
bool scale_differs(float a, float b) { return std::fabs(a - b) > 1.1920929e-7f; }

bool needs_push(platform::Shell& shell, SurfaceId id, bool flag, const base::RectI& r) {
    if (flag) return true;
    auto st = shell.surface_state(id);
    return !st.shown || st.shown_rect != r;
}

ui::ToolbarPaintState toolbar_paint_state(const App& app) {
    ui::ToolbarPaintState s;
    s.tool = app.settings.tool;
    if (app.flyout) s.open_flyout = app.flyout->kind;
    s.hovered = ui::toolbar_button_from_byte(app.toolbar.hovered);
    s.pressed = ui::toolbar_button_from_byte(app.toolbar.pressed);
    s.ink = app.settings.ink;
    s.about_open = app.about_panel.open || app.shortcuts_panel.open;
    s.template_active = templates_button_active(app);
    s.replay_active = replay_active(app);
    s.replay_loaded = replay_loaded(app);
    s.bot_on = app.bot.on;
    s.magnet_on = app.settings.magnet;
    s.board_on = app.settings.board_on;
    s.can_undo = !app.document.undo.empty();
    s.can_redo = !app.document.redo.empty();
    s.has_annotations = !app.document.annotations.empty();
    return s;
}

std::optional<base::RectF> anchor_rect(const App& app, ToolbarButton button) {
    return ui::toolbar_button_rect(app.toolbar.layout, button);
}

// The anchor a toast or tooltip stores as its button byte.
std::optional<base::RectF> anchor_rect(const App& app, uint8_t id) {
    auto button = ui::toolbar_button_from_byte(id);
    if (!button) return std::nullopt;
    return anchor_rect(app, *button);
}

}  // namespace

void present_surface(platform::Shell& shell, SurfaceId id, bool flag, const base::RectI& r,
                     const std::function<void(render::PixmapView)>& paint) {
    if (!needs_push(shell, id, flag, r)) return;
    auto view = shell.surface_pixels(id, std::max(1, r.width), std::max(1, r.height));
    // A buffer that cannot be made leaves the window as it was; the next frame tries
    // again if the window still needs it.
    if (view.empty()) return;
    paint(view);
    shell.push(id, r.x, r.y, std::nullopt);
}

ToolbarFrame toolbar_frame(const App& app) { return {app.toolbar.rect(), app.toolbar.layout.orientation}; }

void follow_monitor(App& app, platform::Shell& shell) {
    if (app.toolbar.dragging) return;
    base::RectI tr = app.toolbar.rect();
    if (app.book.toolbar_rect_valid && app.book.cached_toolbar_rect == tr) return;
    platform::MonitorInfo m = shell.monitor_at(tr.x + tr.width / 2, tr.y + tr.height / 2);
    bool monitor_changed = m.monitor != app.monitor;
    bool scale_changed = scale_differs(m.scale, app.scale);
    if (monitor_changed) {
        // Drawings belong to the screen they were made on: moving to another monitor
        // clears them as one step that Undo brings back.
        finish_gesture_and_text(app);
        model::clear(app.document);
        drop_transient_ink(app);
        app.tools.pointer.reset();  // it was a position on the old monitor
        app.monitor = m.monitor;
        app.dirty.canvas = true;
        app.dirty.toolbar = true;
    } else if (scale_changed) {
        finish_gesture_and_text(app);
    }
    app.work_area = m.work;
    if (scale_changed) {
        app.scale = m.scale;
        relayout_toolbar(app, app.toolbar.layout.orientation);
        app.measure_cache.clear();
        relayout_panels(app);
        app.dirty.set_all();
    }
    // A new size or a new monitor can leave part of the bar off the screen.
    if (monitor_changed || scale_changed) keep_toolbar_inside(app, app.monitor);
    app.book.cached_toolbar_rect = app.toolbar.rect();
    app.book.toolbar_rect_valid = true;
}

namespace {

// The chart and the result panel over it share the cached layer's chart part: the panel
// sits under the drawings, so the pen works over it as over the chart.
std::optional<uint64_t> chart_layer_hash(const App& app) {
    auto chart = replay_chart_hash(app);
    auto panel = results_hash(app);
    if (!chart && !panel) return std::nullopt;
    return base::hash_combine(chart.value_or(1), panel.value_or(2));
}

base::RectF chart_layer_area(const App& app) {
    if (app.replay.open) return replay_chart_area(app);
    if (auto l = results_layout(app)) return l->box;
    return {};
}

}  // namespace

CanvasPaintInputs canvas_paint_inputs(const App& app) {
    CanvasPaintInputs in{
        .doc = app.document,
        .tool = app.settings.tool,
        .scale = app.scale,
        .board_on = app.settings.board_on,
        .board_colour = app.settings.board_colour,
        .numbering = app.settings.candle_numbering,
        .chart_hash = chart_layer_hash(app),
        .draw_chart =
            [&app](render::PixmapView layer) {
                paint_replay_chart(app, layer);
                paint_results(app, layer);
            },
        .chart_area = chart_layer_area(app),
        .on_chart = app.replay.open ? &app.replay.anchor.ids : nullptr,
        .gesture = app.tools.gesture,
        .freehand = app.tools.freehand,
        .ink = app.settings.ink,
        .width_index = app.settings.width_index,
        .pointer = app.tools.pointer,
        .now = app.now,
        .text = &app.text,
        .stamp = current_stamp_style(app),
        // Counting costs a pass over the drawings, so only the Stamps tool pays for it.
        .next_number = app.settings.tool == ToolMode::Stamps ? next_stamp_number(app.document) : 1,
        .magnet_point = magnet_indicator(app),
        .editor = app.tools.editor ? &*app.tools.editor : nullptr,
        .gap_armed = app.settings.gap_armed,
        .paste_template = app.settings.tool == ToolMode::TemplatePaste ? armed_template(app) : nullptr,
        .laser_active = app.tools.laser_active,
        .laser_position = app.tools.laser_position,
        .laser_trail = app.tools.laser_trail,
    };
    const auto& g = app.tools.gesture;
    const bool idle = std::holds_alternative<gesture::Idle>(g);
    if (idle && app.tools.pointer && candle_tool_active(app)) {
        in.candle_preview = make_candle(app.document, app.tools.candle_block, *app.tools.pointer, false,
                                        app.settings.gap_armed, candle_body(app.settings.candle_width_index, app.scale));
    }
    if (app.settings.tool == ToolMode::Select) {
        in.selected_block_box = selected_block_box(app);
        if (app.tools.selected_text) {
            const model::Annotation* a = model::find(app.document, *app.tools.selected_text);
            if (a) in.selected_text_box = model::bbox(*a);
        }
    }
    if (const auto* h = std::get_if<gesture::HandleDrag>(&g)) in.handles_of = h->id;
    else if (const auto* m = std::get_if<gesture::Move>(&g); m && !m->ids.empty()) in.handles_of = m->ids.front();
    else if (idle && app.tools.hover_target) in.handles_of = app.tools.hover_target->id;
    return in;
}

void paint_canvas_frame(App& app, render::PixmapView frame) {
    paint_canvas(app.canvas_cache, canvas_paint_inputs(app), frame);
}

namespace {

// Holds the canvas frame back and makes sure the present timer brings it in wait_ms; with
// `restart` an armed timer is set again to that time.
void hold_canvas(App& app, platform::Shell& shell, bool whole, int64_t wait_ms, bool restart = false) {
    app.dirty.canvas = app.dirty.canvas || whole;
    if (app.book.present_timer && !restart) return;
    shell.set_timer(platform::TIMER_PRESENT, uint32_t(std::clamp<int64_t>(wait_ms, 1, 1000)));
    app.book.present_timer = true;
}

// However slow the last push, a frame the hand did not bring (an undo, a timer) never
// waits longer than this for the pacing.
constexpr int64_t MAX_PACING_MS = 100;

// When a frame waiting for the pacing after a slow push may go. One the moving hand
// brought: at the end of the wait, or sooner once the hand has rested for three of its
// last move intervals (10 to 50 ms), so the last ink of a stroke does not wait for the
// pacing. Any other: at the end of the wait, at most 100 ms after the push.
base::Instant canvas_due(const App& app) {
    const PlatformBook& b = app.book;
    if (!(b.canvas_moved > b.canvas_pushed))
        return std::min(b.canvas_ready, b.canvas_pushed + base::Duration::from_ms(MAX_PACING_MS));
    const int64_t gap_ns = std::clamp<int64_t>(b.canvas_move_gap.ns, 0, 50'000'000);
    const base::Duration rest{std::clamp<int64_t>(3 * gap_ns, 10'000'000, 50'000'000)};
    return std::min(b.canvas_ready, b.canvas_moved + rest);
}

// The canvas: painted and pushed whole when its flag asks for all of it or the window does
// not show this buffer at this place yet, otherwise only its damaged rectangle. Input is
// never left waiting behind the canvas: while more pointer input is queued the frame is
// held back for it, and after a push the next one waits twice as long as that push took
// (where pushing is slow, as on a system that copies the whole layer every time, a third
// of the time goes to it and the rest to reading the hand's moves, which such a system
// merges while the program is busy), unless the hand has come to rest; a frame the hand
// did not bring waits at most 100 ms. The one-shot present timer brings a held frame at
// the latest.
void present_canvas(App& app, platform::Shell& shell, bool whole) {
    const base::RectI r = app.monitor;
    // What changes with time alone belongs to every frame painted now.
    damage_aging_ink(app);
    // A drawing made over the chart is clipped to it from its first paint on.
    adopt_replay_drawings(app);
    const CanvasDamage damage = app.canvas_damage;
    // A new colour, width or tool restyles the live layers wherever they are.
    whole = whole || !(app.canvas_cache.live == live_layers_key(canvas_paint_inputs(app)));
    const bool moved = needs_push(shell, SurfaceId::Canvas, false, r);
    if (!whole && !moved && damage.rect.empty() && !damage.live && !damage.chart) return;
    if (!moved && app.requests.empty()) {
        const base::Instant due = canvas_due(app);
        if (!app.book.present_due && app.now < due) {
            hold_canvas(app, shell, whole, (due - app.now).ms() + 1, true);
            return;
        }
        if (!app.book.present_due && shell.pointer_input_queued()) {
            hold_canvas(app, shell, whole, 10);
            return;
        }
    }
    app.book.present_due = false;
    app.canvas_damage = {};
    if (app.book.present_timer) {
        shell.kill_timer(platform::TIMER_PRESENT);
        app.book.present_timer = false;
    }
    render::PixmapView view = shell.surface_pixels(SurfaceId::Canvas, std::max(1, r.width), std::max(1, r.height));
    // A buffer that cannot be made leaves the window as it was; the next frame paints it
    // whole.
    if (view.empty()) {
        app.dirty.canvas = true;
        return;
    }
    std::optional<base::RectI> dirty;
    if (whole || moved) {
        paint_canvas_frame(app, view);
    } else {
        const base::RectI painted = paint_canvas_damage(app.canvas_cache, canvas_paint_inputs(app), view, damage);
        if (painted.empty()) return;
        if (painted != base::RectI{0, 0, view.width, view.height}) dirty = painted;
    }
    const base::Instant start = shell.now();
    shell.push(SurfaceId::Canvas, r.x, r.y, dirty);
    const base::Instant end = shell.now();
    const base::Duration took = end - start;
    app.book.canvas_ready = end + took + took;
    app.book.canvas_pushed = end;
}

}  // namespace

void present(App& app, platform::Shell& shell) {
    DirtyFlags flags = app.dirty;
    app.dirty = DirtyFlags{false, false, false, false, false};

    bool through = app.settings.tool == ToolMode::Mouse;
    if (app.book.click_through != through) {
        shell.set_canvas_click_through(through);
        app.book.click_through = through;
    }

    present_canvas(app, shell, flags.canvas);

    present_surface(shell, SurfaceId::Toolbar, flags.toolbar, app.toolbar.rect(), [&](render::PixmapView v) {
        ui::paint_toolbar(v, app.toolbar.layout, toolbar_paint_state(app));
    });

    ToolbarFrame tf = toolbar_frame(app);
    const std::optional<base::RectI> panel = panel_rect(app);
    if (panel) {
        present_surface(shell, SurfaceId::Panel, flags.panel, *panel, [&](render::PixmapView v) {
            if (app.flyout && app.flyout->kind == FlyoutKind::Calendar) paint_calendar_panel(app, v);
            else paint_panel(app, v);
        });
    } else {
        shell.hide(SurfaceId::Panel);
    }

    present_replay(app, shell, flags.ticket);

    if (auto content = bubble_content(app)) {
        BubbleSize size = bubble_size(app, content->text);
        // A tooltip of the order ticket shows above its control, the rest beside the toolbar.
        base::RectI r = ticket_bubble_rect(app, content->anchor, size.width, size.height)
                            .value_or(place_bubble(size.width, size.height, anchor_rect(app, content->anchor), tf,
                                                   app.monitor, app.scale, panel));
        present_surface(shell, SurfaceId::Bubble, flags.bubble, r,
                        [&](render::PixmapView v) {
                            ui::paint_bubble(v, content->text, app.text, app.scale, content->warning);
                        });
    } else {
        shell.hide(SurfaceId::Bubble);
    }
    keep_controls_above_chart_input(app, shell);
}

void keep_controls_above_chart_input(App& app, platform::Shell& shell) {
    if (!shell.surface_state(SurfaceId::ChartInput).shown) {
        app.book.stacked_at.reset();
        return;
    }
    std::array<platform::SurfaceState, std::size(STACK_OVER_CHART_INPUT)> now{};
    for (size_t i = 0; i < now.size(); ++i) now[i] = shell.surface_state(STACK_OVER_CHART_INPUT[i]);
    // A window shown, hidden or placed again may have changed its place in the stack (a
    // hidden one drops to just above its owner under Wine).
    if (app.book.stacked_at == now) return;
    shell.stack_windows(STACK_OVER_CHART_INPUT);
    app.book.stacked_at = now;
}

bool animation_needed(const App& app) {
    return has_transient_ink(app) || app.toast.has_value() || replay_animating(app);
}

void sync_frame(App& app, platform::Shell& shell) {
    app.now = shell.now();
    if (app.quit) {
        shell.post_quit();
        return;
    }
    follow_monitor(app, shell);
    reserve_bars_under_ticket(app);
    present(app, shell);
    if (execute_requests(app, shell)) present(app, shell);
    arm_conditional_hotkeys(app, shell);

    bool animate = animation_needed(app);
    if (animate && !app.book.animation_timer) shell.set_timer(platform::TIMER_ANIMATION, 16);
    if (!animate && app.book.animation_timer) shell.kill_timer(platform::TIMER_ANIMATION);
    app.book.animation_timer = animate;
    sync_ai_refresh(app, shell);

    if (app.tooltip.state == TooltipState::Pending && app.tooltip.button != app.book.tooltip_timer_key) {
        shell.set_timer(platform::TIMER_TOOLTIP, 450);
        app.book.tooltip_timer_key = app.tooltip.button;
    } else if (app.tooltip.state != TooltipState::Pending && app.book.tooltip_timer_key != NO_BUTTON) {
        shell.kill_timer(platform::TIMER_TOOLTIP);
        app.book.tooltip_timer_key = NO_BUTTON;
    }
}

platform::CursorKind cursor_for(const App& app, SurfaceId surface) {
    using platform::CursorKind;
    switch (surface) {
        case SurfaceId::Toolbar:
        case SurfaceId::Panel:
        case SurfaceId::Bubble:
        case SurfaceId::Ticket: return CursorKind::Arrow;
        case SurfaceId::ChartInput: return replay_cursor(app, surface).value_or(CursorKind::Arrow);
        case SurfaceId::Canvas: break;
    }
    if (auto chart = replay_cursor(app, surface)) return *chart;
    // Dragging an instrument's end shows the hand whatever tool started it.
    if (std::holds_alternative<gesture::HandleDrag>(app.tools.gesture)) return CursorKind::Hand;
    switch (app.settings.tool) {
        case ToolMode::Mouse: return CursorKind::Arrow;
        case ToolMode::Select:
            if (std::holds_alternative<gesture::Move>(app.tools.gesture)) return CursorKind::SizeAll;
            if (std::holds_alternative<gesture::Resize>(app.tools.gesture) ||
                std::holds_alternative<gesture::BlockResize>(app.tools.gesture))
                return CursorKind::Hand;
            switch (app.tools.select_hover) {
                case SelectHover::Handle: return CursorKind::Hand;
                case SelectHover::Body: return CursorKind::SizeAll;
                case SelectHover::Nothing: return CursorKind::Arrow;
            }
            std::unreachable();
        case ToolMode::Text: return CursorKind::IBeam;
        case ToolMode::Laser: return CursorKind::None;
        case ToolMode::Hand: return CursorKind::OpenHand;
        case ToolMode::Draw:
        case ToolMode::Trade:
        case ToolMode::Stamps:
        case ToolMode::Eraser:
        case ToolMode::TemplateCut:
        case ToolMode::TemplatePaste:
        case ToolMode::ReplayPrice: return CursorKind::Cross;
    }
    std::unreachable();
}

}  // namespace app
