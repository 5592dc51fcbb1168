#include "app/canvas_input.h"

#include <algorithm>

#include "app/commands.h"
#include "app/replay/replay.h"

namespace app {

namespace {

PenStyle pen_style(const App& app) { return {app.settings.ink, app.settings.width_index, app.scale}; }

bool draws_freehand(const App& app) {
    return app.settings.tool == ToolMode::Draw && app.settings.draws_with_pen();
}

}  // namespace

void finish_gesture(App& app) {
    auto& t = app.tools;
    if (std::holds_alternative<gesture::Idle>(t.gesture)) return;
    if (stroke_release(t.gesture, app.document, t.freehand, pen_style(app), app.now)) {
        app.dirty.canvas = true;
        app.dirty.toolbar = true;
        return;
    }
    t.gesture = gesture::Idle{};
    app.dirty.canvas = true;
}

void commit_text(App& app) { app.tools.editing_text = false; }

bool editing_text(const App& app) { return app.tools.editing_text; }

void leave_tool(App& app, ToolMode next) {
    auto& t = app.tools;
    if (next != ToolMode::Laser) {
        t.laser_active = false;
        t.laser_trail.clear();
    }
    t.selected_text.reset();
    t.selected_block.reset();
    t.select_hover = 0;
    app.dirty.canvas = true;
}

void canvas_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    base::Point p = e.client;
    t.pointer = p;
    // A press on the drawing surface puts the about and shortcuts panels away.
    if (e.phase == platform::PointerPhase::Press) close_about_panels(app);
    switch (app.settings.tool) {
        case ToolMode::Draw:
            if (!draws_freehand(app)) break;
            switch (e.phase) {
                case platform::PointerPhase::Press:
                    stroke_press(t.gesture, p, app.settings.pen);
                    app.dirty.canvas = true;
                    break;
                case platform::PointerPhase::Move:
                    if (stroke_move(t.gesture, p, app.scale)) app.dirty.canvas = true;
                    break;
                case platform::PointerPhase::Release:
                    if (stroke_release(t.gesture, app.document, t.freehand, pen_style(app), app.now)) {
                        app.dirty.canvas = true;
                        app.dirty.toolbar = true;
                    }
                    break;
            }
            break;
        case ToolMode::Laser:
            t.laser_active = true;
            t.laser_position = p;
            t.laser_trail.push_back({p, app.now});
            app.dirty.canvas = true;
            break;
        case ToolMode::Mouse:
        case ToolMode::Select:
        case ToolMode::Text:
        case ToolMode::Trade:
        case ToolMode::Stamps:
        case ToolMode::TemplateCut:
            if (replay_takes_area(app)) replay_area_pointer(app, e);
            break;
        case ToolMode::Hand: replay_pointer(app, e); break;
        case ToolMode::Eraser:
        case ToolMode::TemplatePaste:
        case ToolMode::ReplayPrice: break;
    }
}

void text_input(App&, char32_t) {}

}  // namespace app
