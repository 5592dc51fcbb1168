/*
 * Most commands here start by ending the gesture in progress and committing typed text, and often
 * close open panels, before they change the App and set the dirty flags of the windows whose look
 * changed. Tool changes all pass through select_tool, which leave_tool and the toolbar flags rely
 * on, and run_toolbar_button maps a button byte onto these commands. A red warning toast anchored
 * on the Close button is the only state that "Fechar" keeps between clicks. measure_cached keeps
 * text widths in App::measure_cache.
 */
#include "app/commands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "app/canvas_input.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"

namespace app {

// The gesture is finished before the text is committed, so each command works on a document that
// already holds what the hand was doing.
void finish_gesture_and_text(App& app) {
    finish_gesture(app);
    commit_text(app);
}

void select_tool(App& app, ToolMode tool) {
    finish_gesture_and_text(app);
    close_panels(app);
    // Choosing the tool already active still ends the gesture and closes panels, but keeps the
    // tool's state.
    if (tool == app.settings.tool) return;
    // Leaving the template cut tool abandons the Replay area it was marking.
    if (app.settings.tool == ToolMode::TemplateCut) abandon_replay_area(app);
    disarm_template_delete(app);
    leave_tool(app, tool);
    app.settings.tool = tool;
    app.settings.gap_armed = false;
    app.dirty.toolbar = true;
    app.dirty.canvas = true;
}

// A second press on the active tool's button falls back to the Mouse tool.
void toggle_tool(App& app, ToolMode tool) { select_tool(app, app.settings.tool == tool ? ToolMode::Mouse : tool); }

// There are three cases. Another tool is selected and then shows its options. The active tool with
// its flyout open is turned off. The active tool with no flyout open only opens it. select_tool
// closes panels, so the flyout must open after it.
void select_tool_with_flyout(App& app, ToolMode tool, FlyoutKind flyout) {
    if (app.settings.tool != tool) {
        select_tool(app, tool);
    } else if (app.flyout && same_flyout(*app.flyout, flyout, 0)) {
        // A second click on the active tool's button while its options show turns it off.
        select_tool(app, ToolMode::Mouse);
        return;
    }
    open_flyout(app, flyout, 0);
}

void relayout_toolbar(App& app, ui::ToolbarOrientation orientation) {
    app.toolbar.layout = ui::layout_toolbar(app.scale, app.toolbar.collapsed, orientation);
    app.dirty.toolbar = true;
}

void keep_toolbar_inside(App& app, const base::RectI& monitor) {
    auto& tb = app.toolbar;
    // The orientation is settled first because it changes the bar's width and height, and the
    // clamp below needs the new size.
    auto fitting = ui::toolbar_fitting_orientation(app.scale, tb.collapsed, tb.layout.orientation, monitor);
    if (fitting != tb.layout.orientation) relayout_toolbar(app, fitting);
    auto inside = ui::toolbar_clamp_position({tb.x, tb.y}, tb.layout.width, tb.layout.height, monitor);
    if (inside.x != tb.x || inside.y != tb.y) {
        tb.x = inside.x;
        tb.y = inside.y;
        app.dirty.toolbar = true;
    }
}

void set_collapsed(App& app, bool collapsed) {
    // Collapsing goes back to the Mouse tool, which also ends any gesture and commits text, since
    // the tool buttons are about to be hidden.
    if (collapsed) select_tool(app, ToolMode::Mouse);
    close_panels(app);
    app.toolbar.collapsed = collapsed;
    relayout_toolbar(app, app.toolbar.layout.orientation);
    // Expanding near an edge must not push buttons off the monitor; a bar being dragged
    // follows the pointer and is kept inside when it is dropped.
    if (!app.toolbar.dragging) keep_toolbar_inside(app, app.monitor);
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
    // Unlike undo and redo, clearing also removes the transient ink, which is not part of the
    // document.
    drop_transient_ink(app);
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
}

void delete_last(App& app) {
    finish_gesture_and_text(app);
    const auto& list = app.document.annotations;
    if (list.empty()) return;
    // The newest annotation is the one with the highest id, not the last one in the list: with ids
    // 3, 7, 5 the one with id 7 is removed.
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

namespace {

// The close is armed only while a warning toast sits beside the Close button; a status toast on
// the same anchor does not count.
bool close_armed(const App& app) {
    return app.toast && app.toast->warning && app.toast->anchor == uint8_t(ToolbarButton::Close);
}

}  // namespace

void another_copy_started(App& app) {
    if (app.toolbar.collapsed) set_collapsed(app, false);
    show_status(app, ALREADY_OPEN_TEXT, ToolbarButton::Mouse);
}

void close_clicked(App& app) {
    // An empty document closes on the first click. Otherwise the first click only warns, and a
    // click while the warning shows closes.
    if (app.document.annotations.empty() || close_armed(app)) return quit(app);
    show_warning(app, CLOSE_CONFIRM_TEXT, ToolbarButton::Close);
}

void toggle_magnet(App& app) {
    app.settings.magnet = !app.settings.magnet;
    app.dirty.toolbar = true;
    app.dirty.canvas = true;
}

void toggle_board(App& app) {
    if (app.settings.board_on) {
        app.settings.board_on = false;
    } else {
        // A board in the ink's own colour would hide every drawing: fall back to white,
        // or to black when the ink itself is white, for this showing only.
        app.settings.board_colour = app.settings.board_chosen;
        // Only red, green and blue are compared. With white ink and a white chosen board, the
        // board shows black; with red ink and a red board, it shows white.
        if (base::same_rgb(app.settings.board_colour, app.settings.ink)) {
            bool white = app.settings.ink.r == 255 && app.settings.ink.g == 255 && app.settings.ink.b == 255;
            app.settings.board_colour = white ? base::Rgba{0, 0, 0, 255} : base::Rgba{255, 255, 255, 255};
        }
        app.settings.board_on = true;
    }
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void run_toolbar_button(App& app, uint8_t id) {
    auto button = ui::toolbar_button_from_byte(id);
    if (!button) return;
    // Any other button puts a waiting "Fechar" away.
    if (*button != ToolbarButton::Close && close_armed(app)) {
        app.toast.reset();
        app.dirty.bubble = true;
    }
    switch (*button) {
        case ToolbarButton::Mouse: select_tool(app, ToolMode::Mouse); return;
        case ToolbarButton::Select: toggle_tool(app, ToolMode::Select); return;
        case ToolbarButton::Text: select_tool_with_flyout(app, ToolMode::Text, FlyoutKind::Text); return;
        case ToolbarButton::Draw: select_tool_with_flyout(app, ToolMode::Draw, FlyoutKind::Draw); return;
        case ToolbarButton::Trade: select_tool_with_flyout(app, ToolMode::Trade, FlyoutKind::Trade); return;
        case ToolbarButton::Stamps: select_tool_with_flyout(app, ToolMode::Stamps, FlyoutKind::Stamps); return;
        case ToolbarButton::Templates: toggle_flyout(app, FlyoutKind::Templates); return;
        case ToolbarButton::Replay: replay_button(app); return;
        case ToolbarButton::Hand: hand_button(app); return;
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
        case ToolbarButton::Close: close_clicked(app); return;
    }
}

float measure_cached(App& app, std::string_view text, float px) {
    // The key is the four bytes of px's bit pattern followed by the text bytes, so "Undo" at 14 px
    // gives an eight-byte key. Each distinct size, 14.0 and 14.5 alike, gets its own entry.
    std::string key(sizeof(float) + text.size(), '\0');
    uint32_t bits = std::bit_cast<uint32_t>(px);
    std::memcpy(key.data(), &bits, sizeof bits);
    std::memcpy(key.data() + sizeof bits, text.data(), text.size());
    if (auto it = app.measure_cache.find(key); it != app.measure_cache.end()) return it->second;
    // On a miss the width is measured once and stored; nothing here removes entries.
    float w = app.text.measure_line(text, px);
    app.measure_cache.emplace(std::move(key), w);
    return w;
}

}  // namespace app
