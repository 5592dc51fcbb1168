/*
 * Computes the rectangle that painting each kind of annotation or tool overlay can touch. Each
 * rectangle starts from the geometry that is drawn and grows by half the line width plus the AA
 * margin. For trade instruments it also makes room for labels, measured with the text renderer or,
 * without one, estimated from the character count. annotation_paint_bounds dispatches on the
 * annotation kind to the per-kind functions. Its static_assert makes a new kind fail to compile
 * until it has a case.
 */
#include "app/tools/paint_bounds.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/tools/freehand.h"
#include "app/tools/shapes.h"
#include "app/tools/trade.h"
#include "render/text/text_renderer.h"

namespace app {

namespace {

// A pixel of anti-aliasing past every edge, and one more for rounding.
constexpr float AA = 2;

// The rectangle spanned by the corners, grown by d.
base::RectF around(base::Point a, base::Point b, float d) { return base::inflate(base::rect_from_corners(a, b), d); }

// The widest label an instrument shows, at its 12 × s font.
float widest_label(std::initializer_list<std::string_view> labels, float s, const render::TextRenderer* text) {
    float widest = 0;
    for (std::string_view l : labels)
        widest = std::max(widest, text ? text->measure_line(l, 12 * s) : 0.75f * 12 * s * float(l.size()));
    return widest;
}

// Labels sit above their line: the baseline 4 × s over it, the glyphs up to their font size
// above that; the shadow falls below and to the right.
float label_rise(float s) { return 4 * s + 1.2f * 12 * s; }

}  // namespace

base::RectF trade_paint_bounds(model::TradeTool tool, base::Point start, base::Point end, float w, float s,
                               float width, float height, const render::TextRenderer* text) {
    using model::TradeTool;
    switch (tool) {
        // The line spans the whole target width plus one line width past each side, centred on
        // end.y; start plays no part.
        case TradeTool::HorizontalLine: return {-w - AA, end.y - w / 2 - AA, width + 2 * w + 2 * AA, w + 2 * AA};
        case TradeTool::VerticalLine: return {end.x - w / 2 - AA, -w - AA, w + 2 * AA, height + 2 * w + 2 * AA};
        case TradeTool::Ray: {
            // The start disc has radius 2 × s + 1.3 × w, so the start gets its own square beside
            // the line out to where ray_end places the far end.
            const float disc = 2 * s + 1.3f * w;
            return base::union_rect(around(start, ray_end(start, end, width, height), w / 2 + AA),
                                    around(start, start, disc + AA));
        }
        case TradeTool::Fibonacci:
        case TradeTool::FibHalf: {
            // The line is at least 2.6 × s thick, or 1.1 × w for wider strokes.
            const float line = std::max(2.6f * s, 1.1f * w);
            const float left = std::min(start.x, end.x) - line / 2 - AA;
            // The top takes whichever is larger, the label rise or half the line: at s 1 the rise
            // is 4 + 14.4 = 18.4.
            const float top = std::min(start.y, end.y) - std::max(label_rise(s), line / 2) - AA;
            const float bottom = std::max(start.y, end.y) + line / 2 + AA;
            // The right edge is at least the target width, and goes further when the widest label
            // would pass it.
            const float right = std::max(width, left + 4 * s + widest_label({"100,0%"}, s, text)) + line + AA;
            return {left, top, right - left, bottom - top};
        }
        case TradeTool::RiskReward: {
            const float line = std::max(1.5f * s, 0.6f * w);
            const float risk = end.y - start.y;
            // risk is the distance from entry to stop, and the levels are the stop, the entry and
            // targets one, two and three risks beyond the entry: start.y 100 with end.y 110 gives
            // 110, 100, 90, 80 and 70.
            const float ys[] = {end.y, start.y, start.y - risk, start.y - 2 * risk, start.y - 3 * risk};
            const float left = std::min(start.x, end.x);
            // The box is at least 140 wide, a width not multiplied by s.
            const float box_right = std::max(std::max(start.x, end.x), left + 140);
            const float label_right = left + 5 * s + widest_label({"ENTRADA", "STOP"}, s, text) + 2 * s;
            const float top = *std::min_element(std::begin(ys), std::end(ys)) - std::max(label_rise(s), line / 2);
            const float bottom = *std::max_element(std::begin(ys), std::end(ys)) + line / 2 + 2 * s;
            const float right = std::max(box_right + line / 2, label_right);
            return {left - line / 2 - AA, top - AA, right - left + line / 2 + 2 * AA, bottom - top + 2 * AA};
        }
        // The candle instrument gives an empty rectangle; candles themselves are bounded by
        // candle_paint_bounds.
        case TradeTool::Candle: return {};
    }
    return {};
}

base::RectF candle_paint_bounds(const model::Candle& c) {
    // k is 0.12 of the body but never below 1.5: a body of 20 gives k = 2.4 and a half-width of
    // 10, and a body narrower than k is still k wide.
    const float k = std::max(0.12f * c.body, 1.5f);
    const float half = std::max(c.body, k) / 2;
    const float top = std::min({c.high, c.low, c.open, c.close}) - k;
    const float bottom = std::max({c.high, c.low, c.open, c.close}) + k;
    return {c.x - half - AA, top - AA, 2 * half + 2 * AA, bottom - top + 2 * AA};
}

base::RectF candle_preview_bounds(const CandlePlan& plan, bool gap_armed, float s) {
    const model::Candle& c = plan.candle;
    // d is half a line of max(1.5 × s, 1) plus AA: at s 1 it is 0.75 + 2 = 2.75.
    const float d = std::max(1.5f * s, 1.0f) / 2 + AA;
    // The preview is a horizontal line at the open, across the body.
    base::RectF r = around({c.x - c.body / 2, c.open}, {c.x + c.body / 2, c.open}, d);
    // With the gap armed and a reference close known, the vertical segment from that close to the
    // open is added.
    if (gap_armed && plan.reference_close) r = base::union_rect(r, around({c.x, *plan.reference_close}, {c.x, c.open}, d));
    return r;
}

base::RectF text_paint_bounds(base::Point origin, std::string_view text, float px, float width) {
    // Lines are counted as newlines plus one, so an empty string still takes one line of 1.3 × px.
    const float lines = float(std::count(text.begin(), text.end(), '\n') + 1);
    // Accents and descenders reach a little past the line box, the shadow px / 16 further.
    const base::RectF box{origin.x, origin.y, std::max(width, 0.0f), 1.3f * px * lines};
    return base::inflate(box, 0.3f * px + AA);
}

base::RectF stamp_box_bounds(base::Point center, base::Point half, float size) {
    // Round caps of the ticks and strokes reach a little past the box.
    return base::inflate({center.x - half.x, center.y - half.y, 2 * half.x, 2 * half.y}, 0.1f * size + AA);
}

base::RectF annotation_paint_bounds(const model::Annotation& a, float s, float width, float height,
                                    const render::TextRenderer* text) {
    return std::visit(
        [&](const auto& k) -> base::RectF {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                if (k.points.empty()) return {};
                // The point bounds grow by half the stroke width, so the stroke is covered on each
                // side of them.
                return base::inflate(stroke_bounds(k.points), a.width / 2 + AA);
            } else if constexpr (std::is_same_v<K, model::Shape>) {
                // shape_paint_bounds already takes the width into account, so only AA is added
                // here.
                return base::inflate(shape_paint_bounds(k.shape, k.start, k.end, a.width), AA);
            } else if constexpr (std::is_same_v<K, model::Text>) {
                return text_paint_bounds(k.origin, k.text, k.px, k.width);
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                return stamp_box_bounds(k.center, k.half, k.size);
            } else if constexpr (std::is_same_v<K, model::Trade>) {
                return trade_paint_bounds(k.tool, k.start, k.end, a.width, s, width, height, text);
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                return candle_paint_bounds(k);
            } else {
                static_assert(sizeof(K) == 0, "every annotation kind needs its bounds");
            }
        },
        a.kind);
}

base::RectF selection_box_bounds(const base::RectF& box, float s) {
    // The handles' discs (5.5 × s) with their rings (2 × s wide) straddle the edges.
    return base::inflate(box, 6.5f * s + AA);
}

// The same 6.5 × s reach as selection_box_bounds, around the centre of a single handle.
base::RectF handle_bounds(base::Point c, float s) { return around(c, c, 6.5f * s + AA); }

// 8 × s covers the 7 × s ring plus half of its 2 × s stroke.
base::RectF magnet_indicator_bounds(base::Point at, float s) { return around(at, at, 8 * s + AA); }

}  // namespace app
