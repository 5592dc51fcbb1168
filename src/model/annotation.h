#pragma once
// The drawings: annotations, the ordered document that holds them (paint order), and its
// undo and redo history. Pure data and algorithms; the tools and the paint pipeline change
// the list only through the operations below.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/geometry.h"
#include "base/rgba.h"

namespace model {

using base::Point;
using base::Rgba;

// The four freehand pens.
enum class PenKind : uint8_t { Pen = 0, Highlighter = 1, Dashed = 2, Vanishing = 3 };

// How a closed shape is filled.
enum class Fill : uint8_t { Outline = 0, Translucent = 1, Solid = 2 };

// The form of a shape; the first byte of a ShapeKind.
enum class ShapeForm : uint8_t { Line = 0, Arrow = 1, DoubleArrow = 2, Rect = 3, Ellipse = 4, Diamond = 5 };

// A shape with its fill (two bytes: form, fill). Lines and arrows carry no fill: theirs is
// always Outline, so two lines compare equal whatever fill they were built with.
struct ShapeKind {
    ShapeForm form = ShapeForm::Line;
    Fill fill = Fill::Outline;

    constexpr ShapeKind() = default;
    constexpr ShapeKind(ShapeForm f, Fill fl = Fill::Outline) : form(f), fill(takes_fill(f) ? fl : Fill::Outline) {}
    static constexpr bool takes_fill(ShapeForm f) {
        return f == ShapeForm::Rect || f == ShapeForm::Ellipse || f == ShapeForm::Diamond;
    }
    friend constexpr bool operator==(ShapeKind, ShapeKind) = default;
};

enum class StampKind : uint8_t {
    Buy = 0, Sell = 1, Check = 2, Cross = 3, Star = 4, Question = 5, Exclamation = 6,
    Crosshair = 7, Entry = 8, Stop = 9, Target = 10, Number = 11,
};

// The Trade tool's instruments. Candle selects the candle tool and never appears in a
// Trade annotation.
enum class TradeTool : uint8_t {
    Fibonacci = 0, FibHalf = 1, HorizontalLine = 2, VerticalLine = 3, Ray = 4, RiskReward = 5, Candle = 6,
};

// ---- the six kinds of annotation ----

// A freehand line; points in drawing order.
struct Stroke {
    PenKind pen = PenKind::Pen;
    std::vector<Point> points;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// start is where the drag began.
struct Shape {
    ShapeKind shape;
    Point start;
    Point end;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// origin is the top-left of the first line; px the font size; width the widest line at px.
struct Text {
    Point origin;
    std::string text;
    float px = 0;
    float width = 0;
    friend bool operator==(const Text&, const Text&) = default;
};

// size is the nominal size; number the counter of a Number stamp (0 otherwise); half the
// half width (x) and half height (y) of the stamp's box.
struct Stamp {
    StampKind stamp = StampKind::Buy;
    Point center;
    float size = 0;
    uint32_t number = 0;
    Point half;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The two anchors of a trading instrument.
struct Trade {
    TradeTool tool = TradeTool::Fibonacci;
    Point start;
    Point end;
    friend bool operator==(const Trade&, const Trade&) = default;
};

// A hand-drawn candle: x is its centre line, the prices are surface y coordinates (a
// rising candle has close < open), body the body width, series the block it belongs to.
struct Candle {
    float x = 0;
    float open = 0;
    float high = 0;
    float low = 0;
    float close = 0;
    float body = 0;
    uint32_t series = 0;
    friend bool operator==(const Candle&, const Candle&) = default;
};

// The geometry of an annotation; the alternative index is the kind's stable number 0..5.
using AnnotationKind = std::variant<Stroke, Shape, Text, Stamp, Trade, Candle>;

struct Annotation {
    AnnotationKind kind;
    uint64_t id = 0;
    Rgba color;
    float width = 0;  // stroke width in surface pixels; 0 for Text and Stamp
    friend bool operator==(const Annotation&, const Annotation&) = default;
};

// ---- undo history ----
// Every record holds full copies, never references into the list.
namespace edit {

struct Added {
    Annotation annotation;
};
// (former index, annotation) in increasing index order.
struct Removed {
    std::vector<std::pair<size_t, Annotation>> items;
};
struct Cleared {
    std::vector<Annotation> annotations;
};
struct AddedMany {
    std::vector<Annotation> annotations;
};
struct Moved {
    std::vector<uint64_t> ids;
    float dx = 0;
    float dy = 0;
};
struct Changed {
    Annotation before;
    Annotation after;
};
struct ChangedMany {
    std::vector<Annotation> before;
    std::vector<Annotation> after;
};

}  // namespace edit

using EditRecord =
    std::variant<edit::Added, edit::Removed, edit::Cleared, edit::AddedMany, edit::Moved, edit::Changed, edit::ChangedMany>;

// The drawings of the overlay with their history. revision changes with every change of
// the list (it keys the canvas cache); next_id is never handed out twice.
// The boxes hit tests use to pass over annotations far from the pointer without looking at
// their points: one per annotation, valid while the revision and the count are those it was
// made for. Only strokes (whose test walks every point) have a box; the others are always
// tested.
struct HitBoxes {
    uint64_t revision = UINT64_MAX;
    std::vector<base::RectF> boxes;  // bbox of a stroke; empty: test the annotation
};

struct AnnotationDocument {
    std::vector<Annotation> annotations;  // paint order
    std::vector<EditRecord> undo;         // last undone first; no depth limit
    std::vector<EditRecord> redo;         // last redone first
    uint64_t next_id = 1;
    uint64_t revision = 0;
    // Made again by the first hit test after a change (changes always move revision on).
    mutable HitBoxes hit_boxes;
};

// ---- document operations ----
// Each change of the list bumps revision once; each newly pushed record empties redo.

// Appends a new annotation with the next id and records it; returns the id.
uint64_t add(AnnotationDocument& doc, AnnotationKind kind, Rgba color, float width);
// Appends annotations that already carry their ids (the caller advanced next_id), as one step.
void add_many(AnnotationDocument& doc, std::vector<Annotation> annotations);
// Removes every annotation whose id is listed; false (and no step) when none was present.
bool remove_ids(AnnotationDocument& doc, std::span<const uint64_t> ids);
// Swaps the kind of one annotation in place without recording a step.
void replace_kind(AnnotationDocument& doc, uint64_t id, AnnotationKind kind);
// Records a change made in place: before is the annotation as it was.
void record_change(AnnotationDocument& doc, const Annotation& before);
void record_change_many(AnnotationDocument& doc, std::span<const Annotation> before);
// Records a move already applied to the annotations.
void record_move(AnnotationDocument& doc, std::vector<uint64_t> ids, float dx, float dy);
// Moves the listed annotations in place (a drag in progress); no step is recorded, the
// caller records the whole drag with record_move at release.
void translate_ids(AnnotationDocument& doc, std::span<const uint64_t> ids, float dx, float dy);
// Tells the document that annotations were changed in place (so revision moves on).
void mark_changed(AnnotationDocument& doc);
// Empties the list as one undoable step.
void clear(AnnotationDocument& doc);
// Return whether a record was applied.
bool undo(AnnotationDocument& doc);
bool redo(AnnotationDocument& doc);

Annotation* find(AnnotationDocument& doc, uint64_t id);
const Annotation* find(const AnnotationDocument& doc, uint64_t id);
std::optional<size_t> find_index(const AnnotationDocument& doc, uint64_t id);

// ---- geometry of one annotation ----

// The box (x, y, w, h) an annotation covers, strokes grown by half their width.
base::RectF bbox(const Annotation& a);
// Whether p is on the annotation, within tolerance (plus half the stroke width for lines).
bool hit(const Annotation& a, Point p, float tolerance);
// Moves the geometry by (dx, dy); nothing else changes.
void translate(Annotation& a, float dx, float dy);
void translate(AnnotationKind& kind, float dx, float dy);
// The index of the last annotation hit by p (the one painted on top), if any.
std::optional<size_t> topmost_hit(const AnnotationDocument& doc, Point p, float tolerance);

// ---- current style ----

// Stroke width of a width preset (indexes above 3 read as 3), for scale s.
float preset_width(uint64_t index, float s);
// The highlighter's wider stroke for the same preset.
float highlighter_width(uint64_t index, float s);
// Font size of a text size preset (clamped to 3).
float text_px(uint64_t index, float s);
// Nominal stamp size of a stamp size preset (clamped to 3).
float stamp_size(uint64_t index, float s);

}  // namespace model
