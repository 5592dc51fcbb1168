// The Replay's cost per animation tick and per navigation step, against the cheapest
// thing a frame can cost: one copy of a 1920 × 1080 pixmap.
//
//   Reference_FrameCopy     the reference: copying a full 1920 × 1080 frame
//   PlaybackTick_240Bars    one playback tick at 20× on a maximised chart showing 240 bars:
//                           advance, keep in view, re-anchor 100 drawings, repaint the chart
//                           layer and copy it into the frame (goal: at most 15 × the reference)
//   DayJump                 a jump to another day (bars binary-searched), no repaint
//   StepBack                one bar back, no repaint (goal for both: at most 2 × the reference)
//   ChartTick_4K/damage     one playback tick through the whole program (the animation timer,
//                           sync_frame, the canvas painted and pushed) with a 1600 × 900 chart
//                           of 240 bars on a 3840 × 2160 canvas, 1,000 strokes elsewhere and a
//                           few over the chart that follow it
//   ChartTick_4K/whole      the same tick as it was before the chart reported its damage: the
//                           whole canvas flagged, the static layer rendered again and the
//                           whole frame painted and pushed
//   Reference_FrameCopy_4K  their reference: copying a full 3840 × 2160 frame
// After the table the ratios to the references are printed, on processor time.
//
//   build/linux/bench/replay/replay_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "app/app.h"
#include "app/frame.h"
#include "app/replay/anchor.h"
#include "app/replay/replay.h"
#include "app/replay/chart_paint.h"
#include "app/replay/session.h"
#include "frame_copy.h"
#include "platform/headless/simulator.h"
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

const char* font_dir() { return std::getenv("LV_FONT_DIR") ? std::getenv("LV_FONT_DIR") : "build/linux/fonts"; }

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
    auto text = render::TextRenderer::load_from_folder(font_dir());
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

constexpr int32_t W4K = 3840, H4K = 2160;

void Reference_FrameCopy_4K(benchmark::State& state) { lvbench::frame_copy(state, W4K, H4K); }
BENCHMARK(Reference_FrameCopy_4K)->Unit(benchmark::kMillisecond);

// Freehand strokes of 60 points wandering over the canvas, kept off the chart's area.
void add_strokes_beside(model::AnnotationDocument& doc, int count, const base::RectF& chart) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    for (int i = 0; i < count;) {
        std::vector<base::Point> pts{{float(rng() % uint32_t(W4K)), float(rng() % uint32_t(H4K))}};
        float heading = float(rng() % 628) / 100;
        for (int k = 1; k < 60; ++k) {
            heading += turn(rng);
            pts.push_back(pts.back() + base::Point{std::cos(heading) * 4, std::sin(heading) * 4});
        }
        float l = pts[0].x, t = pts[0].y, r = l, b = t;
        for (base::Point p : pts) {
            l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
        }
        const base::RectF box{l - 4, t - 4, r - l + 8, b - t + 8};
        if (box.x < 0 || box.y < 0 || box.right() > W4K || box.bottom() > H4K) continue;
        if (box.right() > chart.x && box.x < chart.right() && box.bottom() > chart.y && box.y < chart.bottom()) continue;
        model::add(doc, model::Stroke{model::PenKind::Pen, std::move(pts)}, {255, 45, 166, 255}, 4);
        ++i;
    }
}

// state.range(0): 1 repaints only the chart's areas, 0 flags the whole canvas and drops the
// static layer's key before each tick, as the program did before.
void ChartTick_4K(benchmark::State& state) {
    const bool damage = state.range(0) != 0;
    const base::RectF area{1200, 700, 1600, 900};
    platform::Simulator sim({{0, 0, W4K, H4K}, {0, 0, W4K, H4K - 40}, 1}, font_dir());
    sim.start();
    app::App& a = sim.app();
    add_strokes_beside(a.document, 1000, area);
    auto created = app::create_replay(carried(), area, ui::day_from_date(2026, 6, 10));
    a.replay.open = std::move(created->replay);
    a.replay.anchor = app::ChartAnchor{.valid = false, .mapping = {}, .next_id = a.document.next_id, .ids = {}};
    for (int i = 0; i < 4; ++i) app::replay_command(a, app::ReplayCommand::ZoomOut);
    a.replay.open->cursor += 12 * 300;
    app::keep_current_in_view(*a.replay.open, app::series_of(*a.replay.open));
    // A few drawings over the chart: they follow it.
    for (int i = 0; i < 5; ++i) {
        const float x = area.x + 200 + float(i) * 250, y = area.y + 300 + float(i % 3) * 120;
        model::add(a.document, model::Stroke{model::PenKind::Pen, {{x, y}, {x + 60, y - 40}, {x + 120, y + 10}}},
                   {255, 214, 10, 255}, 4);
    }
    a.replay.speed_index = 3;
    app::replay_command(a, app::ReplayCommand::PlayPause);
    app::sync_frame(a, sim.shell());
    const auto& canvas = sim.shell().surface(platform::SurfaceId::Canvas);
    const uint64_t cursor = a.replay.open->cursor;
    const int pushes = canvas.push_count, partial = canvas.partial_push_count;
    for (auto _ : state) {
        // The animation timer runs every 16 ms and the tick comes every 250 ms: the frames
        // before it change nothing, the one at 256 ms advances the cursor.
        sim.advance_ms(240);
        if (!damage) {
            a.dirty.canvas = true;
            a.canvas_cache.key = app::StaticLayerKey{};
        }
        sim.advance_ms(16);
    }
    if (a.replay.open->cursor < cursor + state.iterations()) state.SkipWithError("a tick did not advance");
    state.counters["pushes"] = double(canvas.push_count - pushes);
    state.counters["partial"] = double(canvas.partial_push_count - partial);
}
BENCHMARK(ChartTick_4K)->ArgName("damage")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
        for (const char* name : {"ChartTick_4K/damage:1", "ChartTick_4K/damage:0"}) {
            if (auto r = t.ratio(name, "Reference_FrameCopy_4K"))
                std::printf("%-22s / Reference_FrameCopy_4K: %.3f (CPU time)\n", name, *r);
        }
        if (auto r = t.ratio("ChartTick_4K/damage:0", "ChartTick_4K/damage:1"))
            std::printf("whole canvas / chart areas only, one tick at 4K: %.1f\n", *r);
    });
}
