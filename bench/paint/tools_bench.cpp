// The Select and Eraser tools against the bare frame copy, at 1920 × 1080.
//   frame_copy       the reference: copying a full static layer into the frame
//   move_drag_step   one pointer move of a Move drag over 1,000 committed strokes: translate
//                    the dragged candle block in place (revision bumped) and paint the frame
//   eraser_miss      one Eraser move over 5,000 annotations where nothing is hit
// Goals: move_drag_step / frame_copy at most 30; eraser_miss / frame_copy under 1. The
// ratios are printed after the run, on processor time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "app/paint.h"
#include "app/tools/candle.h"
#include "frame_copy.h"
#include "ratio_report.h"

namespace {

using base::Point;

constexpr int32_t W = 1920, H = 1080;
const base::Rgba INK{255, 45, 166, 255};

model::AnnotationDocument strokes(int count) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    model::AnnotationDocument doc;
    for (int i = 0; i < count; ++i) {
        Point p{300 + float(rng() % 1500), 300 + float(rng() % 700)};
        float heading = float(rng() % 628) / 100;
        std::vector<Point> pts{p};
        for (int k = 1; k < 60; ++k) {
            heading += turn(rng);
            p = p + Point{std::cos(heading) * 4, std::sin(heading) * 4};
            pts.push_back(p);
        }
        model::add(doc, model::Stroke{model::PenKind::Pen, std::move(pts)}, INK, 4);
    }
    return doc;
}

void frame_copy(benchmark::State& state) { lvbench::frame_copy(state, W, H); }

void move_drag_step(benchmark::State& state) {
    model::AnnotationDocument doc = strokes(1000);
    for (int i = 0; i < 8; ++i)
        model::add(doc, model::Candle{100 + 22.0f * float(i), 200, 180, 230, 210, 16, 1}, INK, 4);
    std::vector<uint64_t> ids = app::block_ids(doc, 1);
    app::Gesture gesture = app::gesture::Move{ids, {100, 200}, {0, 0}};
    app::FreehandState freehand;
    app::CanvasCache cache;
    render::Pixmap frame(W, H);
    app::CanvasPaintInputs in{.doc = doc, .tool = model::ToolMode::Select, .gesture = gesture,
                              .freehand = freehand, .ink = INK};
    app::paint_canvas(cache, in, frame.view());  // the strokes' coverage is kept from here on
    float dx = 1;
    for (auto _ : state) {
        dx = -dx;  // to and fro, so the block stays on screen
        model::translate_ids(doc, ids, dx, 0.5f * dx);
        app::paint_canvas(cache, in, frame.view());
        benchmark::DoNotOptimize(frame.data());
    }
}

void eraser_miss(benchmark::State& state) {
    model::AnnotationDocument doc = strokes(5000);
    for (auto _ : state) benchmark::DoNotOptimize(model::topmost_hit(doc, {20, 20}, 6));
}

BENCHMARK(frame_copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(move_drag_step)->Unit(benchmark::kMicrosecond);
BENCHMARK(eraser_miss)->Unit(benchmark::kMicrosecond);

void print_ratios(const lvbench::RunTimes& t) {
    auto ratio = [&](const char* a, const char* b, double goal) {
        if (auto r = t.ratio(a, b)) std::printf("%-15s / %s: %.2f (goal at most %.0f, CPU time)\n", a, b, *r, goal);
    };
    ratio("move_drag_step", "frame_copy", 30);
    ratio("eraser_miss", "frame_copy", 1);
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
