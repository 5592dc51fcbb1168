/*
 * Keeps drawings on the Replay chart tied to a price and a moment as the chart scrolls, zooms,
 * rescales or changes timeframe. A ChartMapping captures how plot pixels map to bars and prices;
 * chart_map turns two such captures into an AxisMap that is linear per axis, and apply_map moves
 * an annotation's points and scales its sizes by it. A ChartAnchor holds the ids of adopted
 * drawings and the mapping they were last placed under; reanchor_drawings adopts new drawings,
 * moves them and their undo and redo copies from the old mapping to the current one, then saves
 * the current mapping.
 */
#include "app/replay/anchor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "app/replay/session.h"

namespace app {

ChartMapping mapping_of(const ReplayState& replay, float scale) {
    PlotRect plot = plot_rect(replay.chart_rect, scale);
    // With no bars, the current bar and its minute are both 0.
    size_t bar = replay.bars.empty() ? 0 : replay_current_bar(replay);
    // bars[bar].first indexes the bar's first candle, whose minute dates the bar.
    int64_t minute = replay.bars.empty() ? 0 : replay.candles[replay.bars[bar].first].minute;
    return {.left = plot.left,
            .top = plot.top,
            .slot = slot_width(plot, replay.visible_count),
            .plot_height = std::max(1.0f, plot.height),
            .first_visible = double(replay.first_visible),
            .price_min = replay.price_min,
            .price_max = replay.price_max,
            .timeframe = replay.timeframe,
            .current_bar = double(bar),
            .current_bar_minute = minute};
}

bool AxisMap::is_identity() const {
    // The map counts as unchanged when both scales are within 1e-6 of 1 and both offsets within
    // 5e-4 px.
    return std::fabs(sx - 1) <= 1e-6 && std::fabs(sy - 1) <= 1e-6 && std::fabs(tx) <= 5e-4 && std::fabs(ty) <= 5e-4;
}

base::Point AxisMap::apply(base::Point p) const { return {float(sx * p.x + tx), float(sy * p.y + ty)}; }

namespace {

double new_x(const ChartMapping& from, const ChartMapping& to, double x) {
    // Pixel to fractional bar position, with slot centres at whole numbers; e.g. left 0, slot 10
    // and first_visible 20 turn x = 35 into 3.5 − 0.5 + 20 = 23.
    double pos = (x - from.left) / from.slot - 0.5 + from.first_visible;
    // The to.timeframe > 0 check keeps the division below from dividing by zero.
    if (from.timeframe != to.timeframe && to.timeframe > 0) {
        // The same minute under bars of another length, counted from the current bar.
        double minute = double(from.current_bar_minute) + (pos - from.current_bar) * double(from.timeframe);
        // E.g. from bars of 5 minutes with bar 23 at minute 1000, pos 25 is minute 1010; into
        // 15-minute bars with bar 8 at minute 990, it becomes 8 + 20/15 ≈ 9.33.
        pos = to.current_bar + (minute - double(to.current_bar_minute)) / double(to.timeframe);
    }
    return (pos - to.first_visible + 0.5) * to.slot + to.left;
}

double new_y(const ChartMapping& from, const ChartMapping& to, double y) {
    // The top of the plot is price_max, and prices fall linearly down to price_min at top +
    // plot_height.
    double price = from.price_max - (from.price_max - from.price_min) * (y - from.top) / from.plot_height;
    double span = to.price_max - to.price_min;
    // When the new price range is empty, reversed or NaN, y stays where it is.
    if (!(span > 0)) return y;
    return to.top + (to.price_max - price) / span * to.plot_height;
}

template <typename F>
void for_each_point(model::Annotation& a, F&& f) {
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                for (auto& p : k.points) f(p);
            } else if constexpr (std::is_same_v<K, model::Shape> || std::is_same_v<K, model::Trade>) {
                f(k.start);
                f(k.end);
            } else if constexpr (std::is_same_v<K, model::Text>) {
                f(k.origin);
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                f(k.center);
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                // A candle's x and high act as its anchor point; its other prices are mapped in
                // apply_map.
                base::Point top{k.x, k.high};
                f(top);
                k.x = top.x;
                k.high = top.y;
            } else {
                // A compile-time error forces each new annotation kind to be handled here.
                static_assert(sizeof(K) == 0, "every annotation kind must follow the chart");
            }
        },
        a.kind);
}

}  // namespace

AxisMap chart_map(const ChartMapping& from, const ChartMapping& to) {
    AxisMap m;
    // new_x and new_y are linear in their inputs, so the values at 0 and 1 give each axis's slope
    // and offset.
    double x0 = new_x(from, to, 0), x1 = new_x(from, to, 1);
    double y0 = new_y(from, to, 0), y1 = new_y(from, to, 1);
    m.sx = x1 - x0;
    m.tx = x0;
    m.sy = y1 - y0;
    m.ty = y0;
    return m;
}

void apply_map(model::Annotation& a, const AxisMap& map) {
    for_each_point(a, [&](base::Point& p) { p = map.apply(p); });
    // Sizes scale with the horizontal factor only, so text, stamps and candle bodies grow and
    // shrink with horizontal zoom.
    const float kx = float(map.sx);
    auto y_of = [&](float y) { return float(map.sy * y + map.ty); };
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Text>) {
                k.px *= kx;
                k.width *= kx;
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                k.size *= kx;
                k.half = k.half * kx;
            } else if constexpr (std::is_same_v<K, model::Candle>) {
                // The other candle prices are y values, so they take the full vertical map, slope
                // and offset.
                k.open = y_of(k.open);
                k.low = y_of(k.low);
                k.close = y_of(k.close);
                k.body *= kx;
            }
        },
        a.kind);
}

std::optional<base::RectF> annotation_bounds(const model::Annotation& a) {
    return std::visit(
        [](const auto& k) -> std::optional<base::RectF> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::Stroke>) {
                if (k.points.empty()) return std::nullopt;
                float l = k.points[0].x, t = k.points[0].y, r = l, b = t;
                for (auto p : k.points) {
                    l = std::min(l, p.x);
                    r = std::max(r, p.x);
                    t = std::min(t, p.y);
                    b = std::max(b, p.y);
                }
                return base::RectF{l, t, r - l, b - t};
            } else if constexpr (std::is_same_v<K, model::Shape> || std::is_same_v<K, model::Trade>) {
                return base::rect_from_corners(k.start, k.end);
            } else if constexpr (std::is_same_v<K, model::Text>) {
                // The box height is 1.3 × the text's pixel size.
                return base::RectF{k.origin.x, k.origin.y, k.width, k.px * 1.3f};
            } else if constexpr (std::is_same_v<K, model::Stamp>) {
                return base::RectF{k.center.x - k.half.x, k.center.y - k.half.y, 2 * k.half.x, 2 * k.half.y};
            } else {
                static_assert(std::is_same_v<K, model::Candle>);
                // The box runs from high down to low, because y grows downward.
                return base::RectF{k.x - k.body / 2, k.high, k.body, k.low - k.high};
            }
        },
        a.kind);
}

namespace {

// Calls f on every annotation a record holds.
template <typename F>
void each_in_record(model::EditRecord& record, const F& f) {
    std::visit(
        [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, model::edit::Added>) {
                f(r.annotation);
            } else if constexpr (std::is_same_v<R, model::edit::Removed>) {
                // Each removed item is an index and annotation pair; only the annotation is passed
                // on.
                for (auto& [index, a] : r.items) f(a);
            } else if constexpr (std::is_same_v<R, model::edit::Cleared> ||
                                 std::is_same_v<R, model::edit::AddedMany>) {
                for (auto& a : r.annotations) f(a);
            } else if constexpr (std::is_same_v<R, model::edit::Changed>) {
                f(r.before);
                f(r.after);
            } else if constexpr (std::is_same_v<R, model::edit::ChangedMany>) {
                for (auto& a : r.before) f(a);
                for (auto& a : r.after) f(a);
            } else {
                // A move is a pixel offset: it holds no position of its own to map.
                static_assert(std::is_same_v<R, model::edit::Moved>);
            }
        },
        record);
}

// Only annotations whose ids the anchor holds are moved.
void map_record(model::EditRecord& record, const std::unordered_set<uint64_t>& ids, const AxisMap& map) {
    each_in_record(record, [&](model::Annotation& a) {
        if (ids.contains(a.id)) apply_map(a, map);
    });
}

}  // namespace

bool adopt_drawings(ChartAnchor& anchor, model::AnnotationDocument& doc, const base::RectF& chart_rect) {
    bool adopted = false;
    // When next_id has not changed since the last call, no drawing has been made, so none is
    // scanned.
    if (doc.next_id != anchor.next_id) {
        auto adopt = [&](const model::Annotation& a) {
            // Ids below the anchor's next_id were already seen on an earlier call.
            if (a.id < anchor.next_id) return;
            // A drawing is adopted only if the centre of its bounds lies inside the chart
            // rectangle.
            if (auto box = annotation_bounds(a); box && chart_rect.contains(box->centre())) {
                anchor.ids.insert(a.id);
                adopted = true;
            }
        };
        for (const auto& a : doc.annotations) adopt(a);
        // A drawing made and undone since the last call lives only in the history: it is on the
        // chart all the same, and its redo must bring it back at its price and time.
        for (auto* history : {&doc.undo, &doc.redo})
            for (auto& r : *history) each_in_record(r, adopt);
    }
    // Always recorded, so the next call only looks at drawings made after this one.
    anchor.next_id = doc.next_id;
    return adopted;
}

// `touched` is called with each moving annotation both before and after it moves.
bool reanchor_drawings(ChartAnchor& anchor, model::AnnotationDocument& doc, const ReplayState& replay,
                       float scale, const std::function<void(const model::Annotation&)>& touched) {
    adopt_drawings(anchor, doc, replay.chart_rect);
    ChartMapping now = mapping_of(replay, scale);
    bool moved = false;
    // On the first call (valid false), nothing moves: the current mapping is only recorded as the
    // starting point.
    if (anchor.valid && !anchor.ids.empty()) {
        AxisMap map = chart_map(anchor.mapping, now);
        if (!map.is_identity()) {
            for (auto& a : doc.annotations) {
                if (!anchor.ids.contains(a.id)) continue;
                if (touched) touched(a);
                apply_map(a, map);
                if (touched) touched(a);
            }
            for (auto& r : doc.undo) map_record(r, anchor.ids, map);
            for (auto& r : doc.redo) map_record(r, anchor.ids, map);
            // The revision is bumped once for the whole batch, not once per drawing.
            ++doc.revision;
            moved = true;
        }
    }
    // Saved even when nothing moved, so later drawings are mapped from the chart as it is now.
    anchor.mapping = now;
    anchor.valid = true;
    return moved;
}

}  // namespace app
