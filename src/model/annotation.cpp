#include "model/annotation.h"

namespace model {

uint64_t add(AnnotationDocument& doc, AnnotationKind kind, Rgba color, float width) {
    uint64_t id = doc.next_id++;
    doc.annotations.push_back({std::move(kind), id, color, width});
    doc.redo.clear();
    doc.undo.push_back(edit::Added{doc.annotations.back()});
    ++doc.revision;
    return id;
}
void add_many(AnnotationDocument&, std::vector<Annotation>) {}
bool remove_ids(AnnotationDocument&, std::span<const uint64_t>) { return false; }
void replace_kind(AnnotationDocument&, uint64_t, AnnotationKind) {}
void record_change(AnnotationDocument&, const Annotation&) {}
void record_change_many(AnnotationDocument&, std::span<const Annotation>) {}
void record_move(AnnotationDocument&, std::vector<uint64_t>, float, float) {}
void clear(AnnotationDocument&) {}
bool undo(AnnotationDocument&) { return false; }
bool redo(AnnotationDocument&) { return false; }
Annotation* find(AnnotationDocument&, uint64_t) { return nullptr; }
const Annotation* find(const AnnotationDocument&, uint64_t) { return nullptr; }
std::optional<size_t> find_index(const AnnotationDocument&, uint64_t) { return std::nullopt; }
base::RectF bbox(const Annotation&) { return {}; }
bool hit(const Annotation&, Point, float) { return false; }
void translate(Annotation&, float, float) {}
void translate(AnnotationKind&, float, float) {}
std::optional<size_t> topmost_hit(const AnnotationDocument&, Point, float) { return std::nullopt; }
float preset_width(uint64_t, float) { return 0; }
float highlighter_width(uint64_t, float) { return 0; }
float text_px(uint64_t, float) { return 0; }
float stamp_size(uint64_t, float) { return 0; }

}  // namespace model
