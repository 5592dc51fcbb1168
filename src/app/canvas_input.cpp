#include "app/canvas_input.h"

#include "app/commands.h"
#include "app/replay/replay.h"
#include "app/replay/trading.h"
#include "app/templates/templates.h"
#include "app/tools/candle.h"
#include "app/tools/freehand.h"
#include "app/tools/select.h"
#include "app/tools/shapes.h"
#include "app/tools/stamps.h"
#include "app/tools/text_tool.h"
#include "app/tools/trade.h"
#include "app/tools/transient_ink.h"

namespace app {

void finish_gesture(App& app) {
    auto& t = app.tools;
    if (std::holds_alternative<gesture::Idle>(t.gesture)) return;
    if (release_stroke(app) || release_shape(app) || release_stamp(app) || release_trade(app) ||
        release_candle(app) || release_edit(app))
        return;
    t.gesture = gesture::Idle{};
    app.dirty.canvas = true;
}

void commit_text(App& app) { text_commit(app); }

void leave_tool(App& app, ToolMode next) {
    if (next != ToolMode::Laser) stop_laser(app);
    drop_selection(app);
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
            if (app.settings.draws_with_pen()) freehand_pointer(app, e);
            else shape_pointer(app, e);
            break;
        case ToolMode::Text: text_pointer(app, e); break;
        case ToolMode::Stamps: stamps_pointer(app, e); break;
        case ToolMode::Laser: laser_pointer(app, e); break;
        case ToolMode::Select:
            // The position's lines on the Replay chart are dragged before any drawing is picked.
            if (!line_drag_pointer(app, e, p)) select_pointer(app, e);
            break;
        case ToolMode::Trade:
            if (candle_tool_active(app)) candle_pointer(app, e);
            else trade_pointer(app, e);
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
