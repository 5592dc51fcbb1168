#include "app/paint.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace app {

bool operator==(const StaticLayerKey& a, const StaticLayerKey& b) {
    // A hidden board's colour does not show, so changing it must not cost a render.
    bool board_same = a.board_on == b.board_on && (!a.board_on || a.board_colour == b.board_colour);
    return a.width == b.width && a.height == b.height && a.revision == b.revision &&
           a.tool_active == b.tool_active && a.scale == b.scale && board_same && a.numbering == b.numbering &&
           a.chart == b.chart;
}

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
    (void)s;
    (void)text;
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                draw_stroke(target, k.points, k.pen, a.color, a.width);
            } else if constexpr (std::is_same_v<K, model::Shape>) {
                // Drawn by the shape tool's painter once it exists.
            } else if constexpr (std::is_same_v<K, model::Text>) {
                // Drawn by the text tool's painter once it exists.
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                // Drawn by the stamp painter once it exists.
            } else if constexpr (std::is_same_v<K, model::Trade>) {
                // Drawn by the trade tools' painter (with labels at scale s) once it exists.
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                // Drawn by the candle tool's painter once it exists.
            } else {
                static_assert(sizeof(K) == 0, "every annotation kind needs a painter");
            }
        },
        a.kind);
}

namespace {

// The value every pixel of the static layer starts from: opaque board, or an alpha of 1 so
// that a transparent-looking canvas still takes the clicks while a tool is active.
uint32_t background_pixel(const CanvasPaintInputs& in) {
    if (in.board_on) return render::premultiply(in.board_colour.with_alpha(255));
    if (in.tool != model::ToolMode::Mouse) return render::make_pixel(0, 0, 0, 1);
    return 0;
}

void render_static_layer(render::PixmapView layer, const CanvasPaintInputs& in) {
    layer.fill(background_pixel(in));
    if (in.chart_hash && in.draw_chart) in.draw_chart(layer);
    for (const model::Annotation& a : in.doc.annotations) draw_annotation(layer, a, in.scale, in.text);
    // Candle numbers join here, drawn by the candle tool's painter, when numbering is on.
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
            } else if constexpr (std::is_same_v<G, gesture::Shape> || std::is_same_v<G, gesture::Trade> ||
                                 std::is_same_v<G, gesture::Stamp> || std::is_same_v<G, gesture::Candle>) {
                // Previewed by their tools' painters once they exist.
            } else if constexpr (std::is_same_v<G, gesture::Idle>) {
                // The candle and stamp tools preview what a click would place, once they exist.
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

}  // namespace

void paint_canvas(CanvasCache& cache, const CanvasPaintInputs& in, render::PixmapView frame) {
    if (frame.empty()) return;
    StaticLayerKey key = static_layer_key(in, frame.width, frame.height);
    if (cache.layer.width() != frame.width || cache.layer.height() != frame.height) {
        cache.layer.resize(frame.width, frame.height);
        cache.key = StaticLayerKey{};
    }
    if (!(cache.key == key)) {
        render_static_layer(cache.layer.view(), in);
        cache.key = key;
        ++cache.renders;
    }
    frame.copy_from(cache.layer.view());

    draw_gesture_preview(frame, in);
    // Selection boxes (Select tool), trade end handles, the paste preview, the magnet
    // indicator and the open text editor are drawn here by their tools once they exist.
    draw_vanishing(frame, in);
    // The laser trail and dot come last, drawn by the laser tool once it exists.
}

render::Pixmap render_template(float width, float height, std::span<const model::Annotation> items, float s,
                               const render::TextRenderer* text) {
    auto side = [](float v) {
        if (!(v >= 1)) return 1;  // also catches NaN
        return int32_t(std::ceil(std::min(v, 4096.0f)));
    };
    render::Pixmap out(side(width), side(height));
    for (const model::Annotation& a : items) draw_annotation(out.view(), a, s, text);
    return out;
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
