#include "app/paint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "app/tools/magnet.h"
#include "app/tools/paint_bounds.h"
#include "app/tools/shapes.h"
#include "app/tools/select.h"
#include "app/tools/trade.h"
#include "base/hash.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"
#include "ui/stamp_paint.h"

namespace app {

bool operator==(const StaticLayerKey& a, const StaticLayerKey& b) {
    // A hidden board's colour does not show, so changing it must not cost a render.
    bool board_same = a.board_on == b.board_on && (!a.board_on || a.board_colour == b.board_colour);
    return a.width == b.width && a.height == b.height && a.revision == b.revision &&
           a.tool_active == b.tool_active && a.scale == b.scale && board_same && a.numbering == b.numbering &&
           a.chart == b.chart;
}

LiveLayersKey live_layers_key(const CanvasPaintInputs& in) { return {in.ink, in.width_index, in.tool, in.scale}; }

StaticLayerKey static_layer_key(const CanvasPaintInputs& in, int32_t width, int32_t height) {
    StaticLayerKey key;
    key.width = width;
    key.height = height;
    key.revision = in.doc.revision;
    key.tool_active = in.tool != model::ToolMode::Mouse;
    key.scale = in.scale;
    key.board_on = in.board_on;
    key.board_colour = in.board_on ? in.board_colour : base::Rgba{0, 0, 0, 0};
    key.numbering = in.numbering;
    key.chart = in.chart_hash ? ChartKey{ChartKeyState::Drawn, *in.chart_hash} : ChartKey{ChartKeyState::None, 0};
    return key;
}

void draw_annotation(render::PixmapView target, const model::Annotation& a, float s,
                     const render::TextRenderer* text) {
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                draw_stroke(target, k.points, k.pen, a.color, a.width);
            } else if constexpr (std::is_same_v<K, model::Shape>) {
                draw_shape(target, k.shape, k.start, k.end, a.color, a.width);
            } else if constexpr (std::is_same_v<K, model::Text>) {
                if (text) text->draw_text(target, k.origin, k.text, k.px, a.color);
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                ui::draw_stamp(target, k.stamp, k.center, k.size, k.number, a.color, text);
            } else if constexpr (std::is_same_v<K, model::Trade>) {
                draw_trade(target, k.tool, k.start, k.end, a.color, a.width, s, text);
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                draw_candle(target, k);
            } else {
                static_assert(sizeof(K) == 0, "every annotation kind needs a painter");
            }
        },
        a.kind);
}

namespace {

// The whole pixels a rectangle touches, within a frame of width × height.
base::RectI pixel_rect(base::RectF r, int32_t width, int32_t height) {
    if (r.empty() || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
        return r.empty() ? base::RectI{} : base::RectI{0, 0, width, height};
    const double l = std::clamp(std::floor(double(r.x)), 0.0, double(width));
    const double t = std::clamp(std::floor(double(r.y)), 0.0, double(height));
    const double rt = std::clamp(std::ceil(double(r.x) + double(r.width)), 0.0, double(width));
    const double b = std::clamp(std::ceil(double(r.y) + double(r.height)), 0.0, double(height));
    if (rt <= l || b <= t) return {};
    return {int32_t(l), int32_t(t), int32_t(rt - l), int32_t(b - t)};
}

// The value every pixel of the static layer starts from: opaque board, or an alpha of 1 so
// that a transparent-looking canvas still takes the clicks while a tool is active.
uint32_t background_pixel(const CanvasPaintInputs& in) {
    if (in.board_on) return render::premultiply(in.board_colour.with_alpha(255));
    if (in.tool != model::ToolMode::Mouse) return render::make_pixel(0, 0, 0, 1);
    return 0;
}

// A 64-bit fingerprint of a point list, four words in flight at a time so that checking a
// few thousand strokes stays well under a millisecond.
uint64_t hash_points(uint64_t seed, std::span<const base::Point> points) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    auto bytes = std::as_bytes(points);
    uint64_t lane[4] = {seed ^ K, seed + K, seed ^ (K >> 1), seed - K};
    size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        for (int l = 0; l < 4; ++l) {
            uint64_t w;
            std::memcpy(&w, bytes.data() + i + 8 * size_t(l), 8);
            lane[l] = std::rotl(lane[l] ^ w, 29) * K;
        }
    }
    uint64_t h = base::hash_bytes(bytes.subspan(i), seed);
    for (uint64_t v : lane) h = base::hash_combine(h, v);
    return base::hash_combine(h, points.size());
}

uint64_t hash_float(uint64_t h, float v) { return base::hash_combine(h, std::bit_cast<uint32_t>(v)); }

uint64_t hash_point(uint64_t h, base::Point p) { return hash_float(hash_float(h, p.x), p.y); }

// Everything of an annotation that shows in its paint.
uint64_t hash_annotation(uint64_t h, const model::Annotation& a) {
    h = base::hash_combine(h, a.id);
    h = base::hash_combine(h, a.color.packed());
    h = hash_float(h, a.width);
    h = base::hash_combine(h, a.kind.index());
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                h = base::hash_combine(h, uint64_t(k.pen));
                h = hash_points(h, k.points);
            } else if constexpr (std::is_same_v<K, model::Shape>) {
                h = base::hash_combine(h, uint64_t(k.shape.form) << 8 | uint64_t(k.shape.fill));
                h = hash_point(hash_point(h, k.start), k.end);
            } else if constexpr (std::is_same_v<K, model::Text>) {
                h = base::hash_string(k.text, hash_point(h, k.origin));
                h = hash_float(hash_float(h, k.px), k.width);
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                h = base::hash_combine(h, uint64_t(k.stamp) << 32 | k.number);
                h = hash_point(hash_point(h, k.center), k.half);
                h = hash_float(h, k.size);
            } else if constexpr (std::is_same_v<K, model::Trade>) {
                h = base::hash_combine(h, uint64_t(k.tool));
                h = hash_point(hash_point(h, k.start), k.end);
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                for (float v : {k.x, k.open, k.high, k.low, k.close, k.body}) h = hash_float(h, v);
                h = base::hash_combine(h, k.series);
            } else {
                static_assert(sizeof(K) == 0, "every annotation kind needs hashing");
            }
        },
        a.kind);
    return h;
}

uint64_t hash_annotations(std::span<const model::Annotation> list) {
    uint64_t h = 0;
    for (const model::Annotation& a : list) h = hash_annotation(h, a);
    return h;
}

// Everything a stroke's coverage is made from: its geometry, pen and width, the scale and
// the target's size (which clips it). The colour is applied when compositing.
uint64_t mask_key(const model::Stroke& k, float width, float s, int32_t w, int32_t h) {
    uint64_t key = base::hash_combine(uint64_t(uint32_t(w)) << 32 | uint32_t(h), uint64_t(k.pen));
    key = hash_float(hash_float(key, width), s);
    return hash_points(key, k.points);
}

// draw_annotation, with strokes composited from their kept coverage when it is still theirs.
void draw_annotation_cached(MaskCache& masks, render::PixmapView layer, const model::Annotation& a, float s,
                            const render::TextRenderer* text) {
    const auto* k = std::get_if<model::Stroke>(&a.kind);
    if (!k) {
        draw_annotation(layer, a, s, text);
        return;
    }
    const base::Rgba colour = stroke_color(k->pen, a.color);
    const uint64_t key = mask_key(*k, a.width, s, layer.width, layer.height);
    auto it = masks.entries.find(a.id);
    if (it != masks.entries.end() && it->second.key == key) {
        it->second.seen = true;
        ++masks.hits;
        render::fill_coverage(layer, it->second.mask, colour);
        return;
    }
    ++masks.misses;
    if (it != masks.entries.end()) {
        masks.bytes -= it->second.mask.bytes();
        masks.entries.erase(it);
    }
    // Once the cache is full, recording a coverage that cannot be kept would only cost time.
    thread_local render::CoverageMask fresh;
    if (masks.bytes + sizeof(render::CoverageMask) > masks.max_bytes ||
        !stroke_coverage(fresh, layer.width, layer.height, k->points, k->pen, a.width)) {
        draw_stroke(layer, k->points, k->pen, a.color, a.width);
        return;
    }
    render::fill_coverage(layer, fresh, colour);
    const size_t need = fresh.runs.size() * sizeof(render::CoverageRun) + sizeof(render::CoverageMask);
    if (masks.bytes + need > masks.max_bytes) return;
    MaskCache::Entry& e = masks.entries[a.id];
    e.key = key;
    e.mask.runs.assign(fresh.runs.begin(), fresh.runs.end());
    e.seen = true;
    masks.bytes += e.mask.bytes();
}

// The pixels the chart covers on a layer of width × height; none without a chart.
base::RectI chart_pixels(const CanvasPaintInputs& in, int32_t width, int32_t height) {
    if (!in.chart_hash || !in.draw_chart) return {};
    return pixel_rect(in.chart_area, width, height);
}

// Where an annotation paints: inside the chart's area for a drawing anchored to the chart,
// anywhere on the layer for the others.
render::PixmapView annotation_target(render::PixmapView layer, const CanvasPaintInputs& in,
                                     const model::Annotation& a) {
    if (!in.on_chart || !in.chart_hash || !in.on_chart->contains(a.id)) return layer;
    return layer.clipped(pixel_rect(in.chart_area, layer.width, layer.height));
}

// The chart, kept inside its area.
void draw_chart_into(render::PixmapView layer, const CanvasPaintInputs& in, const base::RectI& area) {
    if (area.empty()) return;
    in.draw_chart(layer.clipped(area));
}

void render_static_layer(CanvasCache& cache, const CanvasPaintInputs& in) {
    render::PixmapView layer = cache.layer.view();
    layer.fill(background_pixel(in));
    cache.chart_bounds = chart_pixels(in, layer.width, layer.height);
    draw_chart_into(layer, in, cache.chart_bounds);
    MaskCache& masks = cache.masks;
    for (auto& [id, e] : masks.entries) e.seen = false;
    uint64_t h = 0;
    for (const model::Annotation& a : in.doc.annotations) {
        draw_annotation_cached(masks, annotation_target(layer, in, a), a, in.scale, in.text);
        h = hash_annotation(h, a);
    }
    // Coverage of annotations this render did not draw (deleted, undone, or changed into
    // another id) would only hold memory.
    std::erase_if(masks.entries, [&](const auto& kv) {
        if (kv.second.seen) return false;
        masks.bytes -= kv.second.mask.bytes();
        return true;
    });
    if (in.numbering && in.text) draw_candle_numbers(layer, in.doc.annotations, in.scale, *in.text);
    cache.drawn = in.doc.annotations.size();
    cache.drawn_hash = h;
    ++cache.renders;
}

// Committing a stroke only appends to the list; painting the newcomers over the layer gives
// the very pixels a full render would, at a fraction of the cost with many drawings. Any
// other change (the key apart from the revision, or anything in the annotations already
// drawn) needs the full render. Candle numbers are painted above every annotation, so
// while they are on nothing can be painted over them.
bool append_to_static_layer(CanvasCache& cache, const StaticLayerKey& key, const CanvasPaintInputs& in) {
    StaticLayerKey same_revision = cache.key;
    same_revision.revision = key.revision;
    const auto& list = in.doc.annotations;
    if (!(same_revision == key) || key.numbering || cache.drawn > list.size()) return false;
    std::span<const model::Annotation> drawn(list.data(), cache.drawn);
    if (hash_annotations(drawn) != cache.drawn_hash) return false;
    uint64_t h = cache.drawn_hash;
    for (size_t i = cache.drawn; i < list.size(); ++i) {
        draw_annotation_cached(cache.masks, annotation_target(cache.layer.view(), in, list[i]), list[i], in.scale,
                               in.text);
        h = hash_annotation(h, list[i]);
    }
    cache.drawn = list.size();
    cache.drawn_hash = h;
    ++cache.appends;
    return true;
}

void draw_region(render::PixmapView frame, const gesture::Region& r, float s) {
    base::RectF box = base::rect_from_corners(r.press, r.current);
    box.width = std::max(box.width, 1.0f);
    box.height = std::max(box.height, 1.0f);
    render::Path path;
    path.add_rect(box);
    render::fill_path(frame, path, base::Rgba{255, 255, 255, 26});
    render::Stroke outline;
    outline.width = std::max(1.5f * s, 1.0f);
    outline.cap = render::LineCap::Butt;
    outline.dashes = {6 * s, 4 * s};
    render::stroke_path(frame, path, outline, base::Rgba{255, 255, 255, 230});
}

void draw_gesture_preview(render::PixmapView frame, const CanvasPaintInputs& in) {
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::Stroke>) {
                // Vanishing ink shows as a plain pen until it is released.
                model::PenKind pen = g.pen == model::PenKind::Vanishing ? model::PenKind::Pen : g.pen;
                draw_stroke(frame, g.points, pen, in.ink, pen_width(g.pen, in.width_index, in.scale));
            } else if constexpr (std::is_same_v<G, gesture::Region>) {
                draw_region(frame, g, in.scale);
            } else if constexpr (std::is_same_v<G, gesture::Shape>) {
                draw_shape(frame, g.shape, g.start, g.end, in.ink, model::preset_width(in.width_index, in.scale));
            } else if constexpr (std::is_same_v<G, gesture::Stamp>) {
                // The held stamp shows whole, as it will be placed.
                ui::draw_stamp(frame, in.stamp.kind, g.position, in.stamp.size, in.next_number, in.stamp.colour,
                               in.text);
            } else if constexpr (std::is_same_v<G, gesture::Trade>) {
                draw_trade(frame, g.tool, g.start, g.end, in.ink, model::preset_width(in.width_index, in.scale),
                           in.scale, in.text);
            } else if constexpr (std::is_same_v<G, gesture::Candle>) {
                draw_candle(frame, g.candle);
            } else if constexpr (std::is_same_v<G, gesture::Idle>) {
                if (in.tool == model::ToolMode::Stamps && in.pointer)
                    draw_stamp_preview(frame, in.stamp, in.next_number, *in.pointer, in.text);
                if (in.candle_preview) draw_candle_preview(frame, *in.candle_preview, in.gap_armed, in.scale);
            } else {
                // Move, Resize, BlockResize, HandleDrag change the annotations themselves and
                // show through the static layer; Erase shows nothing.
            }
        },
        in.gesture);
}

void draw_vanishing(render::PixmapView frame, const CanvasPaintInputs& in) {
    for (const VanishingStroke& v : in.freehand.vanishing) {
        uint8_t alpha = vanishing_alpha(v.color.a, in.now - v.created);
        if (alpha == 0) continue;
        draw_stroke(frame, v.points, model::PenKind::Pen, v.color.with_alpha(alpha), v.width);
    }
}

// The template being placed, at half opacity, centred on the pointer.
void draw_paste_preview(PastePreviewCache& cache, render::PixmapView frame, const model::Template& t, base::Point p,
                        const CanvasPaintInputs& in) {
    if (cache.id != t.id) {
        cache.pixmap = render_template(t, in.scale, in.text);
        cache.id = t.id;
    }
    const base::RectI at = paste_preview_rect(t.width, t.height, p);
    render::draw_pixmap(frame, cache.pixmap.view(), at.x, at.y, 0.5f);
}

bool intersects(const base::RectI& a, const base::RectI& b) {
    return !a.empty() && !b.empty() && a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Where the static layer must be drawn again when the chart changed and nothing else did
// but drawings changed in place inside the reported damage: the chart's old and new
// areas, with that damage when the document changed. None when the layer needs more.
std::optional<base::RectI> chart_only_change(const CanvasCache& cache, const StaticLayerKey& key,
                                             const CanvasPaintInputs& in, const CanvasDamage* damage) {
    if (cache.key.chart.state == ChartKeyState::NeverRendered || cache.key.chart == key.chart) return std::nullopt;
    StaticLayerKey same = cache.key;
    same.chart = key.chart;
    same.revision = key.revision;
    if (!(same == key)) return std::nullopt;
    base::RectI rect = union_rect(cache.chart_bounds, chart_pixels(in, key.width, key.height));
    if (key.revision != cache.key.revision) {
        // Candle numbers can move with any candle; changes nobody reported can be anywhere.
        if (!damage || key.numbering || damage->edits_revision != key.revision) return std::nullopt;
        rect = union_rect(rect, damage->rect);
    }
    return rect;
}

// Draws the static layer again inside rect only: background, the chart, the drawings that
// reach into it and the candle numbers, clipped, so those pixels get the values a full
// render gives them.
void render_static_region(CanvasCache& cache, const CanvasPaintInputs& in, const base::RectI& rect,
                          bool document_changed) {
    const render::PixmapView layer = cache.layer.view();
    const render::PixmapView part = layer.clipped(rect);
    const base::RectI clip = part.clip_rect();
    part.fill(background_pixel(in));
    cache.chart_bounds = chart_pixels(in, layer.width, layer.height);
    draw_chart_into(part, in, cache.chart_bounds);
    const float W = float(layer.width), H = float(layer.height);
    for (const model::Annotation& a : in.doc.annotations) {
        if (!intersects(pixel_rect(annotation_paint_bounds(a, in.scale, W, H, in.text), layer.width, layer.height),
                        clip))
            continue;
        // A kept coverage still serves; a stroke whose coverage changed is drawn directly
        // (the next full render keeps its new one).
        const auto* k = std::get_if<model::Stroke>(&a.kind);
        auto it = k ? cache.masks.entries.find(a.id) : cache.masks.entries.end();
        const render::PixmapView target = annotation_target(part, in, a);
        if (it != cache.masks.entries.end() &&
            it->second.key == mask_key(*k, a.width, in.scale, layer.width, layer.height)) {
            ++cache.masks.hits;
            render::fill_coverage(target, it->second.mask, stroke_color(k->pen, a.color));
        } else {
            draw_annotation(target, a, in.scale, in.text);
        }
    }
    if (in.numbering && in.text) draw_candle_numbers(part, in.doc.annotations, in.scale, *in.text);
    if (document_changed) {
        cache.drawn = in.doc.annotations.size();
        cache.drawn_hash = hash_annotations(in.doc.annotations);
    }
    ++cache.chart_updates;
}

// How the static layer was brought up to date for a frame.
enum class LayerUpdate { Unchanged, Appended, Rendered, Region };

struct LayerUpdated {
    LayerUpdate how = LayerUpdate::Unchanged;
    base::RectI region;  // what was drawn again, for Region
};

// damage, when given, says where the document changed in place since the last frame.
LayerUpdated update_static_layer(CanvasCache& cache, const CanvasPaintInputs& in, int32_t width, int32_t height,
                                 const CanvasDamage* damage = nullptr) {
    StaticLayerKey key = static_layer_key(in, width, height);
    if (cache.layer.width() != width || cache.layer.height() != height) {
        cache.layer.resize(width, height);
        cache.key = StaticLayerKey{};
    }
    if (cache.key == key) return {};
    LayerUpdated out{LayerUpdate::Appended, {}};
    if (auto region = chart_only_change(cache, key, in, damage)) {
        const bool document_changed = key.revision != cache.key.revision;
        const render::PixmapView clipped = cache.layer.view().clipped(*region);
        out = {LayerUpdate::Region, clipped.clip_rect()};
        render_static_region(cache, in, out.region, document_changed);
    } else if (!append_to_static_layer(cache, key, in)) {
        render_static_layer(cache, in);
        out.how = LayerUpdate::Rendered;
    }
    cache.key = key;
    return out;
}

// The layers that follow the pointer, over a copy of the static layer, inside frame's clip.
void paint_over_layer(CanvasCache& cache, const CanvasPaintInputs& in, render::PixmapView frame) {
    cache.live = live_layers_key(in);
    frame.copy_from(cache.layer.view());
    draw_gesture_preview(frame, in);
    if (in.tool == model::ToolMode::Select) {
        if (in.selected_block_box) draw_selection_box(frame, *in.selected_block_box, in.scale);
        if (in.selected_text_box) draw_selection_box(frame, *in.selected_text_box, in.scale);
    }
    if (in.handles_of) {
        const model::Annotation* a = model::find(in.doc, *in.handles_of);
        if (const auto* t = a ? std::get_if<model::Trade>(&a->kind) : nullptr) draw_trade_handles(frame, *t, in.scale);
    }
    if (in.tool == model::ToolMode::TemplatePaste && in.paste_template && in.pointer &&
        std::holds_alternative<gesture::Idle>(in.gesture))
        draw_paste_preview(cache.paste_preview, frame, *in.paste_template, *in.pointer, in);
    if (in.magnet_point) draw_magnet_indicator(frame, *in.magnet_point, in.scale);
    if (in.editor) draw_text_editor(frame, *in.editor, in.scale, in.text);
    draw_vanishing(frame, in);
    // The laser trail and dot come last.
    if (in.tool == model::ToolMode::Laser)
        draw_laser(frame, in.laser_trail, in.laser_active, in.laser_position, in.now, in.scale);
}

}  // namespace

base::RectF live_items_bounds(const CanvasPaintInputs& in, int32_t width, int32_t height) {
    const float s = in.scale, W = float(width), H = float(height);
    const float w = model::preset_width(in.width_index, s);
    base::RectF r;
    auto add = [&](base::RectF b) { r = base::union_rect(r, b); };
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::Region>) {
                add(base::inflate(base::rect_from_corners(g.press, g.current), 1.5f * s + 3));
            } else if constexpr (std::is_same_v<G, gesture::Shape>) {
                add(base::inflate(shape_paint_bounds(g.shape, g.start, g.end, w), 2));
            } else if constexpr (std::is_same_v<G, gesture::Stamp>) {
                add(stamp_box_bounds(g.position, ui::stamp_half(in.stamp.kind, in.stamp.size, in.text), in.stamp.size));
            } else if constexpr (std::is_same_v<G, gesture::Trade>) {
                add(trade_paint_bounds(g.tool, g.start, g.end, w, s, W, H, in.text));
            } else if constexpr (std::is_same_v<G, gesture::Candle>) {
                add(candle_paint_bounds(g.candle));
            } else if constexpr (std::is_same_v<G, gesture::Idle>) {
                if (in.tool == model::ToolMode::Stamps && in.pointer)
                    add(base::inflate(stamp_paint_bounds(in.stamp, *in.pointer, in.text), 0.1f * in.stamp.size + 2));
                if (in.candle_preview) add(candle_preview_bounds(*in.candle_preview, in.gap_armed, s));
            }
        },
        in.gesture);
    if (in.tool == model::ToolMode::Select) {
        if (in.selected_block_box) add(selection_box_bounds(*in.selected_block_box, s));
        if (in.selected_text_box) add(selection_box_bounds(*in.selected_text_box, s));
    }
    if (in.handles_of) {
        const model::Annotation* a = model::find(in.doc, *in.handles_of);
        if (const auto* t = a ? std::get_if<model::Trade>(&a->kind) : nullptr; t && has_end_handles(t->tool)) {
            add(handle_bounds(t->start, s));
            add(handle_bounds(t->end, s));
        }
    }
    if (in.tool == model::ToolMode::TemplatePaste && in.paste_template && in.pointer &&
        std::holds_alternative<gesture::Idle>(in.gesture)) {
        const base::RectI at = paste_preview_rect(in.paste_template->width, in.paste_template->height, *in.pointer);
        add(base::RectF{float(at.x), float(at.y), float(at.width), float(at.height)});
    }
    if (in.magnet_point) add(magnet_indicator_bounds(*in.magnet_point, s));
    if (in.editor) add(text_editor_bounds(*in.editor, s, in.text));
    return r;
}

void paint_canvas(CanvasCache& cache, const CanvasPaintInputs& in, render::PixmapView frame) {
    if (frame.empty()) return;
    update_static_layer(cache, in, frame.width, frame.height);
    paint_over_layer(cache, in, frame);
    cache.live_bounds = pixel_rect(live_items_bounds(in, frame.width, frame.height), frame.width, frame.height);
}

base::RectI paint_canvas_damage(CanvasCache& cache, const CanvasPaintInputs& in, render::PixmapView frame,
                                const CanvasDamage& damage) {
    if (frame.empty()) return {};
    const int32_t W = frame.width, H = frame.height;
    const base::RectI whole{0, 0, W, H};
    // Live layers painted with another colour, width or tool may differ anywhere.
    const bool restyled = !(cache.live == live_layers_key(in));
    const StaticLayerKey old_key = cache.key;
    const size_t drawn_before = cache.drawn;
    const base::RectI old_live = cache.live_bounds;
    const base::RectI new_live = pixel_rect(live_items_bounds(in, W, H), W, H);
    cache.live_bounds = new_live;
    base::RectI rect = damage.rect;
    bool everything = restyled;
    const LayerUpdated updated = update_static_layer(cache, in, W, H, &damage);
    switch (updated.how) {
        case LayerUpdate::Unchanged: break;
        case LayerUpdate::Region:
            // What the live items show can follow the chart (the magnet's candles) or the
            // drawings that moved with it.
            rect = union_rect(rect, union_rect(updated.region, union_rect(old_live, new_live)));
            break;
        case LayerUpdate::Appended:
            // The newcomers were drawn over the layer: their pixels changed.
            for (size_t i = drawn_before; i < in.doc.annotations.size(); ++i) {
                const base::RectF b = annotation_paint_bounds(in.doc.annotations[i], in.scale, float(W), float(H), in.text);
                rect = union_rect(rect, pixel_rect(b, W, H));
            }
            break;
        case LayerUpdate::Rendered: {
            // A layer drawn anew may differ anywhere, unless only the drawings changed and
            // whoever changed them said where (candle numbers can move with any candle).
            StaticLayerKey same_revision = old_key;
            same_revision.revision = cache.key.revision;
            everything = everything || !(same_revision == cache.key) || in.numbering ||
                         damage.edits_revision != in.doc.revision;
            break;
        }
    }
    if (everything) {
        paint_over_layer(cache, in, frame);
        return whole;
    }
    if (damage.live) rect = union_rect(rect, union_rect(old_live, new_live));
    const render::PixmapView part = frame.clipped(rect);
    const base::RectI painted = part.clip_rect();
    if (painted.empty()) return {};
    paint_over_layer(cache, in, part);
    return painted;
}


int32_t template_pixmap_side(float v) {
    if (!(v >= 1)) return 1;  // also catches NaN
    return int32_t(std::ceil(std::min(v, 4096.0f)));
}

render::Pixmap render_template(float width, float height, std::span<const model::Annotation> items, float s,
                               const render::TextRenderer* text) {
    render::Pixmap out(template_pixmap_side(width), template_pixmap_side(height));
    for (const model::Annotation& a : items) draw_annotation(out.view(), a, s, text);
    return out;
}

render::Pixmap render_template(const model::Template& t, float s, const render::TextRenderer* text) {
    render::Pixmap out(template_pixmap_side(t.width), template_pixmap_side(t.height));
    model::Annotation a;
    for (const model::TemplateItem& item : t.items) {
        a.kind = item.kind;
        a.color = item.color;
        a.width = item.width;
        draw_annotation(out.view(), a, s, text);
    }
    return out;
}

base::RectI paste_preview_rect(float width, float height, base::Point p) {
    const int32_t w = template_pixmap_side(width), h = template_pixmap_side(height);
    auto corner = [](float centre, int32_t side) {
        const double v = std::round(double(centre) - double(side) / 2);
        return int32_t(std::clamp(v, -1e9, 1e9));  // a pointer far off the canvas stays a number
    };
    return {corner(p.x, w), corner(p.y, h), w, h};
}

void draw_handle(render::PixmapView target, base::Point c, float s) {
    render::Path disc;
    disc.add_circle(c, 5.5f * s);
    render::fill_path(target, disc, base::Rgba{255, 255, 255, 255});
    render::Stroke ring;
    ring.width = 2 * s;
    ring.cap = render::LineCap::Butt;
    ring.join = render::LineJoin::Miter;
    render::stroke_path(target, disc, ring, base::Rgba{0x0E, 0x71, 0xEB, 255});
}

}  // namespace app
