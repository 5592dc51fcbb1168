/*
 * Handles the pointer for the Select tool and the Eraser, along with the box geometry and painting
 * they use. select_pointer sends a press to select_press, which starts one of the shared gestures
 * held in app.tools.gesture; moves go to select_hover while that gesture is Idle and to drag_edit
 * otherwise; release_edit records the undo step and resets the gesture to Idle. Hover selection
 * lives in app.tools (selected_text, selected_block, hover_target, select_hover). Each editing
 * step follows the same order: read the document revision, take the painted bounds, change the
 * document, then damage the union of the old and new bounds and the live layers.
 */
#include "app/tools/select.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/panels/panels.h"
#include "app/tools/candle.h"
#include "app/tools/magnet.h"
#include "app/tools/trade.h"
#include "app/paint.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace app {

// The order matters: moves_left and the other predicates below, and resize_text's choice of
// factor, identify handles by these indices. For a box {10, 20, 100, 50}, handle 3 is (110, 45).
std::array<base::Point, 8> box_handles(const base::RectF& b) {
    float cx = b.x + b.width / 2, cy = b.y + b.height / 2;
    return {{{b.x, b.y}, {cx, b.y}, {b.right(), b.y}, {b.right(), cy},
             {b.right(), b.bottom()}, {cx, b.bottom()}, {b.x, b.bottom()}, {b.x, cy}}};
}

// The reach test is inclusive. When handles overlap on a tiny box, the lowest index wins.
std::optional<uint8_t> handle_at(const base::RectF& box, base::Point p, float reach) {
    auto handles = box_handles(box);
    for (uint8_t i = 0; i < 8; ++i)
        if (base::distance(handles[i], p) <= reach) return i;
    return std::nullopt;
}

namespace {

// Corner handles move two edges and centre handles move one. For example, handle 1 moves only the
// top and handle 4 moves the right and bottom.
bool moves_left(uint8_t h) { return h == 0 || h == 6 || h == 7; }
bool moves_right(uint8_t h) { return h == 2 || h == 3 || h == 4; }
bool moves_top(uint8_t h) { return h == 0 || h == 1 || h == 2; }
bool moves_bottom(uint8_t h) { return h == 4 || h == 5 || h == 6; }

}  // namespace

// The edge opposite the handle stays fixed, and the dragged edge is clamped rather than flipped.
// For a box spanning x 0..100, handle 7, p.x = 95 and min_side 12, l = min(95, 88) = 88, which
// gives width 12.
base::RectF drag_box(const base::RectF& box, uint8_t h, base::Point p, float min_side) {
    float l = box.x, t = box.y, r = box.right(), b = box.bottom();
    if (moves_left(h)) l = std::min(p.x, r - min_side);
    if (moves_right(h)) r = std::max(p.x, l + min_side);
    if (moves_top(h)) t = std::min(p.y, b - min_side);
    if (moves_bottom(h)) b = std::max(p.y, t + min_side);
    return {l, t, r - l, b - t};
}

// Maps the candle linearly from the old box onto the new one, treating the price fields as y
// coordinates. A box narrower or shorter than 1 divides by 1, so there is no division by zero. For
// example, from width 100 to width 50 gives sx = 0.5: a candle 40 from the left edge lands 20 from
// it, and its body halves.
model::Candle map_candle(const model::Candle& c, const base::RectF& from, const base::RectF& to) {
    float sx = to.width / std::max(from.width, 1.0f);
    float sy = to.height / std::max(from.height, 1.0f);
    model::Candle out = c;
    out.x = to.x + (c.x - from.x) * sx;
    auto y = [&](float v) { return to.y + (v - from.y) * sy; };
    out.open = y(c.open);
    out.high = y(c.high);
    out.low = y(c.low);
    out.close = y(c.close);
    out.body = c.body * sx;
    return out;
}

// Side handles 3 and 7 use the width ratio, top and bottom handles 1 and 5 use the height ratio,
// and corners use the average of both. Dragging corner 4 of a 200 × 40 box to 300 × 40 gives fw =
// 1.5, fh = 1 and f = 1.25.
model::Text resize_text(const model::Text& text, const base::RectF& box, uint8_t h, base::Point p, float s) {
    base::RectF nb = drag_box(box, h, p, 4 * s);
    float fw = nb.width / std::max(box.width, 1e-6f);
    float fh = nb.height / std::max(box.height, 1e-6f);
    float f = (h == 3 || h == 7) ? fw : (h == 1 || h == 5) ? fh : (fw + fh) / 2;
    // A font below 8 × s would be unreadable on any screen.
    if (text.px > 0) f = std::max(f, 8 * s / text.px);
    model::Text out = text;
    out.px = text.px * f;
    out.width = text.width * f;
    // The box scales uniformly by f, so it keeps its aspect ratio even when the drag changed only
    // one side. The origin is then placed so that the edge opposite the handle stays put, or the
    // box stays centred on an axis the handle does not move.
    float w = box.width * f, hgt = box.height * f;
    if (moves_left(h)) out.origin.x = box.right() - w;
    else if (moves_right(h)) out.origin.x = box.x;
    else out.origin.x = box.x + box.width / 2 - w / 2;
    if (moves_top(h)) out.origin.y = box.bottom() - hgt;
    else if (moves_bottom(h)) out.origin.y = box.y;
    else out.origin.y = box.y + box.height / 2 - hgt / 2;
    return out;
}

// Measures the distance from p to the nearest point of the box, which is 0 inside it. For a box
// with right edge 100 and bottom 100, p = (106, 108) gives dx = 6, dy = 8 and a distance of 10.
bool far_outside(const base::RectF& box, base::Point p, float d) {
    float dx = std::max({box.x - p.x, 0.0f, p.x - box.right()});
    float dy = std::max({box.y - p.y, 0.0f, p.y - box.bottom()});
    return std::hypot(dx, dy) > d;
}

void draw_selection_box(render::PixmapView target, const base::RectF& box, float s) {
    render::Path path;
    path.add_rect(box);
    render::Stroke dash;
    // The stroke is never thinner than one pixel. The handles are drawn after the dashes, so they
    // sit on top of them.
    dash.width = std::max(1.2f * s, 1.0f);
    dash.cap = render::LineCap::Butt;
    dash.join = render::LineJoin::Miter;
    dash.dashes = {4 * s, 3 * s};
    render::stroke_path(target, path, dash, base::Rgba{255, 255, 255, 140});
    for (base::Point h : box_handles(box)) draw_handle(target, h, s);
}

// Each segment fades with the age of its newer end: f is 1 when fresh and 0 at
// LASER_TRAIL_LIFETIME. At half the lifetime, f = 0.5, the width is 4 × s and the alpha is
// round(0.4 × 255) = 102. Segments that have fully faded are skipped.
void draw_laser(render::PixmapView target, std::span<const LaserPoint> trail, bool active, base::Point dot,
                base::Instant now, float s) {
    const base::Rgba red{0xFF, 0x2D, 0x2D, 255};
    auto factor = [&](const LaserPoint& e) {
        double age = double((now - e.time).ns) / double(LASER_TRAIL_LIFETIME.ns);
        return float(std::max(1.0 - age, 0.0));
    };
    for (size_t i = 1; i < trail.size(); ++i) {
        float f = factor(trail[i]);
        render::Path seg;
        seg.move_to(trail[i - 1].position);
        seg.line_to(trail[i].position);
        render::Stroke stroke;
        stroke.width = (4 * f + 2) * s;
        uint8_t a = uint8_t(std::round(std::clamp(0.8f * f, 0.0f, 1.0f) * 255));
        if (a == 0) continue;
        render::stroke_path(target, seg, stroke, red.with_alpha(a));
    }
    if (!active) return;
    auto disc = [&](float r, base::Rgba c) {
        render::Path p;
        p.add_circle(dot, r);
        render::fill_path(target, p, c);
    };
    // The discs go from largest to smallest, so the halo, the red dot and the white core each sit
    // over the one before.
    disc(12 * s, red.with_alpha(64));
    disc(6 * s, red);
    disc(2.2f * s, base::Rgba{255, 255, 255, 217});
}

// ---- the tools in the App ----

using platform::PointerPhase;

namespace {

// Where the annotations with these ids are painted now.
base::RectF ids_bounds(const App& app, std::span<const uint64_t> ids) {
    // Ids no longer in the document add nothing.
    base::RectF r;
    for (uint64_t id : ids)
        if (const model::Annotation* a = model::find(app.document, id)) r = base::union_rect(r, painted_bounds(app, *a));
    return r;
}

// The ids a press on annotation `a` moves: a candle takes its whole block along.
std::vector<uint64_t> ids_to_move(const model::AnnotationDocument& doc, const model::Annotation& a) {
    // Moving and erasing both use this, so a candle never leaves its block behind.
    if (const auto* c = std::get_if<model::Candle>(&a.kind)) return block_ids(doc, c->series);
    return {a.id};
}

void start_move(App& app, std::vector<uint64_t> ids, base::Point p) {
    // The offset starts at zero and accumulates over the drag, so the release records one move for
    // the whole gesture.
    app.tools.gesture = gesture::Move{std::move(ids), p, {0, 0}};
    damage_live_layers(app);
}

void start_handle_drag(App& app, TradeTarget target) {
    const model::Annotation* a = model::find(app.document, target.id);
    if (!a) return;
    // End 0 is the trade's start and 1 its end. The copy of the annotation taken at the press is
    // what release_edit records for undo.
    uint8_t end = target.part == TradePart::StartHandle ? 0 : 1;
    app.tools.gesture = gesture::HandleDrag{target.id, end, *a};
    damage_live_layers(app);
}

void move_gesture(App& app, gesture::Move& g, base::Point p) {
    // The delta is taken from the last pointer position, not from the press. A move with no change
    // returns before anything is damaged.
    float dx = p.x - g.last.x, dy = p.y - g.last.y;
    g.last = p;
    if (dx == 0 && dy == 0) return;
    const uint64_t revision = app.document.revision;
    // The bounds are taken before and after the translation, so both the old and the new pixels
    // repaint.
    const base::RectF before = ids_bounds(app, g.ids);
    model::translate_ids(app.document, g.ids, dx, dy);
    g.offset = g.offset + base::Point{dx, dy};
    damage_edited(app, base::union_rect(before, ids_bounds(app, g.ids)), revision);
    damage_live_layers(app);
}

void drag_handle(App& app, gesture::HandleDrag& g, base::Point p, bool shift) {
    const model::Annotation* a = model::find(app.document, g.id);
    const auto* t = a ? std::get_if<model::Trade>(&a->kind) : nullptr;
    if (!t) return;
    model::Trade changed = *t;
    base::Point other = g.end == 0 ? t->end : t->start;
    // Shift locks a ray's dragged end to 45° around the fixed end; without shift, or on other
    // tools, the end snaps instead.
    base::Point moved = (t->tool == model::TradeTool::Ray && shift) ? lock45(other, p) : snap(app, p);
    (g.end == 0 ? changed.start : changed.end) = moved;
    const uint64_t revision = app.document.revision;
    const base::RectF before = painted_bounds(app, *a);
    model::replace_kind(app.document, g.id, changed);
    damage_edited(app, base::union_rect(before, ids_bounds(app, std::span(&g.id, 1))), revision);
    damage_live_layers(app);
}

// Every move resizes the press-time text inside the press-time box, so rounding never accumulates
// across moves.
void resize_text_to(App& app, const gesture::Resize& g, base::Point p) {
    const auto* text = std::get_if<model::Text>(&g.original.kind);
    if (!text) return;  // only texts change under a resize
    const uint64_t revision = app.document.revision;
    const std::span<const uint64_t> id(&g.original.id, 1);
    const base::RectF before = ids_bounds(app, id);
    model::replace_kind(app.document, g.original.id, resize_text(*text, g.box, g.handle, p, app.scale));
    damage_edited(app, base::union_rect(before, ids_bounds(app, id)), revision);
    damage_live_layers(app);
}

// Each candle is mapped from its press-time copy onto the new box, which is never smaller than 12
// × s on a side. The damage collects every candle's bounds both before and after it is replaced.
void resize_block_to(App& app, const gesture::BlockResize& g, base::Point p) {
    base::RectF box = drag_box(g.box, g.handle, p, 12 * app.scale);
    const uint64_t revision = app.document.revision;
    base::RectF changed;
    for (const model::Annotation& a : g.original) {
        const auto* c = std::get_if<model::Candle>(&a.kind);
        if (!c) continue;
        const std::span<const uint64_t> id(&a.id, 1);
        changed = base::union_rect(changed, ids_bounds(app, id));
        model::replace_kind(app.document, a.id, map_candle(*c, g.box, box));
        changed = base::union_rect(changed, ids_bounds(app, id));
    }
    damage_edited(app, changed, revision);
    damage_live_layers(app);
}

// The width of a resized text is measured again at its new size: scaling it along is close
// but not exact, since glyph advances do not scale linearly when hinted.
void finish_text_resize(App& app, const gesture::Resize& g) {
    // When the text was removed during the drag, only the undo record below is made.
    if (auto* a = model::find(app.document, g.original.id)) {
        if (auto* text = std::get_if<model::Text>(&a->kind)) {
            model::Text measured = *text;
            measured.width = app.text.measure_text_width(text->text, text->px);
            const uint64_t revision = app.document.revision;
            const std::span<const uint64_t> id(&g.original.id, 1);
            const base::RectF before = ids_bounds(app, id);
            model::replace_kind(app.document, a->id, measured);
            damage_edited(app, base::union_rect(before, ids_bounds(app, id)), revision);
        }
    }
    // The undo record holds the text as it was at the press.
    model::record_change_many(app.document, std::span<const model::Annotation>(&g.original, 1));
}

// Removes everything under p, newest first, a candle with its whole block, one step each.
void erase_at(App& app, base::Point p) {
    // topmost_hit runs again after each removal, so one call clears every drawing stacked under p.
    // The break ends the loop when remove_ids reports nothing removed, because the same hit would
    // otherwise repeat forever.
    while (auto i = model::topmost_hit(app.document, p, 6 * app.scale)) {
        std::vector<uint64_t> ids = ids_to_move(app.document, app.document.annotations[*i]);
        const uint64_t revision = app.document.revision;
        const base::RectF gone = ids_bounds(app, ids);
        if (!model::remove_ids(app.document, ids)) break;
        damage_edited(app, gone, revision);
        // The selection of what was removed goes with it.
        damage_live_layers(app);
        app.dirty.toolbar = true;
    }
}

std::optional<base::RectF> selected_text_box(const App& app) {
    if (!app.tools.selected_text) return std::nullopt;
    const model::Annotation* a = model::find(app.document, *app.tools.selected_text);
    // Returns nothing once the id is gone or no longer a text.
    if (!a || !std::holds_alternative<model::Text>(a->kind)) return std::nullopt;
    return model::bbox(*a);
}

// Hovering selects a candle block (opening its panel) or a text; both are let go once the
// pointer is well away from them.
void select_hover(App& app, base::Point p) {
    auto& t = app.tools;
    const float s = app.scale;
    // A candle selects its block and opens the flyout, unless that block is already selected with
    // a flyout open.
    if (auto i = model::topmost_hit(app.document, p, 6 * s)) {
        const model::Annotation& a = app.document.annotations[*i];
        if (const auto* c = std::get_if<model::Candle>(&a.kind)) {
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
    // Selections are let go only once the pointer is well away: 38 × s from a block and 14 × s
    // from a text. Moving between nearby handles and the box therefore does not drop them.
    if (t.selected_block && (!block || far_outside(*block, p, 38 * s))) drop_selected_block(app);
    auto text = selected_text_box(app);
    if (t.selected_text && (!text || far_outside(*text, p, 14 * s))) {
        t.selected_text.reset();
        damage_live_layers(app);
    }
    update_instrument_hover(app, p);

    // The boxes are read again because the drops above may have cleared them. A handle takes
    // precedence over a body.
    block = selected_block_box(app);
    text = selected_text_box(app);
    SelectHover hover = SelectHover::Nothing;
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
    // Order of precedence: a handle of the selected block, the inside of that block, a handle of
    // the selected text, an instrument, and then the topmost drawing.
    if (auto block = selected_block_box(app)) {
        if (auto h = handle_at(*block, p, 8 * s)) {
            // Copies of every candle in the series are kept, so each resize step maps from the
            // press-time block.
            std::vector<model::Annotation> copies;
            for (const model::Annotation& a : app.document.annotations)
                if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == *t.selected_block)
                    copies.push_back(a);
            t.gesture = gesture::BlockResize{*h, std::move(copies), *block};
            return;
        }
        if (block->contains(p)) return start_move(app, block_ids(app.document, *t.selected_block), p);
    }
    if (auto box = selected_text_box(app)) {
        if (auto h = handle_at(*box, p, 8 * s)) {
            // selected_text_box returned a box, so find succeeds here.
            t.gesture = gesture::Resize{*model::find(app.document, *t.selected_text), *box, *h};
            return;
        }
    }
    if (press_on_instrument(app, p)) return;
    if (auto i = model::topmost_hit(app.document, p, 6 * s))
        start_move(app, ids_to_move(app.document, app.document.annotations[*i]), p);
}

}  // namespace

bool press_on_instrument(App& app, base::Point p) {
    auto target = pick_trade(app.document, p, app.scale);
    if (!target) return false;
    // A body press moves only this instrument, and a handle press drags that end.
    if (target->part == TradePart::Body) start_move(app, {target->id}, p);
    else start_handle_drag(app, *target);
    return true;
}

// Move, HandleDrag, Resize and BlockResize are shared by the tools that start them.
bool drag_edit(App& app, base::Point p, bool shift) {
    Gesture& g = app.tools.gesture;
    if (auto* m = std::get_if<gesture::Move>(&g)) move_gesture(app, *m, p);
    else if (auto* h = std::get_if<gesture::HandleDrag>(&g)) drag_handle(app, *h, p, shift);
    else if (auto* r = std::get_if<gesture::Resize>(&g)) resize_text_to(app, *r, p);
    else if (auto* b = std::get_if<gesture::BlockResize>(&g)) resize_block_to(app, *b, p);
    else return false;
    return true;
}

bool release_edit(App& app) {
    Gesture& held = app.tools.gesture;
    if (!(std::holds_alternative<gesture::Move>(held) || std::holds_alternative<gesture::HandleDrag>(held) ||
          std::holds_alternative<gesture::Resize>(held) || std::holds_alternative<gesture::BlockResize>(held) ||
          std::holds_alternative<gesture::Erase>(held)))
        return false;
    // The gesture is moved out first, so the ids can be handed to record_move and the tool is Idle
    // whatever the recording does. Erase is included so that the eraser's release also returns to
    // Idle.
    Gesture g = std::move(held);
    held = gesture::Idle{};
    if (auto* m = std::get_if<gesture::Move>(&g)) model::record_move(app.document, std::move(m->ids), m->offset.x, m->offset.y);
    else if (auto* h = std::get_if<gesture::HandleDrag>(&g)) model::record_change(app.document, h->original);
    else if (auto* r = std::get_if<gesture::Resize>(&g)) finish_text_resize(app, *r);
    else if (auto* b = std::get_if<gesture::BlockResize>(&g)) model::record_change_many(app.document, b->original);
    // What the gesture showed goes.
    damage_live_layers(app);
    app.dirty.toolbar = true;
    return true;
}

void update_instrument_hover(App& app, base::Point p) {
    auto target = pick_trade(app.document, p, app.scale);
    // The live layers are damaged only when the part under the pointer changes.
    if (target != app.tools.hover_target) {
        app.tools.hover_target = target;
        damage_live_layers(app);
    }
}

std::optional<base::RectF> selected_block_box(const App& app) {
    if (!app.tools.selected_block) return std::nullopt;
    // Returns nothing when the selected series no longer has a box.
    return block_box(app.document, *app.tools.selected_block);
}

void drop_selected_block(App& app) {
    if (!app.tools.selected_block) return;
    // Closes the panels only when the open flyout is the candle block's.
    if (app.flyout && app.flyout->kind == FlyoutKind::CandleBlock) close_panels(app);
    app.tools.selected_block.reset();
    damage_live_layers(app);
}

void drop_selection(App& app) {
    auto& t = app.tools;
    // Clears state only; no repaint is requested here.
    t.selected_text.reset();
    t.selected_block.reset();
    t.select_hover = SelectHover::Nothing;
    t.hover_target.reset();
}

void select_pointer(App& app, const platform::Event& e) {
    base::Point p = e.client;
    switch (e.phase) {
        case PointerPhase::Press: select_press(app, p); return;
        case PointerPhase::Move:
            // While no gesture is held, a move only updates hover; otherwise it drives the held
            // gesture.
            if (std::holds_alternative<gesture::Idle>(app.tools.gesture)) select_hover(app, p);
            else drag_edit(app, p, e.shift);
            return;
        case PointerPhase::Release: release_edit(app); return;
    }
}

void eraser_pointer(App& app, const platform::Event& e) {
    switch (e.phase) {
        case PointerPhase::Press:
            app.tools.gesture = gesture::Erase{};
            erase_at(app, e.client);
            return;
        case PointerPhase::Move:
            // Moves erase only while the Erase gesture begun at the press is held, so passing over
            // drawings without the button does nothing.
            if (std::holds_alternative<gesture::Erase>(app.tools.gesture)) erase_at(app, e.client);
            return;
        case PointerPhase::Release: release_edit(app); return;
    }
}

}  // namespace app
