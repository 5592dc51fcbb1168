// Canvas paint costs at 1920 × 1080 and 3840 × 2160.
//   frame_copy      the reference: copying a full static layer into the frame
//   cached_frame    a frame whose static layer is cached, with a pen stroke being drawn
//   static_rebuild_direct  the static layer's background and 1,000 committed pen strokes drawn
//                          straight into it, as a full render did before the mask cache
//   static_rebuild_cold    the same with an empty mask cache: every stroke rasterised, its
//                          coverage kept and composited
//   static_rebuild_warm    the same with every stroke's coverage kept from the render before
//                          (the usual full render: after an undo, a delete or a move)
//   commit_stroke   the frame after committing one more stroke to those 1,000
// After the run the ratios cached_frame / frame_copy and static_rebuild / cached_frame are
// printed per size, on processor time (the machine is shared, so wall time is noisier).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "app/paint.h"
#include "frame_copy.h"
#include "ratio_report.h"

namespace {

using base::Point;

const base::Rgba INK{255, 45, 166, 255};

// A wandering freehand line of n points starting at `from`, steps of about 4 pixels.
std::vector<Point> scribble(std::mt19937& rng, Point from, int n, int32_t w, int32_t h) {
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    std::vector<Point> pts{from};
    float heading = float(rng() % 628) / 100;
    for (int i = 1; i < n; ++i) {
        heading += turn(rng);
        Point p = pts.back() + Point{std::cos(heading) * 4, std::sin(heading) * 4};
        p.x = std::clamp(p.x, 0.0f, float(w - 1));
        p.y = std::clamp(p.y, 0.0f, float(h - 1));
        pts.push_back(p);
    }
    return pts;
}

model::AnnotationDocument document_with_strokes(int count, int32_t w, int32_t h) {
    std::mt19937 rng(1234);
    model::AnnotationDocument doc;
    for (int i = 0; i < count; ++i) {
        Point from{float(rng() % uint32_t(w)), float(rng() % uint32_t(h))};
        model::add(doc, model::Stroke{model::PenKind::Pen, scribble(rng, from, 60, w, h)}, INK, 4);
    }
    return doc;
}

struct Scene {
    model::AnnotationDocument doc;
    app::Gesture gesture;
    app::FreehandState freehand;
    app::CanvasCache cache;
    render::Pixmap frame;

    Scene(int strokes, int32_t w, int32_t h) : doc(document_with_strokes(strokes, w, h)), frame(w, h) {}
    app::CanvasPaintInputs inputs() const {
        return {.doc = doc, .tool = model::ToolMode::Draw, .gesture = gesture, .freehand = freehand, .ink = INK};
    }
};

void frame_copy(benchmark::State& state) {
    lvbench::frame_copy(state, int32_t(state.range(0)), int32_t(state.range(1)));
}

void cached_frame(benchmark::State& state) {
    int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    Scene scene(1000, w, h);
    std::mt19937 rng(99);
    // A stroke of 150 points (about 600 pixels of pointer travel) being drawn.
    scene.gesture = app::gesture::Stroke{scribble(rng, {float(w) / 2, float(h) / 2}, 150, w, h), model::PenKind::Pen};
    app::paint_canvas(scene.cache, scene.inputs(), scene.frame.view());
    uint64_t renders = scene.cache.renders;
    for (auto _ : state) {
        app::paint_canvas(scene.cache, scene.inputs(), scene.frame.view());
        benchmark::DoNotOptimize(scene.frame.data());
        benchmark::ClobberMemory();
    }
    if (scene.cache.renders != renders) state.SkipWithError("the static layer was rendered again");
}

void static_rebuild_direct(benchmark::State& state) {
    int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    Scene scene(1000, w, h);
    render::Pixmap layer(w, h);
    for (auto _ : state) {
        layer.fill(render::make_pixel(0, 0, 0, 1));
        for (const model::Annotation& a : scene.doc.annotations) app::draw_annotation(layer.view(), a, 1, nullptr);
        benchmark::DoNotOptimize(layer.data());
        benchmark::ClobberMemory();
    }
    state.counters["strokes"] = 1000;
}

enum class Masks { Cold, Warm };

void static_rebuild(benchmark::State& state, Masks masks) {
    int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    Scene scene(1000, w, h);
    app::paint_canvas(scene.cache, scene.inputs(), scene.frame.view());
    uint64_t renders = scene.cache.renders, misses = scene.cache.masks.misses;
    for (auto _ : state) {
        if (masks == Masks::Cold) {
            state.PauseTiming();
            scene.cache.masks.entries.clear();
            scene.cache.masks.bytes = 0;
            state.ResumeTiming();
        }
        scene.cache.key = {};  // as never rendered: the whole layer is drawn again
        app::paint_canvas(scene.cache, scene.inputs(), scene.frame.view());
        benchmark::DoNotOptimize(scene.frame.data());
        benchmark::ClobberMemory();
    }
    if (scene.cache.renders - renders != uint64_t(state.iterations())) state.SkipWithError("the layer was not rendered");
    const uint64_t rasterised = scene.cache.masks.misses - misses;
    if (masks == Masks::Warm && rasterised != 0) state.SkipWithError("strokes were rasterised again");
    if (masks == Masks::Cold && rasterised != 1000 * uint64_t(state.iterations()))
        state.SkipWithError("strokes came from the mask cache");
    state.counters["strokes"] = 1000;
    state.counters["mask_MiB"] = double(scene.cache.masks.bytes) / double(1 << 20);
}

void static_rebuild_cold(benchmark::State& state) { static_rebuild(state, Masks::Cold); }
void static_rebuild_warm(benchmark::State& state) { static_rebuild(state, Masks::Warm); }

// Committing one more stroke over 1,000 (the list grows by one per iteration): the new
// stroke is drawn over the cached layer, no full render.
void commit_stroke(benchmark::State& state) {
    int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    Scene scene(1000, w, h);
    app::paint_canvas(scene.cache, scene.inputs(), scene.frame.view());
    uint64_t renders = scene.cache.renders;
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        auto pts = scribble(rng, {float(rng() % uint32_t(w)), float(rng() % uint32_t(h))}, 60, w, h);
        state.ResumeTiming();
        model::add(scene.doc, model::Stroke{model::PenKind::Pen, std::move(pts)}, INK, 4);
        app::paint_canvas(scene.cache, scene.inputs(), scene.frame.view());
        benchmark::DoNotOptimize(scene.frame.data());
        benchmark::ClobberMemory();
    }
    if (scene.cache.renders != renders) state.SkipWithError("the static layer was rendered again");
}

BENCHMARK(frame_copy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(cached_frame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(static_rebuild_direct)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(static_rebuild_cold)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(static_rebuild_warm)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(commit_stroke)->Args({1920, 1080})->Args({3840, 2160})->Iterations(300)->Unit(benchmark::kMicrosecond);

// After the usual table, the ratios between runs of the same size.
void print_ratios(const lvbench::RunTimes& t) {
    for (const std::string& size : t.argument_lists()) {
        auto ratio = [&](const std::string& a, const std::string& b) {
            if (auto r = t.ratio(a + "/" + size, b + "/" + size))
                std::printf("%-21s / %-21s at %s: %.2f (CPU time)\n", a.c_str(), b.c_str(), size.c_str(), *r);
        };
        ratio("cached_frame", "frame_copy");
        ratio("static_rebuild_direct", "cached_frame");
        ratio("static_rebuild_cold", "cached_frame");
        ratio("static_rebuild_warm", "cached_frame");
        ratio("static_rebuild_warm", "static_rebuild_direct");
        ratio("commit_stroke", "frame_copy");
    }
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
