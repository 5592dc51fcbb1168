// What one pointer move costs the core while a pen stroke is drawn: dispatch, then
// sync_frame with the canvas painted and pushed (the headless shell's push only records),
// against one copy of a full frame of the same size, side by side in one run.
//   frame_copy/W/H                      the reference: one full-frame copy
//   pen_move/W/H/scale×10/strokes       one move of the Draw tool's pen (width preset 4),
//                                       segments of 5 to 40 px wandering over the screen,
//                                       with 0 or 1,000 strokes already on the canvas
// A stroke is released, undone and started again every 100 moves, outside the timing, so
// the stroke being drawn is 0 to 100 segments long and the canvas keeps its strokes.
// After the table one line per case gives pen_move / frame_copy on CPU time, with the
// goal: at most 0.25 at 1920 × 1080 and 0.1 at 3840 × 2160.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "app/app.h"
#include "frame_copy.h"
#include "platform/headless/simulator.h"
#include "ratio_report.h"

namespace {

using platform::PointerPhase;
using platform::SurfaceId;

const base::Rgba INK{255, 45, 166, 255};
constexpr int32_t HOTKEY_DRAW = 1, HOTKEY_UNDO = 3;
constexpr int MOVES_PER_STROKE = 100;

// Committed freehand strokes scattered over the screen, 60 points of about 4 px each.
void add_strokes(model::AnnotationDocument& doc, int count, int32_t w, int32_t h, float s) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    for (int i = 0; i < count; ++i) {
        std::vector<base::Point> pts{{float(rng() % uint32_t(w)), float(rng() % uint32_t(h))}};
        float heading = float(rng() % 628) / 100;
        for (int k = 1; k < 60; ++k) {
            heading += turn(rng);
            base::Point p = pts.back() + base::Point{std::cos(heading) * 4 * s, std::sin(heading) * 4 * s};
            pts.push_back({std::clamp(p.x, 0.0f, float(w - 1)), std::clamp(p.y, 0.0f, float(h - 1))});
        }
        model::add(doc, model::Stroke{model::PenKind::Pen, std::move(pts)}, INK, 4 * s);
    }
}

// The pointer of a hand drawing: steps of 5 to 40 px, turning gently, kept on screen.
struct Hand {
    std::mt19937 rng{42};
    base::Point at;
    float heading = 0.7f;
    int32_t w, h;

    Hand(int32_t width, int32_t height) : at{float(width) / 2, float(height) / 2}, w(width), h(height) {}
    base::Point next() {
        heading += std::uniform_real_distribution<float>(-0.6f, 0.6f)(rng);
        const float step = std::uniform_real_distribution<float>(5, 40)(rng);
        base::Point p = at + base::Point{std::cos(heading) * step, std::sin(heading) * step};
        if (p.x < 50 || p.y < 50 || p.x > float(w - 50) || p.y > float(h - 50)) {
            heading += 3.14159f;  // turn back from the edge
            p = at + base::Point{std::cos(heading) * step, std::sin(heading) * step};
        }
        at = p;
        return p;
    }
};

void frame_copy(benchmark::State& state) {
    lvbench::frame_copy(state, int32_t(state.range(0)), int32_t(state.range(1)));
}

void pen_move(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const float s = float(state.range(2)) / 10;
    const int strokes = int(state.range(3));
    platform::Simulator sim({{0, 0, w, h}, {0, 0, w, h - 40}, s});
    sim.start();
    add_strokes(sim.app().document, strokes, w, h, s);
    sim.hotkey(HOTKEY_DRAW);
    Hand hand(w, h);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, hand.at.x, hand.at.y);
    int moves = 0;
    for (auto _ : state) {
        const base::Point p = hand.next();
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, p.x, p.y);
        if (++moves % MOVES_PER_STROKE == 0) {
            state.PauseTiming();
            sim.pointer(SurfaceId::Canvas, PointerPhase::Release, p.x, p.y);
            sim.hotkey(HOTKEY_UNDO);
            sim.pointer(SurfaceId::Canvas, PointerPhase::Press, p.x, p.y);
            state.ResumeTiming();
        }
    }
    if (sim.app().document.annotations.size() != size_t(strokes)) state.SkipWithError("the strokes on the canvas changed");
    state.counters["pushes"] = double(sim.shell().surface(SurfaceId::Canvas).push_count);
}

BENCHMARK(frame_copy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(pen_move)
    ->ArgsProduct({{1920}, {1080}, {10, 20}, {0, 1000}})
    ->ArgsProduct({{3840}, {2160}, {10, 20}, {0, 1000}})
    ->Unit(benchmark::kMicrosecond);

// After the usual table, each pen_move against the frame copy of its size.
void print_ratios(const lvbench::RunTimes& t) {
    for (const auto& [key, seconds] : t.all()) {
        int w = 0, h = 0, s10 = 0, strokes = 0;
        if (std::sscanf(key.c_str(), "pen_move/%d/%d/%d/%d", &w, &h, &s10, &strokes) != 4) continue;
        const auto r = t.ratio(key, "frame_copy/" + std::to_string(w) + "/" + std::to_string(h));
        if (!r) continue;
        const double goal = w >= 3840 ? 0.1 : 0.25;
        std::printf("pen_move / frame_copy at %dx%d scale %.1f, %4d strokes: %.3f (goal <= %.2f, CPU time)\n", w, h,
                    s10 / 10.0, strokes, *r, goal);
    }
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
