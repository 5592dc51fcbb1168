// One 40-character line at 22 px with every glyph already in the cache: the cost of
// each label, tooltip and candle number once the program has warmed up.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "base/utf8.h"
#include "font_file.h"

namespace {

// 40 code points, accents and an arrow included, as the interface's texts have them.
constexpr const char* LINE = "Pre\xC3\xA7o de entrada 128.455 \xE2\x86\x92 alvo em 10h30";

void BM_DrawLine40Chars22pxWarm(benchmark::State& state) {
    render::TextRenderer font = bench_font();
    if (!font.has_font() || base::utf8_decode(LINE).size() != 40) {
        state.SkipWithError("font missing or line not 40 code points");
        return;
    }
    render::Pixmap target(600, 40);
    target.fill(render::premultiply(base::rgb(35, 37, 41, 247)));
    font.draw_line(target, LINE, 4.3f, 28, 22, base::rgb(232, 233, 236));  // warm the cache
    for (auto _ : state) {
        font.draw_line(target, LINE, 4.3f, 28, 22, base::rgb(232, 233, 236));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_DrawLine40Chars22pxWarm);

void BM_MeasureLine40Chars22pxWarm(benchmark::State& state) {
    render::TextRenderer font = bench_font();
    if (!font.has_font()) {
        state.SkipWithError("font missing");
        return;
    }
    font.measure_line(LINE, 22);
    for (auto _ : state) benchmark::DoNotOptimize(font.measure_line(LINE, 22));
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_MeasureLine40Chars22pxWarm);

// Reference: cairo drawing the same line in the same font and size into the same kind of
// pixmap (its ARGB32 is our premultiplied layout), its glyph cache warm too.
void BM_DrawLine40Chars22pxWarm_CairoReference(benchmark::State& state) {
    render::Pixmap target(600, 40);
    target.fill(render::premultiply(base::rgb(35, 37, 41, 247)));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.data()), CAIRO_FORMAT_ARGB32, target.width(), target.height(),
        target.width() * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 22);
    cairo_set_source_rgb(cr, 232 / 255.0, 233 / 255.0, 236 / 255.0);
    auto draw = [&] {
        cairo_move_to(cr, 4.3, 28);
        cairo_show_text(cr, LINE);
    };
    draw();
    for (auto _ : state) {
        draw();
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_DrawLine40Chars22pxWarm_CairoReference);

// The same line with an empty cache: what the first frame pays for every new size.
void BM_DrawLine40Chars22pxCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        render::TextRenderer font = bench_font();
        render::Pixmap target(600, 40);
        state.ResumeTiming();
        font.draw_line(target, LINE, 4.3f, 28, 22, base::rgb(232, 233, 236));
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_DrawLine40Chars22pxCold);

}  // namespace
