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
#include <map>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "platform/headless/simulator.h"

namespace {

using platform::PointerPhase;
using platform::SurfaceId;

platform::MonitorInfo full_hd() { return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f}; }

void frame_copy(benchmark::State& state) {
    render::Pixmap layer(1920, 1080), frame(1920, 1080);
    layer.fill(render::make_pixel(0, 0, 0, 1));
    for (auto _ : state) {
        frame.view().copy_from(layer.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            times_[r.benchmark_name()] = r.GetAdjustedRealTime() * multiplier(r.time_unit);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double ref = times_.count("frame_copy") ? times_["frame_copy"] : 0;
        if (ref <= 0) return;
        for (const char* name : {"stroke_move_step", "stroke_paint_only", "hover_change_step", "idle_toolbar_step"})
            if (times_.count(name)) std::printf("%-18s / frame_copy: %.3f\n", name, times_[name] / ref);
        // What the step costs beyond painting the frame it shows.
        if (times_.count("stroke_move_step") && times_.count("stroke_paint_only") && times_["stroke_paint_only"] > 0)
            std::printf("stroke_move_step   / stroke_paint_only: %.3f\n",
                        times_["stroke_move_step"] / times_["stroke_paint_only"]);
    }

private:
    static double multiplier(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1e-9;
            case benchmark::kMicrosecond: return 1e-6;
            case benchmark::kMillisecond: return 1e-3;
            case benchmark::kSecond: return 1;
        }
        return 1;
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
