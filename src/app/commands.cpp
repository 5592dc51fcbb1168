#include "app/commands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "app/drawing_glue.h"
#include "app/panels/items.h"

namespace app {

namespace {

int32_t round_px(float v) { return int32_t(std::lround(v)); }

bool any_panel_open(const App& app) {
    return app.flyout.has_value() || app.about_panel.open || app.shortcuts_panel.open;
}

void close_about(App& app) {
    app.about_panel.open = false;
    app.about_panel.hovered = NO_BUTTON;
}

void close_shortcuts(App& app) { app.shortcuts_panel.open = false; }

void close_flyout(App& app) {
    app.flyout.reset();
    app.flyout_hovered.reset();
}

// Two flyouts are the same panel when their kinds match and, for the panels that show one
// subject (a candle block, a month), their subjects match too.
bool same_flyout(const Flyout& f, FlyoutKind kind, int64_t param) {
    if (f.kind != kind) return false;
    if (kind == FlyoutKind::CandleBlock || kind == FlyoutKind::Calendar) return f.param == param;
    return true;
}

}  // namespace

void show_status(App& app, std::string_view text, ToolbarButton anchor) {
    app.toast = Toast{std::string(text), app.now + TOAST_LIFETIME, uint8_t(anchor)};
    if (app.tooltip.state != TooltipState::None) app.tooltip.state = TooltipState::None;
    app.dirty.bubble = true;
}

std::optional<BubbleContent> bubble_content(const App& app) {
    if (app.toast) return BubbleContent{app.toast->text, app.toast->anchor};
    if (app.tooltip.state == TooltipState::Shown) {
        if (auto id = ui::toolbar_button_from_byte(app.tooltip.button))
            return BubbleContent{std::string(ui::toolbar_tooltip(*id)), app.tooltip.button};
    }
    return std::nullopt;
}

void hide_tooltip(App& app) {
    if (app.tooltip.state == TooltipState::None) return;
    app.tooltip.state = TooltipState::None;
    app.dirty.bubble = true;
}

void finish_gesture_and_text(App& app) {
    finish_gesture(app);
    commit_text(app);
}

void select_tool(App& app, ToolMode tool) {
    finish_gesture_and_text(app);
    close_panels(app);
    if (tool == app.tool) return;
    leave_tool(app, tool);
    app.tool = tool;
    app.gap_armed = false;
    app.dirty.toolbar = true;
    app.dirty.canvas = true;
}

void toggle_tool(App& app, ToolMode tool) { select_tool(app, app.tool == tool ? ToolMode::Mouse : tool); }

void select_tool_with_flyout(App& app, ToolMode tool, FlyoutKind flyout) {
    if (app.tool != tool) {
        select_tool(app, tool);
    } else if (app.flyout && same_flyout(*app.flyout, flyout, 0)) {
        // A second click on the active tool's button while its options show turns it off.
        select_tool(app, ToolMode::Mouse);
        return;
    }
    open_flyout(app, flyout, 0);
}

void open_flyout(App& app, FlyoutKind kind, int64_t param) {
    if (kind == FlyoutKind::Calendar) {
        // The month grid opens with the Replay; until then nothing opens.
        close_panels(app);
        return;
    }
    close_about(app);
    close_shortcuts(app);
    app.flyout = layout_flyout(app, kind, param);
    app.flyout_hovered.reset();
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void toggle_flyout(App& app, FlyoutKind kind, int64_t param) {
    if (app.flyout && same_flyout(*app.flyout, kind, param)) {
        close_flyout(app);
        app.dirty.toolbar = true;
        app.dirty.panel = true;
        return;
    }
    open_flyout(app, kind, param);
}

void close_panels(App& app) {
    if (!any_panel_open(app)) return;
    close_flyout(app);
    close_about(app);
    close_shortcuts(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void close_about_panels(App& app) {
    if (!app.about_panel.open && !app.shortcuts_panel.open) return;
    close_about(app);
    close_shortcuts(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void open_shortcuts_panel(App& app) {
    close_about(app);
    close_flyout(app);
    app.shortcuts_panel.open = true;
    layout_shortcuts_panel(app);
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void layout_shortcuts_panel(App& app) {
    app.shortcuts_panel.width = uint32_t(round_px(790 * app.scale));
    app.shortcuts_panel.height = uint32_t(round_px(544 * app.scale));
    app.shortcuts_panel.scale = app.scale;
}

void layout_about_panel(App& app) {
    float s = app.scale;
    auto& p = app.about_panel;
    p.width = uint32_t(round_px(300 * s));
    p.height = uint32_t(round_px(348 * s));
    float left = float(round_px(16 * s));
    float w = float(p.width) - 2 * left;
    float h = float(round_px(34 * s));
    p.rows = {
        AboutRow{AboutRowId::Account, left, float(round_px(152 * s)), w, h},
        AboutRow{AboutRowId::Shortcuts, left, float(round_px(278 * s)), w, h},
    };
}

void open_about_panel(App& app) {
    close_shortcuts(app);
    close_flyout(app);
    layout_about_panel(app);
    app.about_panel.open = true;
    app.about_panel.hovered = NO_BUTTON;
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

ToolbarButton flyout_anchor(FlyoutKind kind) { return ui::flyout_anchor(kind); }

Flyout layout_flyout(const App& app, FlyoutKind kind, int64_t param) {
    Flyout f = ui::build_flyout(kind, app.scale, flyout_state(app), param);
    // A flyout taller than the monitor (a long Templates list) scrolls inside it.
    ui::limit_flyout_height(f, app.monitor.height);
    return f;
}

void relayout_toolbar(App& app, ui::ToolbarOrientation orientation) {
    app.toolbar.layout = ui::layout_toolbar(app.scale, app.toolbar.collapsed, orientation);
    app.dirty.toolbar = true;
}

void set_collapsed(App& app, bool collapsed) {
    if (collapsed) select_tool(app, ToolMode::Mouse);
    close_panels(app);
    app.toolbar.collapsed = collapsed;
    relayout_toolbar(app, app.toolbar.layout.orientation);
    app.toolbar.hovered = NO_BUTTON;
    hide_tooltip(app);
    app.dirty.toolbar = true;
}

void undo(App& app) {
    finish_gesture_and_text(app);
    close_panels(app);
    model::undo(app.document);
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
}

void redo(App& app) {
    finish_gesture_and_text(app);
    close_panels(app);
    model::redo(app.document);
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
}

void clear_all(App& app) {
    finish_gesture_and_text(app);
    close_panels(app);
    model::clear(app.document);
    drop_transient_ink(app);
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
}

void delete_last(App& app) {
    finish_gesture_and_text(app);
    const auto& list = app.document.annotations;
    if (list.empty()) return;
    auto newest = std::max_element(list.begin(), list.end(),
                                   [](const model::Annotation& a, const model::Annotation& b) { return a.id < b.id; });
    uint64_t id = newest->id;
    model::remove_ids(app.document, std::span<const uint64_t>(&id, 1));
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
}

void save_image(App& app) {
    finish_gesture_and_text(app);
    close_panels(app);
    app.requests.emplace_back(std::in_place_type<request::Screenshot>);
}

void quit(App& app) { app.quit = true; }

void toggle_magnet(App& app) {
    app.magnet = !app.magnet;
    app.dirty.toolbar = true;
    app.dirty.canvas = true;
}

void toggle_board(App& app) {
    if (app.board_on) {
        app.board_on = false;
    } else {
        // A board in the ink's own colour would hide every drawing: fall back to white,
        // or to black when the ink itself is white.
        if (base::same_rgb(app.board_colour, app.ink)) {
            bool white = app.ink.r == 255 && app.ink.g == 255 && app.ink.b == 255;
            app.board_colour = white ? base::Rgba{0, 0, 0, 255} : base::Rgba{255, 255, 255, 255};
        }
        app.board_on = true;
    }
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void run_toolbar_button(App& app, uint8_t id) {
    auto button = ui::toolbar_button_from_byte(id);
    if (!button) return;
    switch (*button) {
        case ToolbarButton::Mouse: select_tool(app, ToolMode::Mouse); return;
        case ToolbarButton::Select: toggle_tool(app, ToolMode::Select); return;
        case ToolbarButton::Text: select_tool_with_flyout(app, ToolMode::Text, FlyoutKind::Text); return;
        case ToolbarButton::Draw: select_tool_with_flyout(app, ToolMode::Draw, FlyoutKind::Draw); return;
        case ToolbarButton::Trade: select_tool_with_flyout(app, ToolMode::Trade, FlyoutKind::Trade); return;
        case ToolbarButton::Stamps: select_tool_with_flyout(app, ToolMode::Stamps, FlyoutKind::Stamps); return;
        case ToolbarButton::Templates: toggle_flyout(app, FlyoutKind::Templates); return;
        case ToolbarButton::Replay: {
            bool replay_panel = app.flyout && (app.flyout->kind == FlyoutKind::Replay ||
                                               app.flyout->kind == FlyoutKind::Calendar);
            if (replay_panel) {
                close_panels(app);
            } else if (!app.replay.open && !app.replay.choosing_day) {
                // Opening a Replay starts with the calendar of the carried days; with no day
                // to offer nothing opens.
                if (!app.replay.calendar_days.empty()) open_flyout(app, FlyoutKind::Calendar, 0);
            } else {
                close_panels(app);
                open_flyout(app, FlyoutKind::Replay, 0);
            }
            return;
        }
        case ToolbarButton::Hand:
            if (app.tool == ToolMode::Hand) {
                select_tool(app, ToolMode::Mouse);
            } else if (!app.replay.open) {
                show_status(app, NO_REPLAY_TEXT, ToolbarButton::Replay);
            } else {
                select_tool(app, ToolMode::Hand);
                show_status(app, "Mãozinha: arraste o gráfico para trás e para frente", ToolbarButton::Replay);
            }
            return;
        case ToolbarButton::Bot: toggle_flyout(app, FlyoutKind::Bot); return;
        case ToolbarButton::Magnet: toggle_magnet(app); return;
        case ToolbarButton::Laser: toggle_tool(app, ToolMode::Laser); return;
        case ToolbarButton::Eraser: toggle_tool(app, ToolMode::Eraser); return;
        case ToolbarButton::Color: toggle_flyout(app, FlyoutKind::Color); return;
        case ToolbarButton::Board: toggle_flyout(app, FlyoutKind::Board); return;
        case ToolbarButton::Undo: undo(app); return;
        case ToolbarButton::Redo: redo(app); return;
        case ToolbarButton::ClearAll: clear_all(app); return;
        case ToolbarButton::SaveImage: save_image(app); return;
        case ToolbarButton::About:
            if (app.about_panel.open || app.shortcuts_panel.open) close_panels(app);
            else open_about_panel(app);
            return;
        case ToolbarButton::Collapse: set_collapsed(app, true); return;
        case ToolbarButton::Expand: set_collapsed(app, false); return;
        case ToolbarButton::Close: quit(app); return;
    }
}

float measure_cached(App& app, std::string_view text, float px) {
    std::string key(sizeof(float) + text.size(), '\0');
    uint32_t bits = std::bit_cast<uint32_t>(px);
    std::memcpy(key.data(), &bits, sizeof bits);
    std::memcpy(key.data() + sizeof bits, text.data(), text.size());
    if (auto it = app.measure_cache.find(key); it != app.measure_cache.end()) return it->second;
    float w = app.text.measure_line(text, px);
    app.measure_cache.emplace(std::move(key), w);
    return w;
}

}  // namespace app
