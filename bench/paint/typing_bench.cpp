// Typing into an open text editor over 1,000 committed pen strokes at 1920 × 1080, against
// the bare copy of a full frame. Each iteration types one more character (or, past 40,
// takes one back) and paints the frame as the App does: the static layer must stay cached,
// so a keystroke costs the copy plus the editor's text, caret and frame.
//   frame_copy    the reference: copying a full static layer into the frame
//   typing_frame  one keystroke's frame painted whole
//   typing_damage one keystroke's frame as the App paints it: only the editor's old and new
//                 boxes (the live items' damage) are repainted over the frame before
// After the run the ratios typing_frame / frame_copy and typing_damage / frame_copy are
// printed (processor time; the goal is at most 1.3).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "../text/font_file.h"
#include "app/paint.h"
#include "frame_copy.h"
#include "ratio_report.h"

namespace {

using base::Point;

const base::Rgba INK{255, 45, 166, 255};
constexpr int32_t W = 1920, H = 1080;

model::AnnotationDocument document_with_strokes(int count) {
    std::mt19937 rng(1234);
    model::AnnotationDocument doc;
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    for (int i = 0; i < count; ++i) {
        std::vector<Point> pts{{float(rng() % W), float(rng() % H)}};
        float heading = float(rng() % 628) / 100;
        for (int k = 1; k < 60; ++k) {
            heading += turn(rng);
            Point p = pts.back() + Point{std::cos(heading) * 4, std::sin(heading) * 4};
            pts.push_back({std::clamp(p.x, 0.0f, float(W - 1)), std::clamp(p.y, 0.0f, float(H - 1))});
        }
        model::add(doc, model::Stroke{model::PenKind::Pen, std::move(pts)}, INK, 4);
    }
    return doc;
}

void frame_copy(benchmark::State& state) { lvbench::frame_copy(state, W, H); }

// One keystroke: type a code point (or, past 40 bytes, go back to 10).
void type_one(app::TextEditor& editor, size_t& next) {
    const std::string_view keys = "suporte e resistência ";
    if (editor.text.size() > 40) {
        editor.text.resize(10);
        return;
    }
    size_t start = next;
    // One code point, é and ê included.
    do ++next;
    while (next < keys.size() && (uint8_t(keys[next]) & 0xC0) == 0x80);
    editor.text.append(keys.substr(start, next - start));
    if (next >= keys.size()) next = 0;
}

void typing(benchmark::State& state, bool damage_only) {
    const render::TextRenderer font = bench_font();
    if (!font.has_font()) {
        state.SkipWithError("no font");
        return;
    }
    const model::AnnotationDocument doc = document_with_strokes(1000);
    app::Gesture gesture;
    app::FreehandState freehand;
    app::CanvasCache cache;
    render::Pixmap frame(W, H);
    app::TextEditor editor{.text = "Olá, turma", .edited = {}, .origin = {600, 500}, .px = 22, .colour = INK};
    auto inputs = [&] {
        return app::CanvasPaintInputs{.doc = doc,
                                      .tool = model::ToolMode::Text,
                                      .gesture = gesture,
                                      .freehand = freehand,
                                      .ink = INK,
                                      .pointer = Point{640, 510},
                                      .text = &font,
                                      .editor = &editor};
    };
    app::paint_canvas(cache, inputs(), frame.view());
    const uint64_t renders = cache.renders;
    size_t next = 0;
    app::CanvasDamage live;
    live.live = true;
    for (auto _ : state) {
        type_one(editor, next);
        if (damage_only) app::paint_canvas_damage(cache, inputs(), frame.view(), live);
        else app::paint_canvas(cache, inputs(), frame.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    if (cache.renders != renders) state.SkipWithError("the static layer was rendered again while typing");
}

BENCHMARK(frame_copy)->Unit(benchmark::kMicrosecond);
void typing_frame(benchmark::State& state) { typing(state, false); }
void typing_damage(benchmark::State& state) { typing(state, true); }

BENCHMARK(typing_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(typing_damage)->Unit(benchmark::kMicrosecond);

void print_ratios(const lvbench::RunTimes& t) {
    for (const char* name : {"typing_frame", "typing_damage"})
        if (auto r = t.ratio(name, "frame_copy"); r && *r > 0)
            std::printf("%s / frame_copy at 1920x1080: %.2f (CPU time; goal at most 1.3)\n", name, *r);
}

}  // namespace

int main(int argc, char** argv) { return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, print_ratios); }
