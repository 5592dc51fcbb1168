#include "app/tools/candle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"

namespace app {

float candle_body(uint64_t width_index, float s) { return CANDLE_WIDTHS[std::min<uint64_t>(width_index, 7)] * s; }

uint64_t nearest_candle_width(float body, float s) {
    float want = s > 0 ? body / s : body;
    uint64_t best = 0;
    for (uint64_t i = 1; i < 8; ++i)
        if (std::fabs(CANDLE_WIDTHS[i] - want) < std::fabs(CANDLE_WIDTHS[best] - want)) best = i;
    return best;
}

namespace {

const model::Candle* last_candle(const model::AnnotationDocument& doc, std::optional<uint32_t> series) {
    for (size_t i = doc.annotations.size(); i-- > 0;) {
        const auto* c = std::get_if<model::Candle>(&doc.annotations[i].kind);
        if (c && (!series || c->series == *series)) return c;
    }
    return nullptr;
}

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
    if (!shift && state.mode != BlockMode::New) {
        if (state.mode == BlockMode::Continue) ref = last_candle(doc, state.series);
        // A block that has lost all its candles continues after the last candle drawn.
        if (!ref) ref = last_candle(doc, std::nullopt);
    }
    CandlePlan plan;
    model::Candle& c = plan.candle;
    c.body = body;
    if (ref) {
        c.x = ref->x + (body + ref->body) / 2 + 0.35f * std::max(ref->body, body);
        float open = gap_armed ? p.y : ref->close;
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
    return {c.x - c.body / 2, c.high, c.body, std::max(c.low - c.high, 1.0f)};
}

std::optional<uint32_t> candle_block_at(const model::AnnotationDocument& doc, base::Point p, float tolerance) {
    for (size_t i = doc.annotations.size(); i-- > 0;) {
        const auto* c = std::get_if<model::Candle>(&doc.annotations[i].kind);
        if (!c) continue;
        base::RectF r = candle_rect(*c);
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

void candle_drag(gesture::Candle& g, float pointer_y) {
    model::Candle& c = g.candle;
    c.close = c.open + (pointer_y - g.press_y);
    c.high = std::min(c.high, c.close);
    c.low = std::max(c.low, c.close);
}

namespace {

constexpr base::Rgba CANDLE_UP{0x16, 0xA3, 0x4A, 255};
constexpr base::Rgba CANDLE_DOWN{0xDC, 0x26, 0x26, 255};
constexpr base::Rgba CANDLE_FLAT{0xC8, 0xCB, 0xD0, 255};

}  // namespace

void draw_candle(render::PixmapView target, const model::Candle& c) {
    base::Rgba colour = std::fabs(c.open - c.close) < 0.5f ? CANDLE_FLAT : c.open > c.close ? CANDLE_UP : CANDLE_DOWN;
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
        bottom = top + k / 2;
        top -= k / 2;
    }
    render::Path body;
    body.add_rect({c.x - c.body / 2, top, c.body, bottom - top});
    render::fill_path(target, body, colour);
}

std::vector<uint32_t> candle_numbers(std::span<const model::Annotation> list) {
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
        float f = std::min(std::max(0.6f * c->body, 10 * s), 15 * s);
        float x = c->x - text.measure_line(label, f) / 2;
        float baseline = c->low + 4 * s + f;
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
    if (gap_armed && plan.reference_close) {
        render::Path jump;
        jump.move_to(c.x, *plan.reference_close);
        jump.line_to(c.x, c.open);
        render::stroke_path(target, jump, dash, yellow.with_alpha(153));
    }
}

}  // namespace app
