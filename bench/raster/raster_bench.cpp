// The same scenes drawn by our rasteriser and by cairo, side by side in one process, on
// 1920 × 1080 pixmaps. After the usual table it prints one line per scene:
//   ratio <scene> <our time / cairo's time>
// (below 1 means we are faster), from CPU time per iteration (the median of the
// repetitions when --benchmark_repetitions is given): the machines these run on
// are shared, and CPU time is what the drawing itself costs.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "frame_copy.h"
#include "ratio_report.h"
#include "render/raster/raster.h"

using namespace render;

namespace {

// Size of every pixmap here, and also the bounds that the random scene positions are drawn from.
constexpr int W = 1920, H = 1080;

// One polyline and its colour, used both for the freehand pens and for the dashed polylines.
struct Stroke2 {
    std::vector<base::Point> points;
    base::Rgba colour;
};

// Centre and radius of a filled circle.
struct Disc {
    float x, y, r;
    base::Rgba colour;
};

struct Rect {
    base::RectF r;
    base::Rgba colour;
};

// The four shape lists that the benchmarks draw from; the "ours" and cairo variants of a scene
// read the same list.
struct Scenes {
    std::vector<Stroke2> pens;      // freehand strokes, 10–40 points
    std::vector<Disc> discs;        // radius 3–60
    std::vector<Stroke2> dashed;    // polylines stroked with dashes
    std::vector<Rect> rects;        // translucent rectangles
};

// Built on the first call only, as a function-local static, from a fixed seed, so both renderers
// draw identical shapes on every run: 1000 pens, 1000 discs, 200 dashed polylines and 200
// rectangles.
const Scenes& scenes() {
    static const Scenes s = [] {
        Scenes out;
        std::mt19937 rng(20261212);
        // Each call makes a fresh distribution but draws from the shared rng, so the order of the
        // calls below fixes every shape; reordering them changes the scenes.
        auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
        auto colour = [&](uint8_t alpha) {
            return base::Rgba{uint8_t(rng() % 256), uint8_t(rng() % 256), uint8_t(rng() % 256), alpha};
        };
        // Random walk of n points that starts at least 50 px inside the frame, turns by up to ±0.6
        // rad per step and moves between 0.5 and 1.5 × step; later points may leave the frame.
        auto walk = [&](int n, float step) {
            std::vector<base::Point> pts;
            base::Point p{uni(50, W - 50), uni(50, H - 50)};
            float heading = uni(0, 6.283f);
            for (int i = 0; i < n; ++i) {
                pts.push_back(p);
                heading += uni(-0.6f, 0.6f);
                float d = uni(step * 0.5f, step * 1.5f);
                p = {p.x + d * std::cos(heading), p.y + d * std::sin(heading)};
            }
            return pts;
        };
        // 10 + rng() % 31 gives 10 to 40 points, 8 px apart on average.
        for (int i = 0; i < 1000; ++i) out.pens.push_back({walk(10 + int(rng() % 31), 8), colour(255)});
        for (int i = 0; i < 1000; ++i) out.discs.push_back({uni(0, W), uni(0, H), uni(3, 60), colour(255)});
        // 6 + rng() % 10 gives 6 to 15 points, about 40 px apart, which is long enough for several
        // dashes per segment.
        for (int i = 0; i < 200; ++i) out.dashed.push_back({walk(6 + int(rng() % 10), 40), colour(255)});
        for (int i = 0; i < 200; ++i)
            out.rects.push_back({{uni(-50, W), uni(-50, H), uni(20, 400), uni(20, 300)}, colour(uint8_t(40 + rng() % 160))});
        return out;
    }();
    return s;
}

// The freehand path: quadratics through the midpoints of the captured points.
Path pen_path(const std::vector<base::Point>& p) {
    Path path;
    path.move_to(p[0]);
    // Each interior point becomes a control point, and the curve ends halfway to the next point;
    // for A, B, C this gives move A, quad via B to (B+C)/2, then line to C. p must not be empty,
    // and with two points only the line is drawn.
    for (size_t i = 1; i + 1 < p.size(); ++i) path.quad_to(p[i], (p[i] + p[i + 1]) * 0.5f);
    path.line_to(p.back());
    return path;
}

// cairo has no quadratic curves, so each one is raised to a cubic with controls at start + 2/3 (c
// − start) and end + 2/3 (c − end), which traces the same curve as pen_path.
void cairo_pen_path(cairo_t* cr, const std::vector<base::Point>& p) {
    cairo_new_path(cr);
    cairo_move_to(cr, p[0].x, p[0].y);
    base::Point last = p[0];
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        base::Point c = p[i], e = (p[i] + p[i + 1]) * 0.5f;
        cairo_curve_to(cr, last.x + 2.0 / 3 * (c.x - last.x), last.y + 2.0 / 3 * (c.y - last.y), e.x + 2.0 / 3 * (c.x - e.x),
                       e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
        // The next segment starts from this midpoint, as the quad_to sequence in pen_path does.
        last = e;
    }
    cairo_line_to(cr, p.back().x, p.back().y);
}

// cairo takes components from 0 to 1, so each byte is divided by 255.
void cairo_rgba(cairo_t* cr, base::Rgba c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

// cairo draws straight into the pixmap's own memory, with a row stride of width × 4 bytes. The
// pixmap must outlive this object, and the destructor releases the context before the surface.
struct CairoTarget {
    explicit CairoTarget(Pixmap& pm) {
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pm.data()), CAIRO_FORMAT_ARGB32, pm.width(),
                                                      pm.height(), pm.width() * 4);
        cr = cairo_create(surface);
        // Curve flattening tolerance in device pixels; a smaller value means more line segments
        // per curve.
        cairo_set_tolerance(cr, 0.1);
    }
    ~CairoTarget() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Width 4 with round caps and joins; pen_strokes_cairo sets the same values by hand, so the two
// must be changed together.
Stroke pen_stroke() {
    Stroke s;
    s.width = 4;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    return s;
}

Stroke dash_stroke() {
    Stroke s;
    s.width = 3;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    s.dashes = {10, 8.8f};  // the dashed pen at width 4: on 2.5 w, off 2.2 w
    return s;
}

// 1. Freehand pen strokes.
void pen_strokes_ours(benchmark::State& st) {
    // The pixmap is never cleared, so each iteration paints over the last one and the timing
    // covers the drawing alone.
    Pixmap pm(W, H);
    const Stroke style = pen_stroke();
    for (auto _ : st) {
        // The Path is rebuilt inside the timed loop, as the cairo side rebuilds its path for each
        // stroke.
        for (const auto& s : scenes().pens) stroke_path(pm, pen_path(s.points), style, s.colour);
        benchmark::DoNotOptimize(pm.data());
    }
}
void pen_strokes_cairo(benchmark::State& st) {
    Pixmap pm(W, H);
    CairoTarget t(pm);
    cairo_set_line_width(t.cr, 4);
    cairo_set_line_cap(t.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(t.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(t.cr, 4);
    for (auto _ : st) {
        for (const auto& s : scenes().pens) {
            cairo_pen_path(t.cr, s.points);
            cairo_rgba(t.cr, s.colour);
            cairo_stroke(t.cr);
        }
        // Makes sure cairo's drawing has reached the pixmap memory before the iteration counts as
        // done.
        cairo_surface_flush(t.surface);
        benchmark::DoNotOptimize(pm.data());
    }
}

// 2. Filled discs.
void discs_ours(benchmark::State& st) {
    Pixmap pm(W, H);
    for (auto _ : st) {
        for (const auto& d : scenes().discs) {
            Path p;
            p.add_circle({d.x, d.y}, d.r);
            fill_path(pm, p, d.colour);
        }
        benchmark::DoNotOptimize(pm.data());
    }
}
void discs_cairo(benchmark::State& st) {
    Pixmap pm(W, H);
    CairoTarget t(pm);
    for (auto _ : st) {
        for (const auto& d : scenes().discs) {
            // The same four cubic quarter arcs as ours.
            Path p;
            // Our own circle is built here so that cairo gets exactly the same curves, and
            // building it is timed on this side too.
            p.add_circle({d.x, d.y}, d.r);
            cairo_new_path(t.cr);
            const auto& q = p.points();
            cairo_move_to(t.cr, q[0].x, q[0].y);
            // q[0] is the start and each following triple is two controls and an end point; i + 2
            // < size stops at the last complete triple, so 13 points would give i = 1, 4, 7, 10.
            for (size_t i = 1; i + 2 < q.size(); i += 3) cairo_curve_to(t.cr, q[i].x, q[i].y, q[i + 1].x, q[i + 1].y, q[i + 2].x, q[i + 2].y);
            cairo_close_path(t.cr);
            cairo_rgba(t.cr, d.colour);
            cairo_fill(t.cr);
        }
        cairo_surface_flush(t.surface);
        benchmark::DoNotOptimize(pm.data());
    }
}

// 3. Dashed strokes and translucent rectangles.
void dashes_rects_ours(benchmark::State& st) {
    Pixmap pm(W, H);
    const Stroke style = dash_stroke();
    for (auto _ : st) {
        for (const auto& s : scenes().dashed) {
            Path p;
            p.move_to(s.points[0]);
            // Plain line segments; the dashing comes entirely from the style.
            for (size_t i = 1; i < s.points.size(); ++i) p.line_to(s.points[i]);
            stroke_path(pm, p, style, s.colour);
        }
        for (const auto& r : scenes().rects) {
            Path p;
            p.add_rect(r.r);
            fill_path(pm, p, r.colour);
        }
        benchmark::DoNotOptimize(pm.data());
    }
}
void dashes_rects_cairo(benchmark::State& st) {
    Pixmap pm(W, H);
    CairoTarget t(pm);
    const Stroke style = dash_stroke();
    // Taken from the same Stroke and widened to the doubles that cairo_set_dash takes, so both
    // sides dash alike.
    const double dashes[] = {style.dashes[0], style.dashes[1]};
    cairo_set_line_width(t.cr, style.width);
    cairo_set_line_cap(t.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(t.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(t.cr, 4);
    for (auto _ : st) {
        cairo_set_dash(t.cr, dashes, 2, 0);
        for (const auto& s : scenes().dashed) {
            cairo_new_path(t.cr);
            cairo_move_to(t.cr, s.points[0].x, s.points[0].y);
            for (size_t i = 1; i < s.points.size(); ++i) cairo_line_to(t.cr, s.points[i].x, s.points[i].y);
            cairo_rgba(t.cr, s.colour);
            cairo_stroke(t.cr);
        }
        // Rectangles are drawn after all the strokes in both variants, so the translucent layers
        // overlap in the same order.
        for (const auto& r : scenes().rects) {
            cairo_new_path(t.cr);
            cairo_rectangle(t.cr, r.r.x, r.r.y, r.r.width, r.r.height);
            cairo_rgba(t.cr, r.colour);
            cairo_fill(t.cr);
        }
        cairo_surface_flush(t.surface);
        benchmark::DoNotOptimize(pm.data());
    }
}

// 4. A full-frame copy (the static layer into the frame, every frame).
void frame_copy_ours(benchmark::State& st) { lvbench::frame_copy(st, W, H); }
// The source pixmap gets one constant value and is wrapped as a second surface; with the SOURCE
// operator, paint replaces the destination pixels instead of blending them, which makes it a plain
// copy.
void frame_copy_cairo(benchmark::State& st) {
    Pixmap src(W, H), dst(W, H);
    src.fill(0x80402010u);
    CairoTarget t(dst);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(src.data()), CAIRO_FORMAT_ARGB32, W,
                                                             H, W * 4);
    cairo_set_operator(t.cr, CAIRO_OPERATOR_SOURCE);
    for (auto _ : st) {
        cairo_set_source_surface(t.cr, s, 0, 0);
        cairo_paint(t.cr);
        cairo_surface_flush(t.surface);
        benchmark::DoNotOptimize(dst.data());
    }
    // Only the extra source surface is released here; t releases its own context and surface when
    // it leaves scope.
    cairo_surface_destroy(s);
}

}  // namespace

BENCHMARK(pen_strokes_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(pen_strokes_cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(discs_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(discs_cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(dashes_rects_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(dashes_rects_cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(frame_copy_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(frame_copy_cairo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Ratios use CPU time, and the callback runs after the usual table.
    return lvbench::run_with_ratios(argc, argv, lvbench::Clock::Cpu, [](const lvbench::RunTimes& t) {
        // The names built here must match the registered function names; if a pair is missing,
        // ratio yields nothing and the line is skipped without a message.
        for (const std::string scene : {"pen_strokes", "discs", "dashes_rects", "frame_copy"})
            if (auto r = t.ratio(scene + "_ours", scene + "_cairo")) std::printf("ratio %s %.3f\n", scene.c_str(), *r);
    });
}
