// One event through the core — dispatch, then sync_frame with its presentation — at
// 1920 × 1080, in the headless shell.
//   frame_copy          the reference: copying one full frame
//   stroke_move_step    a pointer move while a pen stroke is drawn (the canvas is painted
//                       and pushed)
//   stroke_paint_only   painting that same canvas frame alone, without the step around it
//   hover_change_step   the pointer moving between two toolbar buttons (the toolbar is
//                       painted, the tooltip timer restarted)
//   idle_toolbar_step   a pointer move over the toolbar's grip (nothing is pushed)
// After the run the ratios to frame_copy are printed.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/app.h"
#include "app/frame.h"
#include "frame_copy.h"
#include "platform/headless/simulator.h"
#include "ratio_report.h"

namespace {

using platform::PointerPhase;
using platform::SurfaceId;

platform::MonitorInfo full_hd() { return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f}; }

void frame_copy(benchmark::State& state) { lvbench::frame_copy(state, 1920, 1080); }

void stroke_move_step(benchmark::State& state) {
    platform::Simulator sim(full_hd());
    sim.start();
    sim.hotkey(1);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 400, 400);
    int n = 0;
    for (auto _ : state) {
        // A zigzag of 150 points, then the stroke starts over (outside the timing).
        float x = 400 + float(n % 150) * 4, y = (n % 2) ? 420.0f : 400.0f;
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, x, y);
        if (++n % 150 == 0) {
            state.PauseTiming();
            sim.app().tools.gesture = app::gesture::Stroke{{{400, 400}}, model::PenKind::Pen};
            state.ResumeTiming();
        }
    }
    if (!sim.app().document.annotations.empty()) state.SkipWithError("the stroke was committed");
}

void stroke_paint_only(benchmark::State& state) {
    platform::Simulator sim(full_hd());
    sim.start();
    sim.hotkey(1);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 400, 400);
    for (int n = 1; n < 75; ++n)
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 400 + float(n) * 4, (n % 2) ? 420.0f : 400.0f);
    render::Pixmap frame(1920, 1080);
    for (auto _ : state) {
        app::paint_canvas_frame(sim.app(), frame.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void hover_change_step(benchmark::State& state) {
    platform::Simulator sim(full_hd());
    sim.start();
    auto a = *sim.button_centre(3), b = *sim.button_centre(4);
    int n = 0;
    for (auto _ : state) {
        auto p = (n++ % 2) ? a : b;
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, p.x, p.y);
    }
}

void idle_toolbar_step(benchmark::State& state) {
    platform::Simulator sim(full_hd());
    sim.start();
    int pushes = sim.shell().surface(SurfaceId::Toolbar).push_count;
    int n = 0;
    for (auto _ : state) sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, float(4 + (n++ % 4)));
    if (sim.shell().surface(SurfaceId::Toolbar).push_count != pushes) state.SkipWithError("an idle move pushed");
}

BENCHMARK(frame_copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(stroke_move_step)->Unit(benchmark::kMicrosecond);
BENCHMARK(stroke_paint_only)->Unit(benchmark::kMicrosecond);
BENCHMARK(hover_change_step)->Unit(benchmark::kMicrosecond);
BENCHMARK(idle_toolbar_step)->Unit(benchmark::kMicrosecond);

void print_ratios(const lvbench::RunTimes& t) {
    for (const char* name : {"stroke_move_step", "stroke_paint_only", "hover_change_step", "idle_toolbar_step"})
        if (auto r = t.ratio(name, "frame_copy")) std::printf("%-18s / frame_copy: %.3f\n", name, *r);
    // What the step costs beyond painting the frame it shows.
    if (auto r = t.ratio("stroke_move_step", "stroke_paint_only"))
        std::printf("stroke_move_step   / stroke_paint_only: %.3f\n", *r);
}

}  // namespace

// Here the ratios are taken on wall time.
int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Real, print_ratios); }
