// Drawing into a clipped view: inside the clip every pixel is exactly what the unclipped
// drawing gives, outside it nothing changes. A repaint of only a damaged rectangle relies
// on both, byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "render/raster/coverage.h"
#include "render/raster/pixmap.h"
#include "render/raster/raster.h"

namespace render {
namespace {

constexpr int32_t W = 160, H = 300;

// A background with every kind of pixel a shape may land on (transparent, translucent).
Pixmap backdrop() {
    Pixmap pm(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            pm.at(x, y) = (x + y) % 3 == 0 ? 0
                                             : premultiply(base::Rgba{uint8_t(x * 7), uint8_t(y * 5), 90,
                                                                      uint8_t(60 + (x * y) % 196)});
    return pm;
}

// A wandering pen line over most of the pixmap, crossing itself (rows where layers of the
// outline overlap are sampled differently) and spanning many bands of rows.
Path scribble() {
    std::mt19937 rng(7);
    Path p;
    base::Point at{20, 15};
    p.move_to(at);
    for (int i = 0; i < 60; ++i) {
        base::Point c{float(rng() % W), float(rng() % H)};
        base::Point to{float(rng() % W), float(rng() % H)};
        p.quad_to(c, (c + to) * 0.5f);
        at = to;
    }
    p.line_to(at);
    return p;
}

Path star() {
    Path p;
    p.move_to(80, 10);
    p.line_to(130, 280);
    p.line_to(5, 90);
    p.line_to(155, 95);
    p.line_to(25, 285);
    p.close();
    return p;
}

Pixmap pattern(int32_t w, int32_t h) {
    Pixmap pm(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pm.at(x, y) = premultiply(base::Rgba{uint8_t(x * 9), 200, uint8_t(y * 11), uint8_t(40 + x * y % 215)});
    return pm;
}

struct Drawing {
    std::string what;
    std::function<void(PixmapView)> draw;
};

std::vector<Drawing> drawings() {
    std::vector<Drawing> out;
    const base::Rgba pink{255, 45, 166, 255}, glass{20, 200, 90, 120};
    out.push_back({"non-zero fill", [](PixmapView v) { fill_path(v, star(), base::Rgba{255, 45, 166, 255}); }});
    out.push_back({"even-odd translucent fill",
                   [glass](PixmapView v) { fill_path(v, star(), glass, FillRule::EvenOdd); }});
    out.push_back({"transformed fill", [](PixmapView v) {
                       Path c;
                       c.add_circle({40, 40}, 35);
                       fill_path(v, c, base::Rgba{0, 0, 255, 200}, FillRule::NonZero,
                                 Transform{1.5f, 0.4f, -0.3f, 2.5f, 17.25f, 9.5f});
                   }});
    out.push_back({"fractional rectangle", [glass](PixmapView v) {
                       Path r;
                       r.add_rect({10.3f, 20.6f, 120.5f, 230.2f});
                       fill_path(v, r, glass);
                   }});
    out.push_back({"round pen stroke crossing itself", [pink](PixmapView v) {
                       Stroke s;
                       s.width = 4;
                       stroke_path(v, scribble(), s, pink);
                   }});
    out.push_back({"wide translucent miter stroke", [glass](PixmapView v) {
                       Stroke s;
                       s.width = 13;
                       s.join = LineJoin::Miter;
                       s.cap = LineCap::Square;
                       stroke_path(v, star(), s, glass);
                   }});
    out.push_back({"dashed stroke", [pink](PixmapView v) {
                       Stroke s;
                       s.width = 3;
                       s.dashes = {10, 5.5f};
                       s.dash_phase = 3;
                       stroke_path(v, scribble(), s, pink);
                   }});
    out.push_back({"transformed stroke", [pink](PixmapView v) {
                       Stroke s;
                       s.width = 2;
                       stroke_path(v, star(), s, pink, Transform{0.8f, 0.1f, 0.2f, 0.9f, 3.5f, 7.25f});
                   }});
    out.push_back({"kept coverage", [glass](PixmapView v) {
                       Stroke s;
                       s.width = 6;
                       CoverageMask m;
                       ASSERT_TRUE(stroke_path_coverage(m, v.width, v.height, scribble(), s));
                       fill_coverage(v, m, glass);
                   }});
    out.push_back({"pixmap with opacity", [](PixmapView v) { draw_pixmap(v, pattern(90, 200), 33, 41, 0.5f); }});
    out.push_back({"pixmap transformed", [](PixmapView v) {
                       draw_pixmap_transformed(v, pattern(40, 60), Transform{1.7f, 0.3f, -0.2f, 2.1f, 30.5f, 12.25f}, 0.8f);
                   }});
    out.push_back({"fill of one value", [](PixmapView v) { v.fill(0x80402010u); }});
    out.push_back({"copy of a layer", [](PixmapView v) { v.copy_from(pattern(W - 7, H - 3)); }});
    return out;
}

// Fixed clips that matter (edges of the pixmap, rows at band boundaries, a pixel, empty,
// outside) and random ones.
std::vector<base::RectI> clips() {
    std::vector<base::RectI> out = {
        {0, 0, W, H},       {37, 41, 23, 19}, {-5, 10, 30, 40}, {130, 250, 100, 100}, {0, 31, W, 2},
        {0, 63, W, 66},     {77, 144, 1, 1},  {10, 10, 0, 5},   {500, 500, 10, 10},   {-20, -20, 10, 400},
        {2, 280, 150, 20},
    };
    std::mt19937 rng(2026);
    for (int i = 0; i < 20; ++i) {
        int32_t x = int32_t(rng() % W) - 10, y = int32_t(rng() % H) - 10;
        out.push_back({x, y, int32_t(rng() % 60) + 1, int32_t(rng() % 80) + 1});
    }
    return out;
}

TEST(Clip, InsideMatchesUnclippedAndOutsideIsUntouched) {
    const Pixmap base = backdrop();
    for (const Drawing& d : drawings()) {
        Pixmap whole = base;
        d.draw(whole.view());
        for (const base::RectI& r : clips()) {
            Pixmap clipped = base;
            d.draw(clipped.view().clipped(r));
            int mismatches = 0;
            for (int32_t y = 0; y < H && mismatches < 3; ++y)
                for (int32_t x = 0; x < W && mismatches < 3; ++x) {
                    const uint32_t want = r.contains(x, y) ? whole.at(x, y) : base.at(x, y);
                    if (clipped.at(x, y) != want) {
                        ++mismatches;
                        ADD_FAILURE() << d.what << ", clip " << r.x << "," << r.y << " " << r.width << "×" << r.height
                                      << ": pixel " << x << "," << y << " is " << std::hex << clipped.at(x, y)
                                      << ", not " << want;
                    }
                }
        }
    }
}

// Clips add up: two narrowed in turn draw what their intersection draws, and a sub-view
// keeps its parent's clip.
TEST(Clip, NarrowingAndSubViewsKeepTheClip) {
    const Pixmap base = backdrop();
    Stroke s;
    s.width = 5;
    Pixmap twice = base, once = base, sub = base;
    stroke_path(twice.view().clipped({20, 30, 80, 100}).clipped({50, 0, 200, 70}), scribble(), s, base::Rgba{9, 9, 9, 255});
    stroke_path(once.view().clipped({50, 30, 50, 40}), scribble(), s, base::Rgba{9, 9, 9, 255});
    EXPECT_TRUE(twice.view().pixels && std::equal(twice.data(), twice.data() + W * H, once.data()));
    // The sub-view starts at (10, 20); its clip there is (40, 10)..(90, 50) of the parent.
    PixmapView v = sub.view().clipped({50, 30, 50, 40}).sub_view({10, 20, 100, 200});
    EXPECT_EQ(v.clip_rect(), (base::RectI{40, 10, 50, 40}));
    Path shifted = scribble();
    shifted.transform(Transform::translate(-10, -20));
    stroke_path(v, shifted, s, base::Rgba{9, 9, 9, 255});
    int changed = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            if (sub.at(x, y) == base.at(x, y)) continue;
            ++changed;
            ASSERT_TRUE((base::RectI{50, 30, 50, 40}).contains(x, y)) << x << "," << y;
        }
    EXPECT_GT(changed, 0);
}

// The sweep asks for coverage, and for pixels to be fetched, only inside the clip: the
// work outside it is skipped, not done and thrown away.
TEST(Clip, TheSweepWorksOnlyInsideTheClip) {
    detail::CoverageRasterizer r;
    const base::RectI clip{40, 100, 30, 20};
    r.reset(W, H);
    r.clip_to(clip);
    // A tall diamond over the whole height.
    const detail::DPoint pts[] = {{80, 0}, {150, 150}, {80, 300}, {10, 150}};
    r.add_polygon(pts, 4);
    int runs = 0, outside = 0, fetches_outside = 0;
    r.sweep(
        FillRule::NonZero,
        [&](int32_t x, int32_t y, int32_t n, uint32_t) {
            ++runs;
            if (!clip.contains(x, y) || !clip.contains(x + n - 1, y)) ++outside;
        },
        [&](int32_t x, int32_t y) { fetches_outside += clip.contains(x, y) ? 0 : 1; });
    EXPECT_GT(runs, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(fetches_outside, 0);
}

// A pen line through points, as the freehand tool builds it: quadratics through the
// midpoints, a line to the last point.
Path pen_line(const std::vector<base::Point>& p) {
    Path path;
    path.move_to(p[0]);
    for (size_t i = 1; i + 1 < p.size(); ++i) path.quad_to(p[i], (p[i] + p[i + 1]) * 0.5f);
    path.line_to(p.back());
    return path;
}

// Extending a line by one point changes only the rows its new end reaches: the rest of
// the shape keeps every pixel, even when the new end grows the shape's bounds up and to
// the left (which moves where its sweep starts) or crosses the line (rows where layers
// overlap are sampled differently). A repaint of the new end's rows is then exact.
TEST(Clip, ExtendingALineChangesOnlyTheRowsItsNewEndReaches) {
    std::mt19937 rng(11);
    const Pixmap base = backdrop();
    for (int round = 0; round < 40; ++round) {
        std::vector<base::Point> pts;
        for (int i = 0; i < 30; ++i) pts.push_back({float(40 + rng() % 100) + 0.37f * float(i % 3), float(60 + rng() % 200) + 0.21f});
        // Half the rounds end far up and to the left of everything drawn so far.
        base::Point next = round % 2 ? base::Point{float(rng() % 30) + 0.5f, float(rng() % 50) + 0.25f}
                                     : base::Point{float(rng() % W), float(rng() % H)};
        Stroke s;
        s.width = round % 3 == 0 ? 7.5f : 4;
        s.dashes = round % 5 == 0 ? std::vector<float>{10, 9} : std::vector<float>{};
        Pixmap before = base, after = base;
        stroke_path(before.view(), pen_line(pts), s, base::Rgba{255, 45, 166, 255});
        const base::Point a = (pts[pts.size() - 2] + pts.back()) * 0.5f, b = pts.back();
        pts.push_back(next);
        stroke_path(after.view(), pen_line(pts), s, base::Rgba{255, 45, 166, 255});
        const float reach = s.width / 2 + 1;
        const float top = std::min({a.y, b.y, next.y}) - reach, bottom = std::max({a.y, b.y, next.y}) + reach;
        int changed_elsewhere = 0;
        for (int32_t y = 0; y < H; ++y) {
            if (float(y + 1) > top && float(y) < bottom) continue;
            for (int32_t x = 0; x < W; ++x) changed_elsewhere += before.at(x, y) != after.at(x, y);
        }
        EXPECT_EQ(changed_elsewhere, 0) << "round " << round;
    }
}

}  // namespace
}  // namespace render
