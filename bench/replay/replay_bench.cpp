// The Replay's cost per animation tick and per navigation step, against the cheapest
// thing a frame can cost: one copy of a 1920 × 1080 pixmap.
//
//   Reference_FrameCopy     the reference: copying a full 1920 × 1080 frame
//   PlaybackTick_240Bars    one playback tick at 20× on a maximised chart showing 240 bars:
//                           advance, keep in view, re-anchor 100 drawings, repaint the chart
//                           layer and copy it into the frame (goal: at most 15 × the reference)
//   DayJump                 a jump to another day (bars binary-searched), no repaint
//   StepBack                one bar back, no repaint (goal for both: at most 2 × the reference)
// After the table the three ratios to the reference are printed, on processor time.
//
//   build/linux/bench/replay/replay_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/replay/anchor.h"
#include "app/replay/chart_paint.h"
#include "app/replay/session.h"
#include "frame_copy.h"
#include "ratio_report.h"
#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "ui/calendar.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

const model::Tape& carried() {
    static const model::Tape tape = model::load_tape();
    return tape;
}

app::ReplayState open_replay() {
    auto created = app::create_replay(carried(), {100, 100, 900, 600}, ui::day_from_date(2026, 6, 10));
    app::ReplayState r = std::move(created->replay);
    app::toggle_maximize(r, {0, 0, float(W), float(H)});
    // 60 → 90 → 135 → 203 → 240 bars across.
    for (int i = 0; i < 4; ++i) app::zoom(r, app::series_of(r), app::ZoomDirection::Out);
    return r;
}

void Reference_FrameCopy(benchmark::State& state) { lvbench::frame_copy(state, W, H); }
BENCHMARK(Reference_FrameCopy);

void PlaybackTick_240Bars(benchmark::State& state) {
    app::ReplayState r = open_replay();
    r.cursor += 12 * 300;
    app::keep_current_in_view(r, app::series_of(r));
    model::AnnotationDocument doc;
    app::ChartAnchor anchor;
    anchor.next_id = 0;
    for (int i = 0; i < 100; ++i) {
        float x = 200 + float(i) * 15, y = 200 + float(i % 40) * 15;
        model::add(doc, model::Trade{model::TradeTool::HorizontalLine, {x, y}, {x + 300, y}}, {255, 0, 0, 255}, 2);
    }
    app::reanchor_drawings(anchor, doc, r, 1);
    auto text = render::TextRenderer::load_from_folder(std::getenv("LV_FONT_DIR") ? std::getenv("LV_FONT_DIR")
                                                                                  : "build/linux/fonts");
    render::Pixmap layer(W, H), frame(W, H);
    base::Instant now{0};
    app::play_pause(r, now);
    for (auto _ : state) {
        now = now + base::Duration::from_ms(256);
        if (r.cursor >= r.ticks.size()) r.cursor = r.ticks.size() / 2;
        app::playback_tick(r, now, 3);
        app::reanchor_drawings(anchor, doc, r, 1);
        layer.fill(0x01000000);
        app::paint_chart(layer.view(), r, app::ChartPaintOptions{}, text);
        std::memcpy(frame.data(), layer.data(), size_t(W) * size_t(H) * 4);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(PlaybackTick_240Bars)->Unit(benchmark::kMillisecond);

void DayJump(benchmark::State& state) {
    app::ReplayState r = open_replay();
    const int64_t days[2] = {ui::day_from_date(2026, 4, 15), ui::day_from_date(2026, 9, 22)};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::jump_to_day(r, days[i++ & 1]));
    }
}
BENCHMARK(DayJump);

void StepBack(benchmark::State& state) {
    app::ReplayState r = open_replay();
    const uint64_t start = r.cursor + 12 * 400;
    r.cursor = start;
    for (auto _ : state) {
        if (app::replay_current_bar(r) < 100) r.cursor = start;
        benchmark::DoNotOptimize(app::step_back(r));
    }
}
BENCHMARK(StepBack);

}  // namespace

int main(int argc, char** argv) {
    return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, [](const lvbench::RunTimes& t) {
        auto ratio = [&](const char* name, double goal) {
            if (auto r = t.ratio(name, "Reference_FrameCopy"))
                std::printf("%-20s / Reference_FrameCopy: %.3f (goal at most %.0f, CPU time)\n", name, *r, goal);
        };
        ratio("PlaybackTick_240Bars", 15);
        ratio("DayJump", 2);
        ratio("StepBack", 2);
    });
}
