/*
 * The hand-drawn candle tool: plain helpers over an AnnotationDocument (where the next candle
 * goes, hit tests, block ids, box and width, the drag, numbering and painting) and the App side
 * that drives them. A press builds a CandlePlan with make_candle and keeps its candle in
 * gesture::Candle, moves pass through candle_drag, and the release commits through commit_candle.
 * Committing sets ToolState::candle_block to Continue on the new candle's series, so the next
 * press extends that block. A block is nothing but the candles sharing a series number. Block-wide
 * edits (delete, width) finish any gesture and open text first.
 */
#include "app/tools/candle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/commands.h"
#include "app/panels/panels.h"
#include "app/status/status.h"
#include "app/tools/select.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"

namespace app {

// An index above 7 gets the widest preset; e.g. index 3 at s = 1.5 gives 16 × 1.5 = 24.
float candle_body(uint64_t width_index, float s) { return CANDLE_WIDTHS[std::min<uint64_t>(width_index, 7)] * s; }

uint64_t nearest_candle_width(float body, float s) {
    // A scale of zero or less compares the body as it is; otherwise e.g. body 30 at s = 2 wants
    // 15, and preset 3 (16, off by 1) beats preset 2 (12, off by 3).
    float want = s > 0 ? body / s : body;
    uint64_t best = 0;
    for (uint64_t i = 1; i < 8; ++i)
        if (std::fabs(CANDLE_WIDTHS[i] - want) < std::fabs(CANDLE_WIDTHS[best] - want)) best = i;
    return best;
}

namespace {

// Scans from the end of the list, so it returns the newest candle of the series, or the newest of
// any series when series is none.
const model::Candle* last_candle(const model::AnnotationDocument& doc, std::optional<uint32_t> series) {
    for (size_t i = doc.annotations.size(); i-- > 0;) {
        const auto* c = std::get_if<model::Candle>(&doc.annotations[i].kind);
        if (c && (!series || c->series == *series)) return c;
    }
    return nullptr;
}

// One above the highest series in the document, so an empty document starts at 1.
uint32_t next_series(const model::AnnotationDocument& doc) {
    uint32_t top = 0;
    for (const model::Annotation& a : doc.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind)) top = std::max(top, c->series);
    return top + 1;
}

}  // namespace

CandlePlan make_candle(const model::AnnotationDocument& doc, CandleBlockState state, base::Point p, bool shift,
                       bool gap_armed, float body) {
    const model::Candle* ref = nullptr;
    // Shift and New mode take no reference, which starts a new block at the click; Last mode goes
    // straight to the newest candle of any block.
    if (!shift && state.mode != BlockMode::New) {
        if (state.mode == BlockMode::Continue) ref = last_candle(doc, state.series);
        // A block that has lost all its candles continues after the last candle drawn.
        if (!ref) ref = last_candle(doc, std::nullopt);
    }
    CandlePlan plan;
    model::Candle& c = plan.candle;
    c.body = body;
    if (ref) {
        // Spaced half of each body plus 35 % of the wider one apart: ref at x 100 with body 16 and
        // a new body of 16 gives 100 + 16 + 5.6 = 121.6.
        c.x = ref->x + (body + ref->body) / 2 + 0.35f * std::max(ref->body, body);
        float open = gap_armed ? p.y : ref->close;
        // All four prices start at the open, so a press with no drag commits a flat candle; with
        // the gap armed the open is the click's y instead of the previous close.
        c.open = c.high = c.low = c.close = open;
        c.series = ref->series;
        plan.reference_close = ref->close;
    } else {
        c.x = p.x;
        c.open = c.high = c.low = c.close = p.y;
        c.series = next_series(doc);
    }
    return plan;
}

base::RectF candle_rect(const model::Candle& c) {
    // The height is at least 1 so that a flat candle can still be hit.
    return {c.x - c.body / 2, c.high, c.body, std::max(c.low - c.high, 1.0f)};
}

std::optional<uint32_t> candle_block_at(const model::AnnotationDocument& doc, base::Point p, float tolerance) {
    for (size_t i = doc.annotations.size(); i-- > 0;) {
        const auto* c = std::get_if<model::Candle>(&doc.annotations[i].kind);
        if (!c) continue;
        base::RectF r = candle_rect(*c);
        // dx and dy are the distances outside the rectangle on each axis, zero inside it, so hypot
        // is the gap from p to the rectangle.
        float dx = std::max({r.x - p.x, 0.0f, p.x - r.right()});
        float dy = std::max({r.y - p.y, 0.0f, p.y - r.bottom()});
        if (std::hypot(dx, dy) <= tolerance) return c->series;
    }
    return std::nullopt;
}

std::vector<uint64_t> block_ids(const model::AnnotationDocument& doc, uint32_t series) {
    std::vector<uint64_t> ids;
    for (const model::Annotation& a : doc.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == series) ids.push_back(a.id);
    return ids;
}

// The union grows one candle's box at a time; the first box found seeds it.
std::optional<base::RectF> block_box(const model::AnnotationDocument& doc, uint32_t series) {
    std::optional<base::RectF> box;
    for (const model::Annotation& a : doc.annotations) {
        const auto* c = std::get_if<model::Candle>(&a.kind);
        if (!c || c->series != series) continue;
        base::RectF r = model::bbox(a);
        if (!box) {
            box = r;
            continue;
        }
        float l = std::min(box->x, r.x), t = std::min(box->y, r.y);
        float rt = std::max(box->right(), r.right()), b = std::max(box->bottom(), r.bottom());
        box = base::RectF{l, t, rt - l, b - t};
    }
    return box;
}

// Uses the first candle of the block in list order, not the leftmost.
std::optional<uint64_t> block_width_preset(const model::AnnotationDocument& doc, uint32_t series, float s) {
    for (const model::Annotation& a : doc.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == series)
            return nearest_candle_width(c->body, s);
    return std::nullopt;
}

void candle_drag(gesture::Candle& g, float pointer_y) {
    model::Candle& c = g.candle;
    // The close moves by the pointer's travel since the press: open 200, press at y 300, pointer
    // at 250 gives close 150.
    c.close = c.open + (pointer_y - g.press_y);
    // High and low only widen, so pulling back leaves the wick at the farthest point reached.
    c.high = std::min(c.high, c.close);
    c.low = std::max(c.low, c.close);
}

namespace {

constexpr base::Rgba CANDLE_UP{0x16, 0xA3, 0x4A, 255};
constexpr base::Rgba CANDLE_DOWN{0xDC, 0x26, 0x26, 255};
constexpr base::Rgba CANDLE_FLAT{0xC8, 0xCB, 0xD0, 255};

}  // namespace

void draw_candle(render::PixmapView target, const model::Candle& c) {
    // Canvas y grows downward, so open > close means the price rose; a difference under half a
    // pixel counts as flat.
    base::Rgba colour = std::fabs(c.open - c.close) < 0.5f ? CANDLE_FLAT : c.open > c.close ? CANDLE_UP : CANDLE_DOWN;
    // The wick is 12 % of the body, at least 1.5: body 16 gives 1.92.
    float k = std::max(0.12f * c.body, 1.5f);
    render::Path wick;
    wick.move_to(c.x, c.high);
    wick.line_to(c.x, c.low);
    render::Stroke stroke;
    stroke.width = k;
    stroke.cap = render::LineCap::Butt;
    stroke.join = render::LineJoin::Miter;
    render::stroke_path(target, wick, stroke, colour);

    float top = std::min(c.open, c.close), bottom = std::max(c.open, c.close);
    // A doji still shows a body: a band as thick as the wick.
    if (bottom - top < k) {
        // The band is centred on the open/close line, k thick.
        bottom = top + k / 2;
        top -= k / 2;
    }
    render::Path body;
    body.add_rect({c.x - c.body / 2, top, c.body, bottom - top});
    render::fill_path(target, body, colour);
}

std::vector<uint32_t> candle_numbers(std::span<const model::Annotation> list) {
    // Indices of the candles only, sorted by series then x; the stable sort keeps list order for
    // equal x.
    std::vector<size_t> order;
    for (size_t i = 0; i < list.size(); ++i)
        if (std::holds_alternative<model::Candle>(list[i].kind)) order.push_back(i);
    auto candle = [&](size_t i) -> const model::Candle& { return std::get<model::Candle>(list[i].kind); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (candle(a).series != candle(b).series) return candle(a).series < candle(b).series;
        return candle(a).x < candle(b).x;
    });
    std::vector<uint32_t> numbers(list.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        bool same_block = k > 0 && candle(order[k - 1]).series == candle(order[k]).series;
        // The first candle of each series gets 1, each next one its predecessor's number plus 1.
        numbers[order[k]] = same_block ? numbers[order[k - 1]] + 1 : 1;
    }
    return numbers;
}

void draw_candle_numbers(render::PixmapView target, std::span<const model::Annotation> list, float s,
                         const render::TextRenderer& text) {
    std::vector<uint32_t> numbers = candle_numbers(list);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto* c = std::get_if<model::Candle>(&list[i].kind);
        if (!c) continue;
        std::string label = std::to_string(numbers[i]);
        // The font size is 0.6 of the body held within 10 × s and 15 × s: a body of 16 at s = 1
        // gives 10.
        float f = std::min(std::max(0.6f * c->body, 10 * s), 15 * s);
        float x = c->x - text.measure_line(label, f) / 2;
        // The baseline sits 4 × s plus one font size below the low, so the label clears the wick.
        float baseline = c->low + 4 * s + f;
        // The dark copy drawn first, offset by f / 16 (at least 1), shades the light label drawn
        // over it.
        float d = std::max(f / 16, 1.0f);
        text.draw_line(target, label, x + d, baseline + d, f, base::Rgba{0, 0, 0, 150});
        text.draw_line(target, label, x, baseline, f, base::Rgba{0xE6, 0xE8, 0xEC, 255});
    }
}

void draw_candle_preview(render::PixmapView target, const CandlePlan& plan, bool gap_armed, float s) {
    const model::Candle& c = plan.candle;
    render::Stroke dash;
    dash.width = std::max(1.5f * s, 1.0f);
    dash.cap = render::LineCap::Butt;
    dash.dashes = {3 * s, 2.5f * s};
    render::Path open;
    open.move_to(c.x - c.body / 2, c.open);
    open.line_to(c.x + c.body / 2, c.open);
    const base::Rgba yellow{0xFF, 0xD6, 0x0A, 255};
    render::stroke_path(target, open, dash, gap_armed ? yellow : base::Rgba{255, 255, 255, 179});
    // reference_close exists only when continuing a block, so a new block shows no jump line.
    if (gap_armed && plan.reference_close) {
        render::Path jump;
        jump.move_to(c.x, *plan.reference_close);
        jump.line_to(c.x, c.open);
        render::stroke_path(target, jump, dash, yellow.with_alpha(153));
    }
}

// ---- the tool in the App ----

namespace {

void commit_candle(App& app, const gesture::Candle& g) {
    model::add(app.document, g.candle, app.settings.ink, model::preset_width(app.settings.width_index, app.scale));
    // The next candle goes on with this block; the gap is one-shot and is cleared.
    app.tools.candle_block = {BlockMode::Continue, g.candle.series};
    app.settings.gap_armed = false;
    app.dirty.toolbar = true;
    app.dirty.panel = true;
    damage_live_layers(app);
}

void candle_press(App& app, const platform::Event& e) {
    base::Point p = e.client;
    if (e.ctrl) {
        // A Ctrl+press only picks the block to continue and starts no gesture; a miss does
        // nothing.
        if (auto series = candle_block_at(app.document, p, 6 * app.scale)) {
            app.tools.candle_block = {BlockMode::Continue, *series};
            show_status(app, "Continuando este bloco de candles", ToolbarButton::Trade);
            app.dirty.panel = true;
            damage_live_layers(app);
        }
        return;
    }
    CandlePlan plan = make_candle(app.document, app.tools.candle_block, p, e.shift, app.settings.gap_armed,
                                  candle_body(app.settings.candle_width_index, app.scale));
    // The press y is kept so that candle_drag measures the travel from it.
    app.tools.gesture = gesture::Candle{plan.candle, p.y};
    damage_live_layers(app);
}

}  // namespace

bool candle_tool_active(const App& app) {
    return app.settings.tool == ToolMode::Trade && app.settings.trade_tool == model::TradeTool::Candle;
}

void candle_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    switch (e.phase) {
        case platform::PointerPhase::Press: candle_press(app, e); return;
        case platform::PointerPhase::Move:
            if (auto* c = std::get_if<gesture::Candle>(&t.gesture)) {
                candle_drag(*c, e.client.y);
                damage_live_layers(app);
            } else if (!drag_edit(app, e.client, e.shift) && std::holds_alternative<gesture::Idle>(t.gesture)) {
                // The preview of the next candle follows the pointer.
                damage_live_layers(app);
            }
            return;
        case platform::PointerPhase::Release:
            // A release that ends no candle goes to release_edit.
            if (!release_candle(app)) release_edit(app);
            return;
    }
}

bool release_candle(App& app) {
    auto* g = std::get_if<gesture::Candle>(&app.tools.gesture);
    if (!g) return false;
    // Copied before the gesture is reset, since resetting the variant ends the life of the candle
    // g points into.
    const gesture::Candle done = *g;
    app.tools.gesture = gesture::Idle{};
    commit_candle(app, done);
    // The preview goes; the painter finds the appended candle.
    damage_live_layers(app);
    app.dirty.toolbar = true;
    return true;
}

void choose_candle_tool(App& app) {
    app.settings.trade_tool = model::TradeTool::Candle;
    select_tool(app, ToolMode::Trade);
    app.dirty.panel = true;
}

void choose_block_mode(App& app, bool new_block) {
    auto& block = app.tools.candle_block;
    if (new_block) block = {BlockMode::New, 0};
    else if (block.mode == BlockMode::New) block = {BlockMode::Last, 0};
    choose_candle_tool(app);
}

bool next_candle_starts_block(const App& app) { return app.tools.candle_block.mode == BlockMode::New; }

void continue_this_block(App& app, uint32_t series) {
    // The block's width is adopted before the tool is chosen, and Continue is set last.
    if (auto preset = block_width_preset(app.document, series, app.scale)) app.settings.candle_width_index = *preset;
    choose_candle_tool(app);
    app.tools.candle_block = {BlockMode::Continue, series};
}

void delete_block(App& app, uint32_t series) {
    finish_gesture_and_text(app);
    std::vector<uint64_t> ids = block_ids(app.document, series);
    // The toolbar is marked only when some candle was actually removed.
    if (model::remove_ids(app.document, ids)) app.dirty.toolbar = true;
    drop_selected_block(app);
    close_panels(app);
    app.dirty.canvas = true;
}

void set_block_width(App& app, uint32_t series, uint64_t width_index) {
    finish_gesture_and_text(app);
    const float body = candle_body(width_index, app.scale);
    // The block's candles from left to right (drawing order on a tie).
    std::vector<const model::Annotation*> block;
    for (const model::Annotation& a : app.document.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind); c && c->series == series) block.push_back(&a);
    std::stable_sort(block.begin(), block.end(), [](const model::Annotation* a, const model::Annotation* b) {
        return std::get<model::Candle>(a->kind).x < std::get<model::Candle>(b->kind).x;
    });
    // Wider or narrower bodies are spaced again as new candles of the block are: the first
    // stays where it is, each next one a body and 35 % of it further on.
    std::vector<std::pair<uint64_t, model::Candle>> after;
    std::vector<model::Annotation> before;
    float x = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        model::Candle c = std::get<model::Candle>(block[i]->kind);
        // Each candle after the first sits 1.35 bodies past the previous one: body 12 with the
        // first at 50 gives 66.2, then 82.4.
        x = i == 0 ? c.x : x + body * 1.35f;
        // Candles already at the new width and place are left out of the change.
        if (c.body == body && c.x == x) continue;
        before.push_back(*block[i]);
        c.body = body;
        c.x = x;
        after.emplace_back(block[i]->id, c);
    }
    // Nothing changed, so no undo step is recorded.
    if (before.empty()) return;
    // The revision before the replacements is what damage_edited compares against.
    const uint64_t revision = app.document.revision;
    base::RectF changed;
    for (size_t i = 0; i < before.size(); ++i) {
        const model::Annotation& a = before[i];
        model::replace_kind(app.document, a.id, after[i].second);
        // Both the old and the new painted bounds go into the damaged area, so the old body is
        // cleared as well.
        changed = base::union_rect(changed, painted_bounds(app, a));
        if (const model::Annotation* now = model::find(app.document, a.id))
            changed = base::union_rect(changed, painted_bounds(app, *now));
    }
    // One step for the whole block, as a block resize leaves.
    model::record_change_many(app.document, before);
    // The bodies changed in place: their old and new boxes are painted again, and the
    // selection box around the block follows its new width.
    damage_edited(app, changed, revision);
    damage_live_layers(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

}  // namespace app
