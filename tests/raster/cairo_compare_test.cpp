// Our rasteriser against cairo, pixel by pixel, on a table of scenes.
//
// Tolerance. We compute each pixel's covered area exactly; cairo samples coverage on a
// grid of 15 rows per pixel (and 256 columns), so along a near-horizontal edge its value
// can be off by up to 1/15 of a pixel's area, about 17 levels of 255, and both flatten
// curves and round joins to within 0.1 px in their own ways. So:
//  * pixels where both images are uniform over the 3 × 3 neighbourhood (interiors and
//    empty space) must match within two levels: cairo truncates its premultiplied colour
//    to 8 bits where we round, one level, and a translucent layer on top adds one more;
//  * every other pixel within EDGE_TOLERANCE = 24 levels in every channel;
//  * the summed alpha of the whole image within 0.5 % (plus one pixel's worth).
// Dashes along a curve get a wider edge bound: cairo measures the pattern along its own
// flattening, up to about 0.15 px short of the true length by the end of a circle, and a
// butt end moved by δ px changes a pixel by δ·255.
// Shapes that overlap themselves (a star's crossings, a stroke over itself) are held to
// the same bound as the rest: rows where layers overlap are sampled, not summed.
// A real fault moves whole pixels' worth of coverage: a half-pixel shift changes edge
// pixels by about 128 levels, a missing cap, a wrong join, a gap in a dash or a wrong
// winding by up to 255, a seam between two fills by about 64. The last test shows each
// of those faults failing the comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cairo_reference.h"
#include "render/raster/raster.h"

using namespace render;
using raster_test::CairoCanvas;

namespace {

constexpr int EDGE_TOLERANCE = 24;

struct Op {
    Path path;
    base::Rgba colour;
    bool stroke = false;
    Stroke style;
    FillRule rule = FillRule::NonZero;
    Transform transform;

    Op(Path p, base::Rgba c, FillRule r = FillRule::NonZero) : path(std::move(p)), colour(c), rule(r) {}
    Op(Path p, base::Rgba c, Stroke s) : path(std::move(p)), colour(c), stroke(true), style(std::move(s)) {}
};

struct Scene {
    std::string name;
    int width = 96, height = 80;
    std::vector<Op> ops;
    int edge_tolerance = EDGE_TOLERANCE;
};

// The edge bound of dashes along curves (see the top).
constexpr int DASHED_CURVE_TOLERANCE = 40;

Stroke make_stroke(float width, LineCap cap, LineJoin join, float miter = 4, std::vector<float> dashes = {},
                   float phase = 0) {
    Stroke s;
    s.width = width;
    s.cap = cap;
    s.join = join;
    s.miter_limit = miter;
    s.dashes = std::move(dashes);
    s.dash_phase = phase;
    return s;
}

Path polyline(std::vector<base::Point> pts, bool closed = false) {
    Path p;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) p.move_to(pts[i]);
        else p.line_to(pts[i]);
    }
    if (closed) p.close();
    return p;
}

Path circle(float cx, float cy, float r) {
    Path p;
    p.add_circle({cx, cy}, r);
    return p;
}

// Two segments meeting at `angle` degrees, apex at (cx, cy).
Path wedge(float cx, float cy, float angle_deg, float len) {
    double h = angle_deg * M_PI / 360;
    return polyline({{float(cx - len * std::sin(h)), float(cy + len * std::cos(h))},
                     {cx, cy},
                     {float(cx + len * std::sin(h)), float(cy + len * std::cos(h))}});
}

const base::Rgba RED{220, 38, 38, 255}, BLUE{37, 99, 235, 255}, GREEN{22, 163, 74, 255};

std::vector<Scene> scenes() {
    std::vector<Scene> s;
    s.push_back({"filled circle", 96, 80, {{circle(40.3f, 35.7f, 25.2f), RED}}});
    {
        Path p;
        p.add_oval({8.4f, 12.2f, 77.3f, 41.9f});
        s.push_back({"ellipse", 96, 80, {{p, BLUE}}});
    }
    {
        Path p;
        p.add_round_rect({6.5f, 9.25f, 70.4f, 48.3f}, 11.7f);
        s.push_back({"rounded rectangle", 96, 80, {{p, GREEN}}});
    }
    {
        Path star;
        for (int i = 0; i < 5; ++i) {
            double a = -M_PI / 2 + i * 4 * M_PI / 5;
            base::Point q{float(48.2 + 34 * std::cos(a)), float(40.6 + 34 * std::sin(a))};
            if (i == 0) star.move_to(q);
            else star.line_to(q);
        }
        star.close();
        s.push_back({"self-intersecting star, non-zero", 96, 80, {{star, RED}}});
        s.push_back({"self-intersecting star, even-odd", 96, 80, {{star, RED, FillRule::EvenOdd}}});
    }
    {
        Path nested;
        nested.add_rect({5.5f, 4.25f, 80, 66});
        nested.add_circle({45.5f, 37.25f}, 24.3f);
        // An inner square against the outer contour's direction.
        Path both = nested;
        both.move_to(30.3f, 30.1f);
        both.line_to(30.3f, 45.6f);
        both.line_to(60.8f, 45.6f);
        both.line_to(60.8f, 30.1f);
        both.close();
        s.push_back({"nested contours, non-zero", 96, 80, {{both, BLUE}}});
        s.push_back({"nested contours, even-odd", 96, 80, {{both, BLUE, FillRule::EvenOdd}}});
    }
    {
        Path q;
        q.move_to(6, 70);
        q.quad_to({20, -20}, {48, 40});
        q.quad_to({76, 100}, {90, 10});
        q.close();
        s.push_back({"quadratic curves, filled", 96, 80, {{q, GREEN}}});
        Path c;
        c.move_to(5.5f, 60);
        c.cubic_to({20, -30}, {70, 120}, {90, 15.5f});
        s.push_back({"cubic curve, stroked", 96, 80, {{c, RED, make_stroke(5, LineCap::Round, LineJoin::Round)}}});
        s.push_back({"quadratic curves, stroked (crossing itself)", 96, 80,
                     {{q, BLUE, make_stroke(3.5f, LineCap::Butt, LineJoin::Miter)}}});
    }
    s.push_back({"0.5 px hairlines", 96, 80,
                 {{polyline({{4.2f, 10.5f}, {90.3f, 12.7f}, {20.1f, 70.4f}, {88.6f, 66.2f}}), RED,
                   make_stroke(0.5f, LineCap::Butt, LineJoin::Miter)}}});
    {
        const LineCap caps[] = {LineCap::Butt, LineCap::Round, LineCap::Square};
        const LineJoin joins[] = {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel};
        const char* cap_names[] = {"butt", "round", "square"};
        const char* join_names[] = {"miter", "round", "bevel"};
        for (int ci = 0; ci < 3; ++ci)
            for (int ji = 0; ji < 3; ++ji) {
                Path zig = polyline({{12.3f, 62.1f}, {30.6f, 14.4f}, {50.2f, 60.3f}, {70.7f, 18.2f}, {84.1f, 40.9f}});
                s.push_back({std::string("stroke cap ") + cap_names[ci] + ", join " + join_names[ji], 96, 80,
                             {{zig, GREEN, make_stroke(7.5f, caps[ci], joins[ji])}}});
            }
    }
    for (float w : {1.0f, 1.5f, 2.25f}) {
        Path zig = polyline({{6.3f, 40.1f}, {20.6f, 10.4f}, {34.2f, 68.3f}, {52.7f, 12.2f}, {66.1f, 60.9f}, {90.2f, 30.5f}});
        s.push_back({"thin miter-joined polyline, width " + std::to_string(w), 96, 80,
                     {{zig, BLUE, make_stroke(w, LineCap::Square, LineJoin::Miter, 10)}}});
        Path curve;
        curve.move_to(8.5f, 70.5f);
        curve.cubic_to({30, -10}, {60, 110}, {88, 9});
        s.push_back({"thin curve, width " + std::to_string(w), 96, 80,
                     {{curve, RED, make_stroke(w, LineCap::Round, LineJoin::Round)}}});
    }
    // Icons: shapes on a 24-unit grid, scaled and placed by a transform (widths scale too).
    for (float k : {0.75f, 1.25f, 3.0f}) {
        Scene icon{"pencil icon at scale " + std::to_string(k), 96, 80, {}};
        Op pencil(polyline({{4, 20}, {5, 15}, {15.5f, 4.5f}, {19.5f, 8.5f}, {9, 19}}, true), BLUE,
                  make_stroke(1.7f, LineCap::Round, LineJoin::Round));
        pencil.transform = Transform::scale_translate(k, 3.25f, 2.5f);
        Path box;
        box.add_round_rect({4, 13, 16, 4.5f}, 1.2f);
        Op fill(box, GREEN);
        fill.transform = Transform{k, 0.2f * k, 0, k, 40.5f, 10.25f};  // with a shear
        icon.ops = {pencil, fill};
        s.push_back(icon);
    }
    // The miter ratio 1/sin(θ/2) is 4 at θ ≈ 28.96°.
    s.push_back({"miter just below the limit (30°)", 96, 96,
                 {{wedge(48.3f, 14.6f, 30, 70), BLUE, make_stroke(6, LineCap::Butt, LineJoin::Miter)}}});
    s.push_back({"miter just above the limit (28°)", 96, 96,
                 {{wedge(48.3f, 14.6f, 28, 70), BLUE, make_stroke(6, LineCap::Butt, LineJoin::Miter)}}});
    s.push_back({"dashes on a circle", 96, 80,
                 {{circle(46.4f, 39.8f, 30.3f), RED, make_stroke(4, LineCap::Butt, LineJoin::Round, 4, {9, 5}, 3)}},
                 DASHED_CURVE_TOLERANCE});
    s.push_back({"round-capped dashes on a polyline", 96, 80,
                 {{polyline({{8.5f, 70.2f}, {30.5f, 10.7f}, {60.2f, 66.4f}, {88.3f, 12.1f}}), GREEN,
                   make_stroke(3.5f, LineCap::Round, LineJoin::Round, 4, {12, 6, 2, 6}, 0)}}});
    for (LineCap cap : {LineCap::Round, LineCap::Square}) {
        s.push_back({std::string("zero-length dashes, ") + (cap == LineCap::Round ? "round" : "square") + " caps", 96, 80,
                     {{polyline({{6.5f, 8.5f}, {86.5f, 8.5f}, {46.5f, 70.5f}}), BLUE,
                       make_stroke(5, cap, LineJoin::Round, 4, {0, 10}, 3)}}});  // no dot on the vertex
    }
    {
        Path two;
        two.add_rect({10.3f, 12.2f, 30.2f, 50.6f});
        two.add_rect({40.5f, 12.2f, 36.4f, 50.6f});
        s.push_back({"abutting rectangles in one path", 96, 80, {{two, GREEN}}});
    }
    {
        Path a, b;
        a.add_rect({8.3f, 10.6f, 50.2f, 40.1f});
        b.add_circle({56.7f, 46.2f}, 26.4f);
        s.push_back({"translucent overlapping fills", 96, 80, {{a, {220, 38, 38, 140}}, {b, {37, 99, 235, 100}}}});
    }
    {
        Path p;
        p.add_circle({84.6f, 12.3f}, 30.1f);
        p.add_rect({-20.5f, 50.5f, 40.25f, 60.75f});
        s.push_back({"shapes half outside", 96, 80, {{p, RED}, {polyline({{-30, 40}, {120, 44}}), BLUE,
                                                           make_stroke(5, LineCap::Round, LineJoin::Round)}}});
    }
    // cairo holds coordinates as 24.8 fixed point (about ±8.4e6); ±1e6 is as far as it
    // can go, which is what ±1e7 tests in our own clipping.
    s.push_back({"coordinates of ±1e6", 96, 80,
                 {{polyline({{-1e6f, 10.3f}, {1e6f, 30.6f}, {1e6f, 60.2f}, {-1e6f, 40.4f}}, true), GREEN}}});
    return s;
}

struct Diff {
    int worst_edge = 0;      // largest channel difference on edge pixels
    int worst_interior = 0;  // the same where cairo's neighbourhood is uniform
    int worst_x = -1, worst_y = -1;
    double alpha_ours = 0, alpha_ref = 0;
};

Diff compare(const Pixmap& ours, const Pixmap& ref) {
    Diff d;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            uint32_t a = ours.at(x, y), b = ref.at(x, y);
            int worst = 0;
            for (int sh = 0; sh < 32; sh += 8) worst = std::max(worst, std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)));
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = std::clamp(x + dx, 0, ref.width() - 1), ny = std::clamp(y + dy, 0, ref.height() - 1);
                    if (ref.at(nx, ny) != b || ours.at(nx, ny) != a) {
                        uniform = false;
                        break;
                    }
                }
            int& slot = uniform ? d.worst_interior : d.worst_edge;
            if (worst > slot && worst > std::max(d.worst_interior, d.worst_edge)) {
                d.worst_x = x;
                d.worst_y = y;
            }
            slot = std::max(slot, worst);
            d.alpha_ours += pixel_a(a) / 255.0;
            d.alpha_ref += pixel_a(b) / 255.0;
        }
    return d;
}

::testing::AssertionResult matches(const Diff& d, int edge_tolerance) {
    const bool ok = d.worst_interior <= 2 && d.worst_edge <= edge_tolerance &&
                    std::fabs(d.alpha_ours - d.alpha_ref) <= 0.005 * d.alpha_ref + 1;
    auto msg = [&] {
        return "interior " + std::to_string(d.worst_interior) + ", edge " + std::to_string(d.worst_edge) +
               ", alpha " + std::to_string(d.alpha_ours) + " vs " + std::to_string(d.alpha_ref) +
               ", worst pixel (" + std::to_string(d.worst_x) + ", " + std::to_string(d.worst_y) + ")";
    };
    if (ok) return ::testing::AssertionSuccess() << msg();
    return ::testing::AssertionFailure() << msg();
}

void draw_ours(Pixmap& pm, const Scene& s) {
    for (const Op& op : s.ops) {
        if (op.stroke) stroke_path(pm, op.path, op.style, op.colour, op.transform);
        else fill_path(pm, op.path, op.colour, op.rule, op.transform);
    }
}

void draw_cairo(Pixmap& pm, const Scene& s) {
    CairoCanvas c(pm);
    for (const Op& op : s.ops) {
        const Transform& t = op.transform;
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.sx, t.ky, t.kx, t.sy, t.tx, t.ty);
        cairo_save(c.context());
        cairo_transform(c.context(), &m);
        if (op.stroke) c.stroke(op.path, op.style, op.colour);
        else c.fill(op.path, op.colour, op.rule);
        cairo_restore(c.context());
    }
}

Diff run(const Scene& ours, const Scene& ref) {
    Pixmap a(ref.width, ref.height), b(ref.width, ref.height);
    draw_ours(a, ours);
    draw_cairo(b, ref);
    return compare(a, b);
}

}  // namespace

TEST(AgainstCairo, ScenesMatchWithinTolerance) {
    for (const Scene& s : scenes()) {
        Diff d = run(s, s);
        EXPECT_TRUE(matches(d, s.edge_tolerance)) << s.name;
    }
}

// Each deliberate fault must fail the same comparison that the correct drawing passes.
TEST(AgainstCairo, DeliberateFaultsAreCaught) {
    struct Fault {
        const char* name;
        std::function<void(Scene&)> inject;
        const char* scene;
    };
    const Fault faults[] = {
        {"half-pixel shift",
         [](Scene& s) {
             for (Op& op : s.ops) op.path.transform(Transform::translate(0.5f, 0));
         },
         "filled circle"},
        {"missing round caps", [](Scene& s) { s.ops[0].style.cap = LineCap::Butt; }, "stroke cap round, join round"},
        {"wrong join", [](Scene& s) { s.ops[0].style.join = LineJoin::Bevel; }, "stroke cap butt, join miter"},
        {"gap in a dash", [](Scene& s) { s.ops[0].style.dashes = {9, 5.6f}; }, "dashes on a circle"},
        {"wrong winding", [](Scene& s) { s.ops[0].rule = FillRule::EvenOdd; }, "self-intersecting star, non-zero"},
        {"seam between two fills",
         [](Scene& s) {
             // The two halves drawn one after the other instead of as one path.
             Path left, right;
             left.add_rect({10.3f, 12.2f, 30.2f, 50.6f});
             right.add_rect({40.5f, 12.2f, 36.4f, 50.6f});
             s.ops = {Op{left, GREEN}, Op{right, GREEN}};
         },
         "abutting rectangles in one path"},
    };
    const auto all = scenes();
    for (const Fault& f : faults) {
        auto it = std::find_if(all.begin(), all.end(), [&](const Scene& s) { return s.name == f.scene; });
        ASSERT_NE(it, all.end()) << f.scene;
        EXPECT_TRUE(matches(run(*it, *it), it->edge_tolerance)) << f.name << ": the correct drawing must pass";
        Scene faulty = *it;
        f.inject(faulty);
        EXPECT_FALSE(matches(run(faulty, *it), it->edge_tolerance)) << f.name << " was not caught";
    }
}
