/*
 * Handles the pointer for the Trade, Select and Eraser tools, and the candle-block commands. A
 * press stores a gesture in app.tools.gesture. Each move then edits the document at once through
 * translate_ids or replace_kind: it takes the document revision first and passes damage_edited the
 * union of the old and new painted bounds. The undo step is recorded only in release_tool_gesture,
 * from the offset or the original annotations the gesture kept. Hovering with Select picks a
 * candle block or a text, whose box then offers handles for resizing.
 */
#include "app/tools/tool_input.h"

#include "app/tools/magnet.h"

#include <algorithm>

#include "app/commands.h"
#include "app/panels/panels.h"
#include "app/status/status.h"
#include "app/tools/candle.h"
#include "app/tools/magnet.h"
#include "app/tools/select.h"
#include "app/tools/trade.h"

namespace app {

using platform::PointerPhase;

namespace {

// The width comes from the preset list at the current width index, scaled by the display scale.
float line_width(const App& app) { return model::preset_width(app.settings.width_index, app.scale); }

// Where the annotations with these ids are painted now.
base::RectF ids_bounds(const App& app, std::span<const uint64_t> ids) {
    // Ids no longer found in the document add nothing to the box.
    base::RectF r;
    for (uint64_t id : ids)
        if (const model::Annotation* a = model::find(app.document, id)) r = base::union_rect(r, painted_bounds(app, *a));
    return r;
}

// The ids a press on annotation `a` moves: a candle takes its whole block along.
std::vector<uint64_t> ids_to_move(const model::AnnotationDocument& doc, const model::Annotation& a) {
    // For a candle, block_ids supplies every id of its series.
    if (const auto* c = std::get_if<model::Candle>(&a.kind)) return block_ids(doc, c->series);
    return {a.id};
}

void start_move(App& app, std::vector<uint64_t> ids, base::Point p) {
    // The offset starts at zero and grows with each move, so the release can record the whole drag
    // as one move.
    app.tools.gesture = gesture::Move{std::move(ids), p, {0, 0}};
    damage_live_layers(app);
}

void start_handle_drag(App& app, TradeTarget target) {
    const model::Annotation* a = model::find(app.document, target.id);
    if (!a) return;
    // A StartHandle press drags end 0 and any other part drags end 1. The copy of the annotation
    // is kept for the undo record at release.
    uint8_t end = target.part == TradePart::StartHandle ? 0 : 1;
    app.tools.gesture = gesture::HandleDrag{target.id, end, *a};
    damage_live_layers(app);
}

// A press on an existing instrument: its handle is dragged, its body moved. False when p is
// on neither.
bool press_on_trade(App& app, base::Point p) {
    auto target = pick_trade(app.document, p, app.scale);
    if (!target) return false;
    // A press on the body moves just this instrument; a press on a handle drags that end.
    if (target->part == TradePart::Body) start_move(app, {target->id}, p);
    else start_handle_drag(app, *target);
    return true;
}

void move_gesture(App& app, gesture::Move& g, base::Point p) {
    // The delta runs from the last pointer position, not the press, because translate_ids moves by
    // increments.
    float dx = p.x - g.last.x, dy = p.y - g.last.y;
    g.last = p;
    // A move that goes nowhere touches neither the document nor the screen.
    if (dx == 0 && dy == 0) return;
    const uint64_t revision = app.document.revision;
    const base::RectF before = ids_bounds(app, g.ids);
    model::translate_ids(app.document, g.ids, dx, dy);
    // Example: moves of (3, 0) then (2, -1) leave an offset of (5, -1), which the release records.
    g.offset = g.offset + base::Point{dx, dy};
    damage_edited(app, base::union_rect(before, ids_bounds(app, g.ids)), revision);
    damage_live_layers(app);
}

void drag_handle(App& app, gesture::HandleDrag& g, base::Point p, bool shift) {
    const model::Annotation* a = model::find(app.document, g.id);
    const auto* t = a ? std::get_if<model::Trade>(&a->kind) : nullptr;
    if (!t) return;
    model::Trade changed = *t;
    // The other end stays fixed and anchors the 45° lock.
    base::Point other = g.end == 0 ? t->end : t->start;
    // Shift locks only Rays, relative to the fixed end, and the locked end is not snapped; every
    // other drag snaps the point.
    base::Point moved = (t->tool == model::TradeTool::Ray && shift) ? lock45(other, p) : snap(app, p);
    (g.end == 0 ? changed.start : changed.end) = moved;
    const uint64_t revision = app.document.revision;
    const base::RectF before = painted_bounds(app, *a);
    // Only the document changes here; the undo step is made at release from g.original.
    model::replace_kind(app.document, g.id, changed);
    damage_edited(app, base::union_rect(before, ids_bounds(app, std::span(&g.id, 1))), revision);
    damage_live_layers(app);
}

// Commits the instrument being dragged out; true when a new Fibonacci asks for Select.
bool commit_trade(App& app, const gesture::Trade& g) {
    using model::TradeTool;
    // Horizontal and vertical lines are kept at any length. Other tools are dropped below 3 ×
    // scale; at scale 2, a 5-pixel drag is under 6 and leaves nothing.
    bool line = g.tool == TradeTool::HorizontalLine || g.tool == TradeTool::VerticalLine;
    if (!line && base::distance(g.start, g.end) < 3 * app.scale) return false;
    model::add(app.document, model::Trade{g.tool, g.start, g.end}, app.settings.ink, line_width(app));
    app.dirty.toolbar = true;
    // True only for the two Fibonacci tools, and only when the instrument was actually added.
    return g.tool == TradeTool::Fibonacci || g.tool == TradeTool::FibHalf;
}

void commit_candle(App& app, const gesture::Candle& g) {
    model::add(app.document, g.candle, app.settings.ink, line_width(app));
    // The new candle's series becomes the block to continue, so the next candle joins it. Clearing
    // gap_armed makes an armed gap apply to one candle only.
    app.tools.candle_block = {BlockMode::Continue, g.candle.series};
    app.settings.gap_armed = false;
    app.dirty.toolbar = true;
    app.dirty.panel = true;
    damage_live_layers(app);
}

void resize_text_to(App& app, const gesture::Resize& g, base::Point p) {
    const auto* text = std::get_if<model::Text>(&g.original.kind);
    if (!text) return;  // only texts change under a resize
    const uint64_t revision = app.document.revision;
    const std::span<const uint64_t> id(&g.original.id, 1);
    const base::RectF before = ids_bounds(app, id);
    // Each move derives the size from the original text and the box at press, so moves do not pile
    // up rounding.
    model::replace_kind(app.document, g.original.id, resize_text(*text, g.box, g.handle, p, app.scale));
    damage_edited(app, base::union_rect(before, ids_bounds(app, id)), revision);
    damage_live_layers(app);
}

void resize_block_to(App& app, const gesture::BlockResize& g, base::Point p) {
    // The new box is derived from the box at press. Each candle is then mapped from its original
    // copy, from that box onto the new one.
    base::RectF box = drag_box(g.box, g.handle, p, 12 * app.scale);
    const uint64_t revision = app.document.revision;
    base::RectF changed;
    for (const model::Annotation& a : g.original) {
        const auto* c = std::get_if<model::Candle>(&a.kind);
        if (!c) continue;
        const std::span<const uint64_t> id(&a.id, 1);
        // Both the old and the new bounds of each candle are damaged.
        changed = base::union_rect(changed, ids_bounds(app, id));
        model::replace_kind(app.document, a.id, map_candle(*c, g.box, box));
        changed = base::union_rect(changed, ids_bounds(app, id));
    }
    damage_edited(app, changed, revision);
    damage_live_layers(app);
}

// Removes everything under p, newest first, a candle with its whole block, one step each.
void erase_at(App& app, base::Point p) {
    // The loop repeats until nothing is hit at p, each pass removing one annotation or one whole
    // block as its own undo step.
    while (auto i = model::topmost_hit(app.document, p, 6 * app.scale)) {
        std::vector<uint64_t> ids = ids_to_move(app.document, app.document.annotations[*i]);
        const uint64_t revision = app.document.revision;
        const base::RectF gone = ids_bounds(app, ids);
        // If nothing was removed, the same hit would return forever, so the loop stops.
        if (!model::remove_ids(app.document, ids)) break;
        damage_edited(app, gone, revision);
        // The selection of what was removed goes with it.
        damage_live_layers(app);
        app.dirty.toolbar = true;
    }
}

void drop_selected_block(App& app) {
    if (!app.tools.selected_block) return;
    // Only a candle-block flyout closes with its selection; any other flyout stays open.
    if (app.flyout && app.flyout->kind == FlyoutKind::CandleBlock) close_panels(app);
    app.tools.selected_block.reset();
    damage_live_layers(app);
}

std::optional<base::RectF> selected_text_box(const App& app) {
    if (!app.tools.selected_text) return std::nullopt;
    const model::Annotation* a = model::find(app.document, *app.tools.selected_text);
    if (!a || !std::holds_alternative<model::Text>(a->kind)) return std::nullopt;
    // Nothing is returned when the selected text is gone or no longer a text, which lets
    // select_hover drop the selection.
    return model::bbox(*a);
}

void update_trade_hover(App& app, base::Point p) {
    auto target = pick_trade(app.document, p, app.scale);
    // The screen is repainted only when the hovered target changes.
    if (target != app.tools.hover_target) {
        app.tools.hover_target = target;
        damage_live_layers(app);
    }
}

// Hovering selects a candle block (opening its panel) or a text; both are let go once the
// pointer is well away from them.
void select_hover(App& app, base::Point p) {
    auto& t = app.tools;
    const float s = app.scale;
    if (auto i = model::topmost_hit(app.document, p, 6 * s)) {
        const model::Annotation& a = app.document.annotations[*i];
        if (const auto* c = std::get_if<model::Candle>(&a.kind)) {
            // The flyout is reopened when none is open, even for the same block.
            if (t.selected_block != c->series || !app.flyout) {
                t.selected_block = c->series;
                open_flyout(app, FlyoutKind::CandleBlock, c->series);
                damage_live_layers(app);
            }
        } else if (std::holds_alternative<model::Text>(a.kind) && t.selected_text != a.id) {
            t.selected_text = a.id;
            damage_live_layers(app);
        }
    }
    auto block = selected_block_box(app);
    // A block is let go 38 × s outside its box and a text 14 × s outside, or at once when its box
    // no longer exists.
    if (t.selected_block && (!block || far_outside(*block, p, 38 * s))) drop_selected_block(app);
    auto text = selected_text_box(app);
    if (t.selected_text && (!text || far_outside(*text, p, 14 * s))) {
        t.selected_text.reset();
        damage_live_layers(app);
    }
    update_trade_hover(app, p);

    // The boxes are read again because the selections may have been dropped just above.
    block = selected_block_box(app);
    text = selected_text_box(app);
    SelectHover hover = SelectHover::Nothing;
    // A handle takes precedence over a body: a block or text handle, or any hovered instrument
    // part other than its body.
    if ((block && handle_at(*block, p, 8 * s)) || (text && handle_at(*text, p, 8 * s)) ||
        (t.hover_target && t.hover_target->part != TradePart::Body)) {
        hover = SelectHover::Handle;
    } else if ((block && block->contains(p)) || model::topmost_hit(app.document, p, 6 * s)) {
        hover = SelectHover::Body;
    }
    t.select_hover = hover;
}

void select_press(App& app, base::Point p) {
    auto& t = app.tools;
    const float s = app.scale;
    // Press order: block handles, block body, text handles, instrument parts, and then whatever is
    // topmost under p.
    if (auto block = selected_block_box(app)) {
        if (auto h = handle_at(*block, p, 8 * s)) {
            // Copies of every candle in the block are taken before resizing. Each move maps from
            // them, and the release records them.
            std::vector<model::Annotation> copies;
            for (const model::Annotation& a : app.document.annotations)
                if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == *t.selected_block)
                    copies.push_back(a);
            t.gesture = gesture::BlockResize{*h, std::move(copies), *block};
            return;
        }
        // A press anywhere inside the block box moves the whole block, even between candles.
        if (block->contains(p)) return start_move(app, block_ids(app.document, *t.selected_block), p);
    }
    if (auto box = selected_text_box(app)) {
        if (auto h = handle_at(*box, p, 8 * s)) {
            // selected_text_box returned a box, so the text was found and can be dereferenced
            // here.
            t.gesture = gesture::Resize{*model::find(app.document, *t.selected_text), *box, *h};
            return;
        }
    }
    if (press_on_trade(app, p)) return;
    if (auto i = model::topmost_hit(app.document, p, 6 * s))
        start_move(app, ids_to_move(app.document, app.document.annotations[*i]), p);
}

// Move, HandleDrag, Resize and BlockResize are shared by the tools that start them.
bool drag_move(App& app, base::Point p, bool shift) {
    Gesture& g = app.tools.gesture;
    if (auto* m = std::get_if<gesture::Move>(&g)) move_gesture(app, *m, p);
    else if (auto* h = std::get_if<gesture::HandleDrag>(&g)) drag_handle(app, *h, p, shift);
    else if (auto* r = std::get_if<gesture::Resize>(&g)) resize_text_to(app, *r, p);
    else if (auto* b = std::get_if<gesture::BlockResize>(&g)) resize_block_to(app, *b, p);
    else return false;
    return true;
}

void candle_press(App& app, const platform::Event& e) {
    base::Point p = e.client;
    // Ctrl makes the block under the pointer the one to continue, and no candle is drawn; a press
    // with no block there does nothing.
    if (e.ctrl) {
        if (auto series = candle_block_at(app.document, p, 6 * app.scale)) {
            app.tools.candle_block = {BlockMode::Continue, *series};
            show_status(app, "Continuando este bloco de candles", ToolbarButton::Trade);
            app.dirty.panel = true;
            damage_live_layers(app);
        }
        return;
    }
    // The plan depends on the current block mode, Shift, the armed gap and the chosen body width.
    CandlePlan plan = make_candle(app.document, app.tools.candle_block, p, e.shift, app.settings.gap_armed,
                                  candle_body(app.settings.candle_width_index, app.scale));
    // The press y is kept so candle_drag can work from it.
    app.tools.gesture = gesture::Candle{plan.candle, p.y};
    damage_live_layers(app);
}

}  // namespace

bool candle_tool_active(const App& app) {
    return app.settings.tool == ToolMode::Trade && app.settings.trade_tool == model::TradeTool::Candle;
}

std::optional<base::RectF> selected_block_box(const App& app) {
    if (!app.tools.selected_block) return std::nullopt;
    return block_box(app.document, *app.tools.selected_block);
}

bool release_tool_gesture(App& app) {
    auto& t = app.tools;
    // The gesture is moved out and Idle is set first, so every commit runs with an Idle gesture;
    // kinds that are not ours are restored at the end.
    Gesture g = std::move(t.gesture);
    t.gesture = gesture::Idle{};
    bool handled = std::visit(
        [&](auto& v) {
            using G = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<G, gesture::Trade>) {
                // The Fibonacci result is ignored here; only trade_pointer switches to Select.
                commit_trade(app, v);
            } else if constexpr (std::is_same_v<G, gesture::Candle>) {
                commit_candle(app, v);
            } else if constexpr (std::is_same_v<G, gesture::Move>) {
                // The whole drag becomes one undo move by its total offset.
                model::record_move(app.document, std::move(v.ids), v.offset.x, v.offset.y);
            } else if constexpr (std::is_same_v<G, gesture::HandleDrag>) {
                model::record_change(app.document, v.original);
            } else if constexpr (std::is_same_v<G, gesture::Resize>) {
                // The width is measured again at the new size: scaling it along is close
                // but not exact, since glyph advances do not scale linearly when hinted.
                if (auto* a = model::find(app.document, v.original.id)) {
                    if (auto* text = std::get_if<model::Text>(&a->kind)) {
                        model::Text measured = *text;
                        measured.width = app.text.measure_text_width(text->text, text->px);
                        const uint64_t revision = app.document.revision;
                        const std::span<const uint64_t> id(&v.original.id, 1);
                        const base::RectF before = ids_bounds(app, id);
                        model::replace_kind(app.document, a->id, measured);
                        damage_edited(app, base::union_rect(before, ids_bounds(app, id)), revision);
                    }
                }
                // The undo step restores the text as it was at press.
                model::record_change_many(app.document, std::span<const model::Annotation>(&v.original, 1));
            } else if constexpr (std::is_same_v<G, gesture::BlockResize>) {
                // One undo step for all the candle copies taken at press.
                model::record_change_many(app.document, v.original);
            } else if constexpr (std::is_same_v<G, gesture::Erase>) {
            } else {
                t.gesture = std::move(g);  // not ours: give it back untouched
                return false;
            }
            return true;
        },
        g);
    // Only a handled gesture repaints and refreshes the toolbar.
    if (handled) {
        // What the gesture showed goes; appended drawings are found by the painter.
        damage_live_layers(app);
        app.dirty.toolbar = true;
    }
    return handled;
}

void trade_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    base::Point p = e.client;
    const bool candles = app.settings.trade_tool == model::TradeTool::Candle;
    switch (e.phase) {
        case PointerPhase::Press:
            // With the Candle tool a press always draws a candle; existing instruments are not
            // picked.
            if (candles) return candle_press(app, e);
            // A press on an existing instrument grabs it rather than starting a new one.
            if (press_on_trade(app, p)) return;
            // Both ends start at the snapped press point, so a click without a drag is below the
            // minimum length and is dropped.
            t.gesture = gesture::Trade{snap(app, p), snap(app, p), app.settings.trade_tool};
            damage_live_layers(app);
            return;
        case PointerPhase::Move:
            if (auto* g = std::get_if<gesture::Trade>(&t.gesture)) {
                // The same Shift rule as handle dragging: only a Ray locks to 45°.
                g->end = g->tool == model::TradeTool::Ray && e.shift ? lock45(g->start, p) : snap(app, p);
                damage_live_layers(app);
            } else if (auto* c = std::get_if<gesture::Candle>(&t.gesture)) {
                candle_drag(*c, p.y);
                damage_live_layers(app);
            } else if (!drag_move(app, p, e.shift) && std::holds_alternative<gesture::Idle>(t.gesture)) {
                // The preview of the next candle follows the pointer.
                if (candles) damage_live_layers(app);
                else update_trade_hover(app, p);
            }
            return;
        case PointerPhase::Release: {
            bool fibonacci = false;
            if (auto* g = std::get_if<gesture::Trade>(&t.gesture)) {
                // The gesture is copied and reset to Idle before the commit, as in
                // release_tool_gesture.
                gesture::Trade done = *g;
                t.gesture = gesture::Idle{};
                fibonacci = commit_trade(app, done);
                damage_live_layers(app);
            } else {
                release_tool_gesture(app);
            }
            // A Fibonacci is usually adjusted right after it is drawn.
            if (fibonacci) select_tool(app, ToolMode::Select);
            return;
        }
    }
}

void select_pointer(App& app, const platform::Event& e) {
    base::Point p = e.client;
    switch (e.phase) {
        case PointerPhase::Press: select_press(app, p); return;
        case PointerPhase::Move:
            if (std::holds_alternative<gesture::Idle>(app.tools.gesture)) select_hover(app, p);
            else drag_move(app, p, e.shift);
            return;
        case PointerPhase::Release: release_tool_gesture(app); return;
    }
}

void eraser_pointer(App& app, const platform::Event& e) {
    switch (e.phase) {
        case PointerPhase::Press:
            // The Erase gesture lets the following moves keep erasing, and the press erases at
            // once.
            app.tools.gesture = gesture::Erase{};
            erase_at(app, e.client);
            return;
        case PointerPhase::Move:
            if (std::holds_alternative<gesture::Erase>(app.tools.gesture)) erase_at(app, e.client);
            return;
        // Releasing only ends the Erase gesture; nothing is recorded.
        case PointerPhase::Release: release_tool_gesture(app); return;
    }
}

void choose_new_block(App& app) {
    // New makes the next candle start a fresh block.
    app.tools.candle_block.mode = BlockMode::New;
    app.settings.trade_tool = model::TradeTool::Candle;
    select_tool(app, ToolMode::Trade);
    app.dirty.panel = true;
}

void choose_continue_block(App& app) {
    // New becomes Last, and a Continue already set is kept.
    if (app.tools.candle_block.mode == BlockMode::New) app.tools.candle_block.mode = BlockMode::Last;
    app.settings.trade_tool = model::TradeTool::Candle;
    select_tool(app, ToolMode::Trade);
    app.dirty.panel = true;
}

void continue_this_block(App& app, uint32_t series) {
    for (const model::Annotation& a : app.document.annotations) {
        if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == series) {
            // The width index is taken from the first candle found in the series.
            app.settings.candle_width_index = nearest_candle_width(c->body, app.scale);
            break;
        }
    }
    app.settings.trade_tool = model::TradeTool::Candle;
    select_tool(app, ToolMode::Trade);
    app.tools.candle_block = {BlockMode::Continue, series};
    app.dirty.panel = true;
}

void delete_block(App& app, uint32_t series) {
    // The gesture and the text editor are finished before the block's candles are removed.
    finish_gesture_and_text(app);
    std::vector<uint64_t> ids = block_ids(app.document, series);
    if (model::remove_ids(app.document, ids)) app.dirty.toolbar = true;
    drop_selected_block(app);
    close_panels(app);
    app.dirty.canvas = true;
}

void set_block_width(App& app, uint32_t series, uint64_t width_index) {
    finish_gesture_and_text(app);
    float body = candle_body(width_index, app.scale);
    std::vector<model::Annotation> before;
    for (const model::Annotation& a : app.document.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == series) before.push_back(a);
    // The loop runs over the copies, which also become the undo record.
    for (const model::Annotation& a : before) {
        model::Candle c = std::get<model::Candle>(a.kind);
        c.body = body;
        model::replace_kind(app.document, a.id, c);
    }
    // One step for the whole block, as a block resize leaves.
    model::record_change_many(app.document, before);
    // The canvas, toolbar and panel are marked for repainting, since the block's width changed.
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

}  // namespace app
