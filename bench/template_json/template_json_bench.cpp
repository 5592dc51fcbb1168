// Loading 100 template files of 1,000 stroke points each (ten freehand strokes of 100
// points, coordinates with a float's full digits) and writing one.
//   Reference_NlohmannParse  the reference: nlohmann::json::parse of the same 100 texts into
//                            its own document, with none of the reader's checks
//   LoadTemplates            template_from_json of the 100 texts (the goal: within 1.5 × the
//                            reference)
//   WriteTemplate            template_to_json of one template

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/template_json.h"

namespace {

// Each file holds 10 strokes of 100 points, which is 1,000 points.
constexpr int FILES = 100;
constexpr int STROKES = 10;
constexpr int POINTS = 100;

// The seed makes each file different but repeatable from run to run; each stroke is a 3 px random
// walk that turns by up to ±0.5 rad per step, starting with x in 20 to 619 and y in 20 to 339.
model::Template make_template(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
    model::Template t;
    t.id = 1733000000000 + seed;
    t.name = "Modelo " + std::to_string(seed + 1);
    t.width = 640;
    t.height = 360;
    for (int s = 0; s < STROKES; ++s) {
        model::Stroke stroke{model::PenKind::Pen, {}};
        model::Point p{20 + float(rng() % 600), 20 + float(rng() % 320)};
        // rng() % 628 / 100 gives a starting heading between 0 and 6.27 rad.
        float heading = float(rng() % 628) / 100;
        for (int k = 0; k < POINTS; ++k) {
            stroke.points.push_back(p);
            heading += turn(rng);
            p = p + model::Point{std::cos(heading) * 3, std::sin(heading) * 3};
        }
        t.items.push_back({model::Rgba{255, 45, 166, 255}, 4, std::move(stroke)});
    }
    return t;
}

// The texts are made once by the writer under test, so loading reads exactly what template_to_json
// produces.
const std::vector<std::string>& files() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int i = 0; i < FILES; ++i) out.push_back(model::template_to_json(make_template(uint32_t(i))));
        return out;
    }();
    return texts;
}

// Reports the size of all 100 texts times the number of iterations, because one iteration reads
// every file.
void set_bytes(benchmark::State& state) {
    int64_t bytes = 0;
    for (const std::string& f : files()) bytes += int64_t(f.size());
    state.SetBytesProcessed(bytes * int64_t(state.iterations()));
}

void BM_Reference_NlohmannParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& f : files()) {
            // With no callback and allow_exceptions false, bad text yields a discarded value
            // instead of throwing.
            nlohmann::json doc = nlohmann::json::parse(f, nullptr, false);
            benchmark::DoNotOptimize(doc);
        }
    }
    set_bytes(state);
}
BENCHMARK(BM_Reference_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_LoadTemplates(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& f : files()) {
            auto t = model::template_from_json(f);
            // A failed read marks the run as an error but does not leave the loop.
            if (!t) state.SkipWithError(t.error().c_str());
            benchmark::DoNotOptimize(t);
        }
    }
    set_bytes(state);
}
BENCHMARK(BM_LoadTemplates)->Unit(benchmark::kMillisecond);

void BM_WriteTemplate(benchmark::State& state) {
    const model::Template t = make_template(7);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = model::template_to_json(t);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // Only one template is written per iteration, so the bytes are the size of one text times the
    // number of iterations.
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_WriteTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
