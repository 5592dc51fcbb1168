#include "app/frame.h"

#include <cmath>
#include <functional>

#include "app/canvas_input.h"
#include "app/commands.h"
#include "app/core.h"
#include "app/hotkeys.h"
#include "app/paint.h"
#include "app/replay/replay.h"
#include "app/request_executor.h"
#include "ui/bubble.h"
#include "ui/panel.h"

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
    s.tool = uint8_t(app.settings.tool);
    s.open_flyout = app.flyout ? uint8_t(app.flyout->kind) : ui::ToolbarPaintState::NO_FLYOUT;
    s.hovered = app.toolbar.hovered;
    s.pressed = app.toolbar.pressed;
    s.ink = app.settings.ink;
    s.about_open = app.about_panel.open || app.shortcuts_panel.open;
    s.template_active = app.settings.tool == ToolMode::TemplatePaste || app.settings.tool == ToolMode::TemplateCut;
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
    shell.push(id, r.x, r.y);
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

void paint_canvas_frame(App& app, render::PixmapView frame) {
    CanvasPaintInputs in{
        .doc = app.document,
        .tool = app.settings.tool,
        .scale = app.scale,
        .board_on = app.settings.board_on,
        .board_colour = app.settings.board_colour,
        .numbering = app.settings.candle_numbering,
        .chart_hash = replay_chart_hash(app),
        .draw_chart = [&app](render::PixmapView layer) { paint_replay_chart(app, layer); },
        .gesture = app.tools.gesture,
        .freehand = app.tools.freehand,
        .ink = app.settings.ink,
        .width_index = app.settings.width_index,
        .pointer = app.tools.pointer,
        .now = app.now,
        .text = &app.text,
    };
    paint_canvas(app.canvas_cache, in, frame);
}

void present(App& app, platform::Shell& shell) {
    DirtyFlags flags = app.dirty;
    app.dirty = DirtyFlags{false, false, false, false, false};

    bool through = app.settings.tool == ToolMode::Mouse;
    if (app.book.click_through != through) {
        shell.set_canvas_click_through(through);
        app.book.click_through = through;
    }

    present_surface(shell, SurfaceId::Canvas, flags.canvas, app.monitor,
                    [&](render::PixmapView v) { paint_canvas_frame(app, v); });

    present_surface(shell, SurfaceId::Toolbar, flags.toolbar, app.toolbar.rect(), [&](render::PixmapView v) {
        ui::paint_toolbar(v, app.toolbar.layout, toolbar_paint_state(app));
    });

    ToolbarFrame tf = toolbar_frame(app);
    if (auto panel = panel_rect(app)) {
        present_surface(shell, SurfaceId::Panel, flags.panel, *panel,
                        [&](render::PixmapView v) {
                            if (app.flyout && app.flyout->kind == FlyoutKind::Calendar) {
                                paint_calendar_panel(app, v);
                            } else {
                                ui::paint_panel_background(v, app.scale);
                            }
                        });
    } else {
        shell.hide(SurfaceId::Panel);
    }

    present_replay(app, shell);

    if (auto content = bubble_content(app)) {
        BubbleSize size = bubble_size(app, content->text);
        base::RectI r = place_bubble(size.width, size.height, anchor_rect(app, content->anchor), tf, app.monitor,
                                     app.scale);
        present_surface(shell, SurfaceId::Bubble, flags.bubble, r,
                        [&](render::PixmapView v) { ui::paint_bubble(v, content->text, app.text, app.scale); });
    } else {
        shell.hide(SurfaceId::Bubble);
    }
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
    present(app, shell);
    if (execute_requests(app, shell)) present(app, shell);
    arm_conditional_hotkeys(app, shell);

    bool animate = animation_needed(app);
    if (animate && !app.book.animation_timer) shell.set_timer(platform::TIMER_ANIMATION, 16);
    if (!animate && app.book.animation_timer) shell.kill_timer(platform::TIMER_ANIMATION);
    app.book.animation_timer = animate;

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
        case SurfaceId::Ticket:
        case SurfaceId::ChartInput: return CursorKind::Arrow;
        case SurfaceId::Canvas: break;
    }
    switch (app.settings.tool) {
        case ToolMode::Mouse: return CursorKind::Arrow;
        case ToolMode::Select:
            if (std::holds_alternative<gesture::Move>(app.tools.gesture)) return CursorKind::SizeAll;
            if (std::holds_alternative<gesture::Resize>(app.tools.gesture) ||
                std::holds_alternative<gesture::BlockResize>(app.tools.gesture))
                return CursorKind::Hand;
            return app.tools.select_hover != 0 ? CursorKind::SizeAll : CursorKind::Arrow;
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
