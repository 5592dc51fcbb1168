// The document's list operations and its undo/redo history.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/annotation.h"

namespace model {
namespace {

// Tests the annotation document's list edits and its undo/redo stacks. Each test builds a document
// with add or the doc_with helper, then checks the revision counter, the undo stack size, what a
// record holds, and that undo and redo give back exact lists. The edits follow a fixed order: the
// live annotations are changed first (translate_ids, replace_kind or direct assignment), then the
// change is recorded with record_move, record_change or record_change_many, using a copy taken
// before the change. A seeded random history of 400 steps checks that undo walks back through
// every recorded state and redo walks forward again.
Stroke line(float x0, float y0, float x1, float y1) { return Stroke{PenKind::Pen, {{x0, y0}, {x1, y1}}}; }

// Keeps list order, so comparing the results checks both which ids are present and where they sit.
std::vector<uint64_t> ids_of(const AnnotationDocument& doc) {
    std::vector<uint64_t> ids;
    for (const Annotation& a : doc.annotations) ids.push_back(a.id);
    return ids;
}

// Builds n strokes, the i-th running from (i, 0) to (i, 10). Each one goes through add, so the
// result has n undo records, revision n and consecutive ids.
AnnotationDocument doc_with(int n) {
    AnnotationDocument doc;
    for (int i = 0; i < n; ++i) add(doc, line(float(i), 0, float(i), 10), Rgba{255, 0, 0, 255}, 4);
    return doc;
}

TEST(Document, AddGivesFreshIdsAndOneUndoStepEach) {
    AnnotationDocument doc;
    // Reads next_id instead of assuming a starting value, so the test holds whatever a fresh
    // document starts with.
    uint64_t first = doc.next_id;
    uint64_t a = add(doc, line(0, 0, 1, 1), Rgba{1, 2, 3, 4}, 4);
    uint64_t b = add(doc, Text{{5, 5}, "oi", 22, 20}, Rgba{}, 0);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first + 1);
    EXPECT_EQ(doc.next_id, first + 2);
    // Each add raises the revision by one: two adds give 2.
    EXPECT_EQ(doc.revision, 2u);
    ASSERT_EQ(doc.undo.size(), 2u);
    // The Added record holds an annotation equal to the one in the list.
    EXPECT_EQ(std::get<edit::Added>(doc.undo[0]).annotation, doc.annotations[0]);

    // Ids are not reused after undo: the next add takes a new one.
    undo(doc);
    // Undo does not roll next_id back. It stays at first + 2, so the undone id first + 1 is never
    // handed out again.
    EXPECT_EQ(add(doc, line(0, 0, 2, 2), Rgba{}, 1), first + 2);
}

TEST(Document, UndoAndRedoOnEmptyStacksChangeNothing) {
    AnnotationDocument doc;
    EXPECT_FALSE(undo(doc));
    EXPECT_FALSE(redo(doc));
    EXPECT_EQ(doc.revision, 0u);

    add(doc, line(0, 0, 1, 1), Rgba{}, 2);
    uint64_t rev = doc.revision;
    EXPECT_FALSE(redo(doc));
    EXPECT_EQ(doc.revision, rev);
    // A successful undo raises the revision (rev becomes rev + 1). The failed undo after it leaves
    // the revision unchanged.
    EXPECT_TRUE(undo(doc));
    EXPECT_FALSE(undo(doc));
    EXPECT_EQ(doc.revision, rev + 1);
}

TEST(Document, RemovingAbsentIdsPushesNothingSoUndoReachesThePreviousStep) {
    AnnotationDocument doc = doc_with(2);
    uint64_t rev = doc.revision;
    std::vector<uint64_t> absent{999, 1000};
    // Absent ids and an empty id list both return false and push no Removed record.
    EXPECT_FALSE(remove_ids(doc, absent));
    EXPECT_FALSE(remove_ids(doc, {}));
    EXPECT_EQ(doc.revision, rev);
    EXPECT_EQ(doc.undo.size(), 2u);
    undo(doc);  // undoes the second add, not a phantom removal
    EXPECT_EQ(doc.annotations.size(), 1u);
}

TEST(Document, RemoveOfIndexesTwoAndFiveIsRestoredInPlace) {
    AnnotationDocument doc = doc_with(7);
    std::vector<uint64_t> before = ids_of(doc);
    // The ids are given in descending index order (5, then 2). The record below still stores them
    // in ascending index order.
    std::vector<uint64_t> gone{before[5], before[2]};
    ASSERT_TRUE(remove_ids(doc, gone));
    EXPECT_EQ(ids_of(doc), (std::vector<uint64_t>{before[0], before[1], before[3], before[4], before[6]}));
    // Removed stores (index, annotation) pairs in ascending index order, so undo can reinsert them
    // in that order. Inserting at index 2 into [0,1,3,4,6] gives [0,1,2,3,4,6], and inserting at
    // index 5 then gives back the original seven.
    const auto& removed = std::get<edit::Removed>(doc.undo.back());
    ASSERT_EQ(removed.items.size(), 2u);
    EXPECT_EQ(removed.items[0].first, 2u);
    EXPECT_EQ(removed.items[1].first, 5u);

    undo(doc);
    EXPECT_EQ(ids_of(doc), before);
    // Redo removes the same two again. The second undo shows the record survives a full round
    // trip.
    redo(doc);
    EXPECT_EQ(doc.annotations.size(), 5u);
    undo(doc);
    EXPECT_EQ(ids_of(doc), before);
}

TEST(Document, LargeRemovalRestoresTheExactOrder) {
    // Many scattered indexes, including the first and the last.
    AnnotationDocument doc = doc_with(3000);
    std::vector<Annotation> before = doc.annotations;
    // The fixed seed makes the selection repeatable, about one id in three. The first or last id
    // may be listed twice, and removal must still succeed.
    std::mt19937 rng(7);
    std::vector<uint64_t> gone{before.front().id, before.back().id};
    for (const Annotation& a : before)
        if (rng() % 3 == 0) gone.push_back(a.id);
    ASSERT_TRUE(remove_ids(doc, gone));
    undo(doc);
    EXPECT_EQ(doc.annotations, before);
}

TEST(Document, ReinsertClampsToTheCurrentLength) {
    AnnotationDocument doc = doc_with(2);
    // The aggregate order is kind, id 77, colour, width.
    Annotation stray{line(0, 0, 1, 1), 77, Rgba{}, 1};
    // A hand-made record points at index 5 while the list holds only 2. Undo inserts at the
    // current length instead, index 2, which is the end.
    doc.undo.push_back(edit::Removed{{{5, stray}}});
    undo(doc);
    ASSERT_EQ(doc.annotations.size(), 3u);
    EXPECT_EQ(doc.annotations[2].id, 77u);
}

TEST(Document, AnyNewRecordEmptiesRedo) {
    // Each way of pushing a record, after an undo that left something to redo.
    struct Case {
        const char* name;
        void (*step)(AnnotationDocument&);
    };
    const Case cases[] = {
        {"add", [](AnnotationDocument& d) { add(d, line(0, 0, 5, 5), Rgba{}, 2); }},
        {"remove", [](AnnotationDocument& d) { remove_ids(d, std::vector<uint64_t>{d.annotations[0].id}); }},
        {"clear", [](AnnotationDocument& d) { clear(d); }},
        {"add_many", [](AnnotationDocument& d) { add_many(d, {Annotation{line(0, 0, 1, 1), d.next_id++, Rgba{}, 1}}); }},
        {"move", [](AnnotationDocument& d) { record_move(d, {d.annotations[0].id}, 3, 0); }},
        {"change", [](AnnotationDocument& d) {
             // Copies the annotation before mutating it. record_change compares this copy with the
             // live entry.
             Annotation before = d.annotations[0];
             d.annotations[0].color = Rgba{9, 9, 9, 255};
             record_change(d, before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationDocument doc = doc_with(3);
        // Undoing the third add leaves exactly one Added record on the redo stack.
        undo(doc);
        ASSERT_EQ(doc.redo.size(), 1u);
        c.step(doc);
        EXPECT_TRUE(doc.redo.empty());
        size_t count = doc.annotations.size();
        // With redo emptied, redo returns false and leaves the list as it is.
        EXPECT_FALSE(redo(doc));
        EXPECT_EQ(doc.annotations.size(), count);
    }
}

TEST(Document, ClearThenUndoRestoresOrderAndIds) {
    AnnotationDocument empty;
    // Clearing an empty document pushes no record and leaves the revision at 0.
    clear(empty);
    EXPECT_TRUE(empty.undo.empty());
    EXPECT_EQ(empty.revision, 0u);

    AnnotationDocument doc = doc_with(5);
    std::vector<Annotation> before = doc.annotations;
    uint64_t next = doc.next_id;
    clear(doc);
    EXPECT_TRUE(doc.annotations.empty());
    undo(doc);
    EXPECT_EQ(doc.annotations, before);
    redo(doc);
    EXPECT_TRUE(doc.annotations.empty());
    undo(doc);
    EXPECT_EQ(doc.annotations, before);
    // Clear, undo and redo restore the same annotations without drawing new ids, so next_id is
    // unchanged.
    EXPECT_EQ(doc.next_id, next);
}

TEST(Document, AddManyIsOneStep) {
    AnnotationDocument doc = doc_with(1);
    std::vector<Annotation> paste;
    // add_many expects ids already assigned; the caller takes them from next_id. The whole batch
    // becomes one record.
    for (int i = 0; i < 3; ++i) paste.push_back({line(0, 0, 1, float(i)), doc.next_id++, Rgba{}, 2});
    add_many(doc, paste);
    EXPECT_EQ(doc.annotations.size(), 4u);
    undo(doc);
    EXPECT_EQ(doc.annotations.size(), 1u);
    redo(doc);
    ASSERT_EQ(doc.annotations.size(), 4u);
    // Redo appends the pasted annotations after the existing one, in the order they were given.
    EXPECT_EQ(std::vector<Annotation>(doc.annotations.begin() + 1, doc.annotations.end()), paste);

    // An empty paste leaves no step behind.
    size_t steps = doc.undo.size();
    add_many(doc, {});
    EXPECT_EQ(doc.undo.size(), steps);
}

TEST(Document, RecordChangeOnlyWhenSomethingDiffers) {
    AnnotationDocument doc;
    uint64_t id = add(doc, Text{{10, 10}, "abc", 22, 30}, Rgba{1, 1, 1, 255}, 0);
    // Copies the value, since find points into the live list that replace_kind changes.
    Annotation before = *find(doc, id);

    // A text edit that ends as it began: same text, origin, size, colour and width.
    replace_kind(doc, id, Text{{10, 10}, "abcd", 22, 40});
    replace_kind(doc, id, Text{{10, 10}, "abc", 22, 30});
    size_t steps = doc.undo.size();
    // The two replace_kind calls ended where they began, so record_change finds no difference and
    // pushes nothing.
    record_change(doc, before);
    EXPECT_EQ(doc.undo.size(), steps);

    replace_kind(doc, id, Text{{10, 10}, "abcdef", 22, 60});
    // The text now differs from before, so one record is pushed. Undo restores before and redo
    // restores after.
    record_change(doc, before);
    ASSERT_EQ(doc.undo.size(), steps + 1);
    Annotation after = *find(doc, id);
    undo(doc);
    EXPECT_EQ(*find(doc, id), before);
    redo(doc);
    EXPECT_EQ(*find(doc, id), after);

    // Unknown ids: nothing happens, the kind is dropped.
    uint64_t rev = doc.revision;
    // With an unknown id, replace_kind drops the kind, and record_change pushes nothing and leaves
    // the revision unchanged.
    replace_kind(doc, 12345, Text{});
    record_change(doc, Annotation{Text{}, 12345, Rgba{}, 0});
    EXPECT_EQ(doc.revision, rev);
    EXPECT_EQ(doc.undo.size(), steps + 1);
}

TEST(Document, ReplaceKindBumpsRevisionWithoutAStep) {
    AnnotationDocument doc = doc_with(1);
    uint64_t rev = doc.revision;
    // replace_kind raises the revision by one but adds no undo record. Making it undoable takes a
    // separate record_change.
    replace_kind(doc, doc.annotations[0].id, line(0, 0, 9, 9));
    EXPECT_EQ(doc.revision, rev + 1);
    EXPECT_EQ(doc.undo.size(), 1u);
}

TEST(Document, ChangedManyPutsEachBackByIdKeepingPositions) {
    AnnotationDocument doc = doc_with(20);
    // Copies entries 5 to 14 before recolouring them. These copies are the "before" values for the
    // record.
    std::vector<Annotation> before(doc.annotations.begin() + 5, doc.annotations.begin() + 15);
    for (size_t i = 5; i < 15; ++i) doc.annotations[i].color = Rgba{0, 255, 0, 255};
    std::vector<Annotation> after(doc.annotations.begin() + 5, doc.annotations.begin() + 15);
    std::vector<uint64_t> order = ids_of(doc);
    record_change_many(doc, before);
    undo(doc);
    EXPECT_EQ(std::vector<Annotation>(doc.annotations.begin() + 5, doc.annotations.begin() + 15), before);
    // Undo puts each entry back by id at its own position, so the id order is unchanged.
    EXPECT_EQ(ids_of(doc), order);
    redo(doc);
    EXPECT_EQ(std::vector<Annotation>(doc.annotations.begin() + 5, doc.annotations.begin() + 15), after);

    // Nothing changed: no step.
    size_t steps = doc.undo.size();
    // Passing the current values as "before" means nothing differs, so no record is pushed.
    record_change_many(doc, after);
    EXPECT_EQ(doc.undo.size(), steps);
}

TEST(Document, MovedUndoesByTheOppositeOffset) {
    AnnotationDocument doc = doc_with(3);
    std::vector<uint64_t> ids{doc.annotations[0].id, doc.annotations[2].id};
    std::vector<Annotation> before = doc.annotations;
    uint64_t rev = doc.revision;
    // translate_ids moves the annotations and raises the revision. record_move only records the
    // offset, which undo applies in reverse as (-4, +2).
    translate_ids(doc, ids, 4, -2);
    EXPECT_GT(doc.revision, rev);
    record_move(doc, ids, 4, -2);
    // The first point of annotation 0 was (0, 0). Moved by (4, -2), it is (4, -2).
    EXPECT_EQ(std::get<Stroke>(doc.annotations[0].kind).points[0], (Point{4, -2}));
    // Annotation 1 is not among the ids, so it stays untouched.
    EXPECT_EQ(doc.annotations[1], before[1]);
    undo(doc);
    EXPECT_EQ(doc.annotations, before);
    redo(doc);
    // After redo, the second point of annotation 2, (2, 10), is moved by (4, -2) to (6, 8).
    EXPECT_EQ(std::get<Stroke>(doc.annotations[2].kind).points[1], (Point{6, 8}));

    size_t steps = doc.undo.size();
    // A zero offset pushes no record.
    record_move(doc, ids, 0, 0);
    EXPECT_EQ(doc.undo.size(), steps);
}

TEST(Document, RecordsHoldCopiesNotReferences) {
    AnnotationDocument doc = doc_with(1);
    uint64_t id = doc.annotations[0].id;
    Annotation original = doc.annotations[0];
    // Editing the live annotation must not reach the record made when it was added.
    std::get<Stroke>(find(doc, id)->kind).points.push_back({50, 50});
    // The record made by add still equals the original, although the live stroke has gained a
    // point since.
    EXPECT_EQ(std::get<edit::Added>(doc.undo[0]).annotation, original);
}

TEST(Document, RandomHistoryUndoesAndRedoesThroughEveryState) {
    // Every step that records something is followed by a snapshot; undoing must walk the
    // snapshots back exactly, redoing forward again, whatever mix of records is involved.
    std::mt19937 rng(2024);
    AnnotationDocument doc;
    // Starts with the empty list. The invariant is that the undo stack size + 1 equals the number
    // of snapshots.
    std::vector<std::vector<Annotation>> states{doc.annotations};
    // Picks at most `most` ids in list order, each with a chance of about one in three. The result
    // may be empty.
    auto pick_ids = [&](size_t most) {
        std::vector<uint64_t> ids;
        for (const Annotation& a : doc.annotations)
            if (ids.size() < most && rng() % 3 == 0) ids.push_back(a.id);
        return ids;
    };
    for (int step = 0; step < 400; ++step) {
        size_t steps_before = doc.undo.size();
        // Eight branches: add takes two of them, and clear runs in only one of four passes through
        // its branch.
        switch (rng() % 8) {
            case 0:
            case 1: add(doc, line(float(rng() % 100), 0, 5, float(rng() % 50)), Rgba{}, float(rng() % 9)); break;
            case 2: remove_ids(doc, pick_ids(4)); break;
            case 3:
                if (rng() % 4 == 0) clear(doc);
                break;
            case 4: {
                std::vector<Annotation> paste;
                // Three stamps with fresh ids from next_id, pasted as one record.
                for (int i = 0; i < 3; ++i) paste.push_back({Stamp{StampKind::Number, {1, 2}, 32, 7, {16, 16}}, doc.next_id++, Rgba{}, 0});
                add_many(doc, paste);
                break;
            }
            case 5: {
                std::vector<uint64_t> ids = pick_ids(5);
                translate_ids(doc, ids, 3, -1);
                record_move(doc, ids, 3, -1);
                break;
            }
            case 6: {
                // Guards the modulo below against a zero size.
                if (doc.annotations.empty()) break;
                Annotation& a = doc.annotations[rng() % doc.annotations.size()];
                Annotation before = a;
                // The random red may equal the old colour. record_change then pushes nothing, and
                // the check below copes with that.
                a.color = Rgba{uint8_t(rng()), 0, 0, 255};
                record_change(doc, before);
                break;
            }
            case 7: {
                std::vector<Annotation> before;
                for (Annotation& a : doc.annotations) {
                    // Each annotation is picked with a chance of about one in two. The width
                    // always grows by 1, so any non-empty pick records a step.
                    if (rng() % 2) continue;
                    before.push_back(a);
                    a.width += 1;
                }
                record_change_many(doc, before);
                break;
            }
        }
        // A snapshot is taken only when a record was pushed, which keeps the snapshots aligned
        // with the undo stack.
        if (doc.undo.size() != steps_before) states.push_back(doc.annotations);
        ASSERT_EQ(doc.undo.size() + 1, states.size());
    }
    // i-- > 0 tests i and then decrements it, so i runs from states.size() - 2 down to 0.
    for (size_t i = states.size() - 1; i-- > 0;) {
        ASSERT_TRUE(undo(doc));
        ASSERT_EQ(doc.annotations, states[i]) << "after undoing back to state " << i;
    }
    // Every step has been undone, so the undo stack is empty.
    EXPECT_FALSE(undo(doc));
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(redo(doc));
        ASSERT_EQ(doc.annotations, states[i]) << "after redoing up to state " << i;
    }
    EXPECT_FALSE(redo(doc));
}

}  // namespace
}  // namespace model
