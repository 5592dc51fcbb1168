/*
 * Keeps a document's chart annotations with an undo/redo history, and answers geometric questions
 * about them. Each recorded edit changes doc.annotations, pushes an EditRecord through push (which
 * empties the redo stack) and increments doc.revision. undo and redo move a record between the two
 * stacks and apply it inverted or as it stands, so every record must hold enough to replay in both
 * directions. Live gestures are split in two: replace_kind and translate_ids change the list
 * without history, and record_change, record_change_many or record_move then add a single step.
 * bbox, hit and topmost_hit compute bounds and pointer hits per kind, using a per-revision cache
 * of stroke boxes.
 */
#include "model/annotation.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace model {

namespace {

// Merges several lambdas into one visitor for std::visit over AnnotationKind and EditRecord.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates
// (clang before 17, which builds the fuzz targets).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

using IdSet = std::unordered_set<uint64_t>;

IdSet id_set(std::span<const uint64_t> ids) { return IdSet(ids.begin(), ids.end()); }

IdSet id_set(const std::vector<Annotation>& list) {
    IdSet set;
    set.reserve(list.size());
    for (const Annotation& a : list) set.insert(a.id);
    return set;
}

// Starts a new step: anything that could have been redone is now out of date.
void push(AnnotationDocument& doc, EditRecord record) {
    // Clearing redo first means that a redo after a fresh edit can never replay a record whose
    // indices or ids no longer match the list.
    doc.redo.clear();
    doc.undo.push_back(std::move(record));
}

void erase_ids(std::vector<Annotation>& list, const IdSet& ids) {
    std::erase_if(list, [&](const Annotation& a) { return ids.contains(a.id); });
}

void append(std::vector<Annotation>& list, const std::vector<Annotation>& more) {
    list.insert(list.end(), more.begin(), more.end());
}

// Puts each removed annotation back at its former index (or at the end when the list has
// become shorter), in one merge pass rather than one insertion each.
void reinsert(std::vector<Annotation>& list, const std::vector<std::pair<size_t, Annotation>>& items) {
    // The items must be in ascending index order, as remove_ids records them. Each item is placed
    // once the output has reached its index: with list [A, C] and item (1, B), the result is [A,
    // B, C]. The annotations are copied, because the record stays on the stack for a later redo.
    std::vector<Annotation> out;
    out.reserve(list.size() + items.size());
    size_t next = 0;
    for (const auto& [index, a] : items) {
        while (out.size() < index && next < list.size()) out.push_back(std::move(list[next++]));
        out.push_back(a);
    }
    while (next < list.size()) out.push_back(std::move(list[next++]));
    list = std::move(out);
}

// Replaces kind, colour and width of the annotation with copy's id; nothing if it is gone.
void put_in_place(std::vector<Annotation>& list, const Annotation& copy) {
    for (Annotation& a : list) {
        if (a.id == copy.id) {
            a.kind = copy.kind;
            a.color = copy.color;
            a.width = copy.width;
            return;
        }
    }
}

void put_many_in_place(std::vector<Annotation>& list, const std::vector<Annotation>& copies) {
    // Below 8 copies, one linear scan per copy costs less than building an index. From 8 on, an
    // id-to-index map makes the work a single pass. Ids that are no longer present are skipped in
    // both paths.
    if (copies.size() < 8) {
        for (const Annotation& c : copies) put_in_place(list, c);
        return;
    }
    std::unordered_map<uint64_t, size_t> where;
    where.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) where.emplace(list[i].id, i);
    for (const Annotation& c : copies) {
        auto it = where.find(c.id);
        if (it == where.end()) continue;
        Annotation& a = list[it->second];
        a.kind = c.kind;
        a.color = c.color;
        a.width = c.width;
    }
}

void move_ids(std::vector<Annotation>& list, std::span<const uint64_t> ids, float dx, float dy) {
    // A single id skips building a set. Every annotation with that id is moved.
    if (ids.size() == 1) {
        for (Annotation& a : list)
            if (a.id == ids[0]) translate(a, dx, dy);
        return;
    }
    IdSet set = id_set(ids);
    for (Annotation& a : list)
        if (set.contains(a.id)) translate(a, dx, dy);
}

// Each record is inverted. Added and AddedMany remove their ids, Removed reinserts at the old
// indices, Cleared restores the saved list whole, Moved moves back by the negated offsets, and the
// Changed records write back their before state.
void apply_undo(std::vector<Annotation>& list, const EditRecord& record) {
    std::visit(Overloaded{
                   [&](const edit::Added& r) { erase_ids(list, IdSet{r.annotation.id}); },
                   [&](const edit::Removed& r) { reinsert(list, r.items); },
                   [&](const edit::Cleared& r) { list = r.annotations; },
                   [&](const edit::AddedMany& r) { erase_ids(list, id_set(r.annotations)); },
                   [&](const edit::Moved& r) { move_ids(list, r.ids, -r.dx, -r.dy); },
                   [&](const edit::Changed& r) { put_in_place(list, r.before); },
                   [&](const edit::ChangedMany& r) { put_many_in_place(list, r.before); },
               },
               record);
}

// Added appends at the end just as add did, so the annotation regains its place as long as the
// list is as undo left it.
void apply_redo(std::vector<Annotation>& list, const EditRecord& record) {
    std::visit(Overloaded{
                   [&](const edit::Added& r) { list.push_back(r.annotation); },
                   [&](const edit::Removed& r) {
                       IdSet ids;
                       ids.reserve(r.items.size());
                       for (const auto& item : r.items) ids.insert(item.second.id);
                       erase_ids(list, ids);
                   },
                   [&](const edit::Cleared&) { list.clear(); },
                   [&](const edit::AddedMany& r) { append(list, r.annotations); },
                   [&](const edit::Moved& r) { move_ids(list, r.ids, r.dx, r.dy); },
                   [&](const edit::Changed& r) { put_in_place(list, r.after); },
                   [&](const edit::ChangedMany& r) { put_many_in_place(list, r.after); },
               },
               record);
}

// Compares only the three fields that put_in_place copies; the id is taken as already equal.
bool same_content(const Annotation& a, const Annotation& b) {
    return a.color == b.color && a.width == b.width && a.kind == b.kind;
}

}  // namespace

// Ids come from next_id, which only grows, so an id is never handed out twice by this function.
// The record keeps a copy of the annotation for redo.
uint64_t add(AnnotationDocument& doc, AnnotationKind kind, Rgba color, float width) {
    uint64_t id = doc.next_id++;
    doc.annotations.push_back({std::move(kind), id, color, width});
    push(doc, edit::Added{doc.annotations.back()});
    ++doc.revision;
    return id;
}

// The annotations keep the ids they arrive with; next_id is not advanced here.
void add_many(AnnotationDocument& doc, std::vector<Annotation> annotations) {
    // Nothing to paste is no step at all, rather than an undo that does nothing.
    if (annotations.empty()) return;
    append(doc.annotations, annotations);
    push(doc, edit::AddedMany{std::move(annotations)});
    ++doc.revision;
}

// Splits the list in one pass. Each removed annotation keeps its original index, in ascending
// order, which is the order reinsert needs for undo.
bool remove_ids(AnnotationDocument& doc, std::span<const uint64_t> ids) {
    if (ids.empty() || doc.annotations.empty()) return false;
    IdSet set = id_set(ids);
    edit::Removed removed;
    std::vector<Annotation> kept;
    kept.reserve(doc.annotations.size());
    for (size_t i = 0; i < doc.annotations.size(); ++i) {
        if (set.contains(doc.annotations[i].id))
            removed.items.emplace_back(i, std::move(doc.annotations[i]));
        else
            kept.push_back(std::move(doc.annotations[i]));
    }
    doc.annotations = std::move(kept);
    // When no id matched, the list keeps the same content and order, and no step is pushed and the
    // revision stays as it was.
    if (removed.items.empty()) return false;
    push(doc, std::move(removed));
    ++doc.revision;
    return true;
}

// No history is recorded here. The caller keeps the state from before the gesture and passes it to
// record_change when the gesture ends. The revision still increases so that cached boxes are
// refreshed.
void replace_kind(AnnotationDocument& doc, uint64_t id, AnnotationKind kind) {
    Annotation* a = find(doc, id);
    if (!a) return;
    a->kind = std::move(kind);
    ++doc.revision;
}

// Called after the live change, with the copy taken before it. No step is added when the
// annotation is gone or unchanged. The revision is not touched, because the list already shows the
// change.
void record_change(AnnotationDocument& doc, const Annotation& before) {
    const Annotation* current = find(doc, before.id);
    if (!current || same_content(*current, before)) return;
    push(doc, edit::Changed{before, *current});
}

// A before/after pair is kept for every listed annotation that is still present, even an unchanged
// one. The step is pushed only if at least one pair differs.
void record_change_many(AnnotationDocument& doc, std::span<const Annotation> before) {
    edit::ChangedMany record;
    bool any_change = false;
    std::unordered_map<uint64_t, size_t> where;
    where.reserve(doc.annotations.size());
    for (size_t i = 0; i < doc.annotations.size(); ++i) where.emplace(doc.annotations[i].id, i);
    for (const Annotation& b : before) {
        auto it = where.find(b.id);
        if (it == where.end()) continue;
        const Annotation& current = doc.annotations[it->second];
        any_change = any_change || !same_content(current, b);
        record.before.push_back(b);
        record.after.push_back(current);
    }
    if (any_change) push(doc, std::move(record));
}

// The move was already made through translate_ids; only the ids and the offsets are stored, and
// undo negates them. A zero offset or no ids adds no step.
void record_move(AnnotationDocument& doc, std::vector<uint64_t> ids, float dx, float dy) {
    if ((dx == 0 && dy == 0) || ids.empty()) return;
    push(doc, edit::Moved{std::move(ids), dx, dy});
}

void translate_ids(AnnotationDocument& doc, std::span<const uint64_t> ids, float dx, float dy) {
    if (ids.empty()) return;
    move_ids(doc.annotations, ids, dx, dy);
    ++doc.revision;
}

// For edits made directly through a pointer from find, so that the hit-box cache and any other
// revision watchers see them.
void mark_changed(AnnotationDocument& doc) { ++doc.revision; }

void clear(AnnotationDocument& doc) {
    if (doc.annotations.empty()) return;
    // The whole list moves into the record. The clear() that follows leaves the moved-from vector
    // in a defined empty state.
    push(doc, edit::Cleared{std::move(doc.annotations)});
    doc.annotations.clear();
    ++doc.revision;
}

bool undo(AnnotationDocument& doc) {
    if (doc.undo.empty()) return false;
    EditRecord record = std::move(doc.undo.back());
    doc.undo.pop_back();
    apply_undo(doc.annotations, record);
    doc.redo.push_back(std::move(record));
    ++doc.revision;
    return true;
}

bool redo(AnnotationDocument& doc) {
    if (doc.redo.empty()) return false;
    EditRecord record = std::move(doc.redo.back());
    doc.redo.pop_back();
    apply_redo(doc.annotations, record);
    doc.undo.push_back(std::move(record));
    ++doc.revision;
    return true;
}

// Searches from the end, where the most recently added annotations lie; with duplicate ids, the
// newest one is found.
std::optional<size_t> find_index(const AnnotationDocument& doc, uint64_t id) {
    for (size_t i = doc.annotations.size(); i-- > 0;)
        if (doc.annotations[i].id == id) return i;
    return std::nullopt;
}

Annotation* find(AnnotationDocument& doc, uint64_t id) {
    auto i = find_index(doc, id);
    return i ? &doc.annotations[*i] : nullptr;
}

const Annotation* find(const AnnotationDocument& doc, uint64_t id) {
    auto i = find_index(doc, id);
    return i ? &doc.annotations[*i] : nullptr;
}

// ---- geometry ----

namespace {

// The horizontal reach of the Fibonacci tools and the risk/reward box: at least this many
// pixels to the right of the leftmost anchor, however close the anchors are.
constexpr float MIN_TRADE_SPAN = 140;

// For example, anchors at x 100 and 150 give left 100 and a right edge of max(150, 240) = 240.
float trade_right(const Trade& t) {
    float left = std::min(t.start.x, t.end.x);
    return std::max(std::max(t.start.x, t.end.x), left + MIN_TRADE_SPAN);
}

// The target lies three times the start-to-end distance beyond start, away from end: start.y 200
// and end.y 220 give 200 − 60 = 140.
float risk_reward_target(const Trade& t) { return t.start.y - 3 * (t.end.y - t.start.y); }

base::RectF span_y(float left, float right, float y0, float y1) {
    float top = std::min(y0, y1);
    return {left, top, right - left, std::max(y0, y1) - top};
}

// The projection parameter is clamped to [0, 1], so points past either end measure to that
// endpoint. A near-zero squared length is treated as a single point, which avoids dividing by it.
float segment_distance(Point p, Point a, Point b) {
    Point ab = b - a;
    float len2 = ab.x * ab.x + ab.y * ab.y;
    if (len2 <= 1.1920929e-7f) return base::distance(p, a);
    Point ap = p - a;
    float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f);
    return base::distance(p, a + ab * t);
}

// Like segment_distance but unbounded beyond b.
float ray_distance(Point p, Point a, Point b) {
    Point ab = b - a;
    float len2 = ab.x * ab.x + ab.y * ab.y;
    if (len2 <= 1.1920929e-7f) return base::distance(p, a);
    Point ap = p - a;
    // Clamped only below, so every point past b projects onto the ray's extension.
    float t = std::max((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f);
    return base::distance(p, a + ab * t);
}

// The edges count as inside.
bool inside_box(const base::RectF& r, Point p) {
    return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom();
}

// 0 inside the box.
float box_distance(const base::RectF& r, Point p) {
    // dx and dy are the gaps outside the box on each axis, 0 when within its span: for box {0, 0,
    // 10, 10} and p (13, 14), this gives hypot(3, 4) = 5.
    float dx = std::max({r.x - p.x, 0.0f, p.x - r.right()});
    float dy = std::max({r.y - p.y, 0.0f, p.y - r.bottom()});
    return std::hypot(dx, dy);
}

// Distance to the nearest side, from inside or outside.
float outline_distance(const base::RectF& r, Point p) {
    if (!inside_box(r, p)) return box_distance(r, p);
    return std::min({p.x - r.x, r.right() - p.x, p.y - r.y, r.bottom() - p.y});
}

bool hit_shape(const Shape& s, Point p, float r) {
    // A filled shape is hit anywhere inside it; an outline is hit only within r of an edge.
    bool filled = s.shape.fill != Fill::Outline;
    base::RectF box = base::rect_from_corners(s.start, s.end);
    switch (s.shape.form) {
        case ShapeForm::Line:
        case ShapeForm::Arrow:
        case ShapeForm::DoubleArrow:
            return segment_distance(p, s.start, s.end) <= r;
        case ShapeForm::Rect:
            return (filled && inside_box(box, p)) || outline_distance(box, p) <= r;
        case ShapeForm::Ellipse:
        case ShapeForm::Diamond: {
            Point c = box.centre();
            // The half-axes are at least 0.5, so a flat shape never divides by zero.
            float a = std::max(box.width / 2, 0.5f);
            float b = std::max(box.height / 2, 0.5f);
            Point q{(p.x - c.x) / a, (p.y - c.y) / b};
            if (s.shape.form == ShapeForm::Ellipse) {
                float len = std::hypot(q.x, q.y);
                // The outline distance is approximated as the smaller half-axis times how far the
                // normalised radius lies from 1.
                return (filled && len <= 1) || std::min(a, b) * std::fabs(len - 1) <= r;
            }
            // The diamond is |x| + |y| ≤ 1 in normalised coordinates. Its outline distance is
            // exact: the nearest of its four edges.
            bool inside = std::fabs(q.x) + std::fabs(q.y) <= 1;
            if (filled && inside) return true;
            Point top{c.x, c.y - b}, right{c.x + a, c.y}, bottom{c.x, c.y + b}, left{c.x - a, c.y};
            float d = std::min({segment_distance(p, top, right), segment_distance(p, right, bottom),
                                segment_distance(p, bottom, left), segment_distance(p, left, top)});
            return d <= r;
        }
    }
    std::unreachable();
}

bool hit_trade(const Trade& t, Point p, float r) {
    switch (t.tool) {
        // These lines are checked on one axis only, so they are hit along the whole chart, not
        // just between their anchors.
        case TradeTool::HorizontalLine: return std::fabs(p.y - t.end.y) <= r;
        case TradeTool::VerticalLine: return std::fabs(p.x - t.end.x) <= r;
        case TradeTool::Ray: return ray_distance(p, t.start, t.end) <= r;
        case TradeTool::RiskReward: {
            base::RectF box = span_y(std::min(t.start.x, t.end.x), trade_right(t), t.end.y, risk_reward_target(t));
            return box_distance(box, p) <= r;
        }
        case TradeTool::Fibonacci:
        case TradeTool::FibHalf: {
            // The levels run on to the right without end.
            if (p.x < std::min(t.start.x, t.end.x) - r) return false;
            // Each level k lies between end (k = 0) and start (k = 1): with start.y 100 and end.y
            // 200, k = 0.5 lies at y 150.
            static constexpr float FIB[] = {0, 0.382f, 0.5f, 0.618f, 1};
            static constexpr float HALF[] = {0, 0.5f, 1};
            std::span<const float> levels = t.tool == TradeTool::Fibonacci ? std::span<const float>(FIB)
                                                                             : std::span<const float>(HALF);
            for (float k : levels)
                if (std::fabs(p.y - (t.end.y + k * (t.start.y - t.end.y))) <= r) return true;
            return false;
        }
        case TradeTool::Candle: return false;  // never stored as a Trade annotation
    }
    std::unreachable();
}

}  // namespace

// Each box is inflated by half the line width so that the drawn line lies inside it. Text is 1.3 ×
// px tall per line, counting newlines. A candle's box runs from high down to low and is at least 1
// tall. The line tools and rays use only their two anchors.
base::RectF bbox(const Annotation& a) {
    float hw = a.width / 2;
    return std::visit(
        Overloaded{
            [&](const Stroke& s) -> base::RectF {
                if (s.points.empty()) return {};
                float l = s.points[0].x, t = s.points[0].y, r = l, b = t;
                for (Point p : s.points) {
                    l = std::min(l, p.x);
                    r = std::max(r, p.x);
                    t = std::min(t, p.y);
                    b = std::max(b, p.y);
                }
                return base::inflate({l, t, r - l, b - t}, hw);
            },
            [&](const Shape& s) { return base::inflate(base::rect_from_corners(s.start, s.end), hw); },
            [&](const Text& t) {
                float lines = float(std::count(t.text.begin(), t.text.end(), '\n') + 1);
                return base::RectF{t.origin.x, t.origin.y, t.width, 1.3f * t.px * lines};
            },
            [&](const Stamp& s) {
                return base::RectF{s.center.x - s.half.x, s.center.y - s.half.y, 2 * s.half.x, 2 * s.half.y};
            },
            [&](const Trade& t) -> base::RectF {
                float left = std::min(t.start.x, t.end.x);
                switch (t.tool) {
                    case TradeTool::RiskReward: return span_y(left, trade_right(t), t.end.y, risk_reward_target(t));
                    case TradeTool::Fibonacci:
                    case TradeTool::FibHalf: return span_y(left, trade_right(t), t.start.y, t.end.y);
                    case TradeTool::HorizontalLine:
                    case TradeTool::VerticalLine:
                    case TradeTool::Ray:
                    case TradeTool::Candle: return base::rect_from_corners(t.start, t.end);
                }
                std::unreachable();
            },
            [&](const Candle& c) {
                return base::RectF{c.x - c.body / 2, c.high, c.body, std::max(c.low - c.high, 1.0f)};
            },
        },
        a.kind);
}

bool hit(const Annotation& a, Point p, float tolerance) {
    // r adds half the line width to the tolerance. Text, stamps and candles fall to the last
    // lambda and use their box with the tolerance alone.
    float r = a.width / 2 + tolerance;
    return std::visit(Overloaded{
                          [&](const Stroke& s) {
                              if (s.points.empty()) return false;
                              // A one-point stroke is a dot, with no segment to measure against.
                              if (s.points.size() == 1) return base::distance(p, s.points[0]) <= r;
                              // Most strokes are far from the pointer: their box rules them out.
                              if (!inside_box(base::inflate(bbox(a), tolerance), p)) return false;
                              for (size_t i = 1; i < s.points.size(); ++i)
                                  if (segment_distance(p, s.points[i - 1], s.points[i]) <= r) return true;
                              return false;
                          },
                          [&](const Shape& s) { return hit_shape(s, p, r); },
                          [&](const Trade& t) { return hit_trade(t, p, r); },
                          [&](const auto&) { return box_distance(bbox(a), p) <= tolerance; },
                      },
                      a.kind);
}

// A candle moves its x and all four prices by the same dy, so its shape stays the same.
void translate(AnnotationKind& kind, float dx, float dy) {
    Point d{dx, dy};
    std::visit(Overloaded{
                   [&](Stroke& s) {
                       for (Point& p : s.points) p = p + d;
                   },
                   [&](Shape& s) {
                       s.start = s.start + d;
                       s.end = s.end + d;
                   },
                   [&](Text& t) { t.origin = t.origin + d; },
                   [&](Stamp& s) { s.center = s.center + d; },
                   [&](Trade& t) {
                       t.start = t.start + d;
                       t.end = t.end + d;
                   },
                   [&](Candle& c) {
                       c.x += dx;
                       c.open += dy;
                       c.high += dy;
                       c.low += dy;
                       c.close += dy;
                   },
               },
               kind);
}

void translate(Annotation& a, float dx, float dy) { translate(a.kind, dx, dy); }

namespace {

// The cache lives in the document and is rebuilt when the revision or the count differs; the count
// check also catches edits that did not increase the revision. Only non-empty strokes get a box.
// Every other annotation gets an empty rect, which topmost_hit never uses to skip it.
const std::vector<base::RectF>& hit_boxes(const AnnotationDocument& doc) {
    HitBoxes& cache = doc.hit_boxes;
    if (cache.revision == doc.revision && cache.boxes.size() == doc.annotations.size()) return cache.boxes;
    cache.boxes.resize(doc.annotations.size());
    for (size_t i = 0; i < doc.annotations.size(); ++i) {
        const Annotation& a = doc.annotations[i];
        const auto* s = std::get_if<Stroke>(&a.kind);
        cache.boxes[i] = s && !s->points.empty() ? bbox(a) : base::RectF{};
    }
    cache.revision = doc.revision;
    return cache.boxes;
}

}  // namespace

// Scans from the end, because later annotations are drawn over earlier ones. The result is an
// index into doc.annotations.
std::optional<size_t> topmost_hit(const AnnotationDocument& doc, Point p, float tolerance) {
    const std::vector<base::RectF>& boxes = hit_boxes(doc);
    for (size_t i = doc.annotations.size(); i-- > 0;) {
        // A stroke's test needs p within its box grown by the tolerance.
        const base::RectF& b = boxes[i];
        if (!b.empty() && !inside_box(base::inflate(b, tolerance), p)) continue;
        if (hit(doc.annotations[i], p, tolerance)) return i;
    }
    return std::nullopt;
}

// ---- current style ----

namespace {
// The four size presets, each scaled by s in the functions below.
constexpr float WIDTHS[] = {2, 4, 7, 11};
constexpr float TEXT_SIZES[] = {16, 22, 30, 40};
constexpr float STAMP_SIZES[] = {24, 32, 44, 58};
// Any index above 3 uses the largest preset.
size_t preset(uint64_t index) { return size_t(std::min<uint64_t>(index, 3)); }
}  // namespace

float preset_width(uint64_t index, float s) { return WIDTHS[preset(index)] * s; }
// A highlighter is three times the pen width plus 6: index 1 at s = 1 gives 4 × 3 + 6 = 18.
float highlighter_width(uint64_t index, float s) { return WIDTHS[preset(index)] * s * 3 + 6 * s; }
float text_px(uint64_t index, float s) { return TEXT_SIZES[preset(index)] * s; }
float stamp_size(uint64_t index, float s) { return STAMP_SIZES[preset(index)] * s; }

}  // namespace model
