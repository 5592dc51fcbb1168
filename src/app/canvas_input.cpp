#include "app/canvas_input.h"

#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/templates/templates.h"
#include "app/tools/magnet.h"
#include "app/tools/shapes.h"
#include "app/tools/text_tool.h"
#include "app/tools/tool_input.h"
#include "app/replay/replay.h"
#include "app/replay/trading.h"

namespace app {

namespace {

PenStyle pen_style(const App& app) { return {app.settings.ink, app.settings.width_index, app.scale}; }

bool draws_freehand(const App& app) {
    return app.settings.tool == ToolMode::Draw && app.settings.draws_with_pen();
}

// The width the stroke being drawn is previewed with.
float preview_width(const App& app, model::PenKind pen) { return pen_width(pen, app.settings.width_index, app.scale); }

// Adds a point to the stroke being drawn and reports what its new end changed.
void add_stroke_point(App& app, base::Point p) {
    auto& t = app.tools;
    if (!stroke_move(t.gesture, p, app.scale)) return;
    const auto& stroke = std::get<gesture::Stroke>(t.gesture);
    damage_canvas(app, stroke_tail_bounds(stroke.points), preview_width(app, stroke.pen));
}

// What the laser changes when it moves to p: the dot at its old and new place and the
// trail's newest segment (the dot is the widest of them).
void damage_laser_move(App& app, base::Point p) {
    const auto& t = app.tools;
    const float reach = LASER_DOT_RADIUS * app.scale * 2;
    base::RectF changed{p.x, p.y, 0, 0};
    if (t.laser_active) changed = base::union_rect(changed, base::rect_from_corners(t.laser_position, p));
    if (!t.laser_trail.empty()) changed = base::union_rect(changed, base::rect_from_corners(t.laser_trail.back().position, p));
    damage_canvas(app, changed, reach);
}

// Ends a shape or stamp held by the pointer as its release would; false for other gestures.
bool release_shape_or_stamp(App& app) {
    auto& t = app.tools;
    if (shape_release(t.gesture, app.document, app.settings.ink,
                      model::preset_width(app.settings.width_index, app.scale), app.scale) ||
        stamp_release(t.gesture, app.document, current_stamp_style(app), &app.text)) {
        // The preview goes; the painter finds the appended drawing.
        damage_live_layers(app);
        app.dirty.toolbar = true;
        return true;
    }
    return false;
}

void shape_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    const base::Point p = e.client;
    switch (e.phase) {
        case platform::PointerPhase::Press: shape_press(t.gesture, snap(app, p), current_shape(app)); break;
        case platform::PointerPhase::Move:
            if (const auto* g = std::get_if<gesture::Shape>(&t.gesture)) {
                // Shift locks the shape; only without it do the ends stick to candles.
                shape_move(t.gesture, e.shift ? shift_locked_end(g->shape, g->start, p) : snap(app, p));
            }
            break;
        case platform::PointerPhase::Release: release_shape_or_stamp(app); break;
    }
    // The preview and the magnet's indicator follow the pointer.
    damage_live_layers(app);
}

void stamps_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    switch (e.phase) {
        case platform::PointerPhase::Press: stamp_press(t.gesture, e.client); break;
        case platform::PointerPhase::Move: stamp_move(t.gesture, e.client); break;
        case platform::PointerPhase::Release: release_shape_or_stamp(app); break;
    }
    // The held stamp or the hover preview follows the pointer.
    damage_live_layers(app);
}

}  // namespace

// Ends a stroke: it leaves the preview for the document or the vanishing ink, in the same
// place and look.
bool release_stroke(App& app) {
    auto& t = app.tools;
    const auto* stroke = std::get_if<gesture::Stroke>(&t.gesture);
    if (!stroke) return false;
    const base::RectF bounds = stroke_bounds(stroke->points);
    const float width = preview_width(app, stroke->pen);
    if (!stroke_release(t.gesture, app.document, t.freehand, pen_style(app), app.now)) return false;
    damage_canvas(app, bounds, width);
    app.dirty.toolbar = true;
    return true;
}

model::ShapeKind current_shape(const App& app) {
    return app.settings.shape.value_or(model::ShapeKind(model::ShapeForm::Line));
}

StampStyle current_stamp_style(const App& app) {
    return {app.settings.stamp, model::stamp_size(app.settings.stamp_size_index, app.scale), app.settings.ink};
}

void finish_gesture(App& app) {
    auto& t = app.tools;
    if (std::holds_alternative<gesture::Idle>(t.gesture)) return;
    if (release_stroke(app)) return;
    if (release_shape_or_stamp(app)) return;
    if (release_tool_gesture(app)) return;
    t.gesture = gesture::Idle{};
    app.dirty.canvas = true;
}

void commit_text(App& app) { text_commit(app); }

bool editing_text(const App& app) { return app.tools.editor.has_value(); }

void leave_tool(App& app, ToolMode next) {
    auto& t = app.tools;
    if (next != ToolMode::Laser) {
        t.laser_active = false;
        t.laser_trail.clear();
    }
    t.selected_text.reset();
    t.selected_block.reset();
    t.select_hover = SelectHover::Nothing;
    t.hover_target.reset();
    if (next != ToolMode::ReplayPrice) cancel_price_click(app);
    app.dirty.canvas = true;
}

void canvas_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    base::Point p = e.client;
    const std::optional<base::Point> previous = t.pointer;
    t.pointer = p;
    // The pace of the hand, for when a frame held back behind a slow push may go (a push
    // between two moves held the second one back: that gap says nothing of the hand).
    if (app.book.canvas_moved >= app.book.canvas_pushed) app.book.canvas_move_gap = app.now - app.book.canvas_moved;
    app.book.canvas_moved = app.now;
    if (app.replay.open) set_chart_pointer(app, app.replay.open->chart_rect.contains(p) ? std::optional(p) : std::nullopt);
    // A press on the drawing surface puts the about and shortcuts panels away and cancels
    // an armed template deletion.
    if (e.phase == platform::PointerPhase::Press) {
        close_about_panels(app);
        disarm_template_delete(app);
    }
    switch (app.settings.tool) {
        case ToolMode::Draw:
            if (!draws_freehand(app)) {
                shape_pointer(app, e);
                break;
            }
            switch (e.phase) {
                case platform::PointerPhase::Press: {
                    // A gesture of another kind in progress may show anywhere.
                    if (!std::holds_alternative<gesture::Idle>(t.gesture)) damage_canvas_all(app);
                    const model::PenKind pen = app.settings.pen;
                    stroke_press(t.gesture, p, pen);
                    reset_move_history(t.move_history, e);
                    damage_canvas(app, {p.x, p.y, 0, 0}, preview_width(app, pen));
                    break;
                }
                case platform::PointerPhase::Move: {
                    if (!std::holds_alternative<gesture::Stroke>(t.gesture)) break;
                    // Positions the system merged while the program was busy come first.
                    for (base::Point q : recover_merged_moves(t.move_history, e.history, e.screen - e.client))
                        add_stroke_point(app, q);
                    if (e.history.empty())
                        t.move_history.last_seen = platform::MovePoint{int32_t(std::lround(e.screen.x)),
                                                                       int32_t(std::lround(e.screen.y)), e.time};
                    add_stroke_point(app, p);
                    break;
                }
                case platform::PointerPhase::Release:
                    // Moves merged into the release still belong to the stroke (the release
                    // itself adds no point).
                    if (std::holds_alternative<gesture::Stroke>(t.gesture))
                        for (base::Point q : recover_merged_moves(t.move_history, e.history, e.screen - e.client))
                            add_stroke_point(app, q);
                    release_stroke(app);
                    break;
            }
            break;
        case ToolMode::Text:
            if (e.phase == platform::PointerPhase::Press) text_press(app, p);
            break;
        case ToolMode::Stamps: stamps_pointer(app, e); break;
        case ToolMode::Laser:
            damage_laser_move(app, p);
            t.laser_active = true;
            t.laser_position = p;
            t.laser_trail.push_back({p, app.now});
            break;
        case ToolMode::Select:
            // The position's lines on the Replay chart are dragged before any drawing is picked.
            if (!line_drag_pointer(app, e, p)) select_pointer(app, e);
            break;
        case ToolMode::Trade:
            trade_pointer(app, e);
            // The indicator of the magnet follows the pointer while it would snap.
            damage_live_layers(app);
            break;
        case ToolMode::Eraser: eraser_pointer(app, e); break;
        case ToolMode::TemplateCut: template_cut_pointer(app, e); break;
        case ToolMode::TemplatePaste: template_paste_pointer(app, e, previous); break;
        case ToolMode::Hand: replay_pointer(app, e); break;
        case ToolMode::ReplayPrice: price_click_pointer(app, e); break;
        case ToolMode::Mouse: break;
    }
}

void text_input(App& app, char32_t code_point) { text_char(app, code_point); }

}  // namespace app
