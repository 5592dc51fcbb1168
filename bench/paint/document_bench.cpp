// The document at 5,000 freehand strokes of 60 points each.
//   list_copy           the reference: refilling a list with a copy of the annotations
//   topmost_hit_miss    a pointer over empty space (every annotation is tested)
//   clear_undo_redo     clear, undo (the list comes back), redo
//   remove_undo         removing every third annotation, then undoing it

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <random>

#include "model/annotation.h"

namespace {

using base::Point;

constexpr int COUNT = 5000;

// glibc gives the top of the heap back to the system whenever a few hundred kilobytes are
// freed there, so a benchmark that frees and refills a big list would mostly measure page
// faults. Keep the heap instead, as a long-running program's would be.
const int keep_heap = mallopt(M_TRIM_THRESHOLD, 1 << 30);

model::AnnotationDocument make_document() {
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    model::AnnotationDocument doc;
    for (int i = 0; i < COUNT; ++i) {
        // Strokes everywhere but the top-left corner, where the pointer waits.
        Point p{300 + float(rng() % 1600), 300 + float(rng() % 760)};
        float heading = float(rng() % 628) / 100;
        std::vector<Point> pts{p};
        for (int k = 1; k < 60; ++k) {
            heading += turn(rng);
            p = p + Point{std::cos(heading) * 4, std::sin(heading) * 4};
            pts.push_back(p);
        }
        model::add(doc, model::Stroke{model::PenKind::Pen, std::move(pts)}, {255, 45, 166, 255}, 4);
    }
    return doc;
}

void list_copy(benchmark::State& state) {
    model::AnnotationDocument doc = make_document();
    // Emptied and refilled like the document's own list on undo.
    std::vector<model::Annotation> copy;
    for (auto _ : state) {
        copy.clear();
        copy = doc.annotations;
        benchmark::DoNotOptimize(copy.data());
    }
}

void topmost_hit_miss(benchmark::State& state) {
    model::AnnotationDocument doc = make_document();
    for (auto _ : state) benchmark::DoNotOptimize(model::topmost_hit(doc, {20, 20}, 6));
}

void clear_undo_redo(benchmark::State& state) {
    model::AnnotationDocument doc = make_document();
    for (auto _ : state) {
        model::clear(doc);
        model::undo(doc);
        model::redo(doc);
        state.PauseTiming();
        model::undo(doc);  // back to the full list for the next round
        state.ResumeTiming();
    }
}

void remove_undo(benchmark::State& state) {
    model::AnnotationDocument doc = make_document();
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < doc.annotations.size(); i += 3) ids.push_back(doc.annotations[i].id);
    for (auto _ : state) {
        model::remove_ids(doc, ids);
        model::undo(doc);
    }
}

BENCHMARK(list_copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(topmost_hit_miss)->Unit(benchmark::kMicrosecond);
BENCHMARK(clear_undo_redo)->Unit(benchmark::kMicrosecond);
BENCHMARK(remove_undo)->Unit(benchmark::kMicrosecond);

}  // namespace
