// Strokes composited from their kept coverage give the pixels of drawing them directly, and
// a stroke that changed is rasterised again instead of being served from the cache.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/paint.h"
#include "render/raster/pixmap.h"

namespace app {
namespace {

using base::Point;
using model::PenKind;

// Draws with the pipeline: the static layer through the cache.
struct Canvas {
    model::AnnotationDocument doc;
    Gesture gesture;
    FreehandState freehand;
    CanvasCache cache;
    float scale = 1;
    render::Pixmap frame;

    Canvas(int32_t w, int32_t h) : frame(w, h) {}
    CanvasPaintInputs inputs() const {
        return CanvasPaintInputs{
            .doc = doc, .tool = model::ToolMode::Draw, .scale = scale, .gesture = gesture, .freehand = freehand};
    }
    void paint() { paint_canvas(cache, inputs(), frame.view()); }
    // A full render of the static layer, as after an undo or a delete.
    void rebuild() {
        cache.key = {};
        cache.drawn = 0;
        paint();
    }
};

// What the layer must hold: every annotation drawn directly, in order.
render::Pixmap direct(const model::AnnotationDocument& doc, int32_t w, int32_t h, float s = 1) {
    render::Pixmap out(w, h);
    out.fill(render::make_pixel(0, 0, 0, 1));
    for (const model::Annotation& a : doc.annotations) draw_annotation(out.view(), a, s, nullptr);
    return out;
}

// The first differing pixel, for a readable failure; none when identical.
::testing::AssertionResult same_pixels(const render::Pixmap& a, const render::Pixmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.at(x, y) != b.at(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << a.at(x, y) << ", expected " << b.at(x, y);
    return ::testing::AssertionSuccess();
}

std::vector<Point> wave(Point from, int n, float step, float amp) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({from.x + step * float(i), from.y + amp * std::sin(float(i) * 0.7f)});
    return pts;
}

// Pens of every kind, translucent and opaque, overlapping each other, running off every
// side, a dot, and a stroke far outside the target.
void fill_document(model::AnnotationDocument& doc) {
    model::add(doc, model::Stroke{PenKind::Pen, wave({-20, 30}, 40, 6, 12)}, {255, 45, 166, 255}, 4);
    model::add(doc, model::Stroke{PenKind::Highlighter, wave({10, 40}, 30, 7, 20)}, {255, 230, 0, 255}, 18);
    model::add(doc, model::Stroke{PenKind::Dashed, wave({0, 10}, 50, 5, 30)}, {20, 120, 255, 255}, 3);
    model::add(doc, model::Stroke{PenKind::Pen, wave({150, -10}, 30, 3, 40)}, {10, 200, 90, 128}, 6);
    model::add(doc, model::Stroke{PenKind::Highlighter, {{100, 60}, {230, 70}, {100, 80}, {240, 95}}},
               {0, 255, 255, 200}, 14);
    model::add(doc, model::Stroke{PenKind::Pen, {{64.5f, 50.25f}}}, {0, 0, 0, 255}, 9);
    model::add(doc, model::Stroke{PenKind::Dashed, wave({-300, -300}, 10, 4, 3)}, {255, 0, 0, 255}, 2);
    model::add(doc, model::Stroke{PenKind::Pen, {{30, 100}, {30, 100.4f}, {200, 110}, {20, 115}}},
               {90, 40, 10, 255}, 2.5f);
}

TEST(MaskCache, CachedRebuildHasThePixelsOfDrawingDirectly) {
    Canvas c(220, 120);
    fill_document(c.doc);
    c.paint();  // cold: every stroke rasterised and kept
    EXPECT_TRUE(same_pixels(c.frame, direct(c.doc, 220, 120)));
    EXPECT_EQ(c.cache.masks.hits, 0u);
    const uint64_t misses = c.cache.masks.misses;
    EXPECT_EQ(misses, c.doc.annotations.size());

    c.rebuild();  // warm: nothing changed, everything composited from the cache
    EXPECT_EQ(c.cache.masks.misses, misses);
    EXPECT_EQ(c.cache.masks.hits, c.doc.annotations.size());
    EXPECT_TRUE(same_pixels(c.frame, direct(c.doc, 220, 120)));

    // After an undo the others still come from the cache and the undone one is gone.
    ASSERT_TRUE(model::undo(c.doc));
    c.paint();
    EXPECT_EQ(c.cache.renders, 3u);
    EXPECT_EQ(c.cache.masks.misses, misses);
    EXPECT_EQ(c.cache.masks.entries.size(), c.doc.annotations.size());
    EXPECT_TRUE(same_pixels(c.frame, direct(c.doc, 220, 120)));
}

TEST(MaskCache, ChangedStrokeIsRasterisedAgain) {
    struct Change {
        const char* what;
        void (*apply)(model::Annotation&);
        bool rasterised;  // the colour is applied when compositing: its change needs no rasterising
    };
    const Change changes[] = {
        {"moved", [](model::Annotation& a) {
             for (Point& p : std::get<model::Stroke>(a.kind).points) p = p + Point{7.5f, -3};
         }, true},
        {"recoloured", [](model::Annotation& a) { a.color = {0, 90, 255, 160}; }, false},
        {"widened", [](model::Annotation& a) { a.width *= 2; }, true},
        {"pen changed", [](model::Annotation& a) { std::get<model::Stroke>(a.kind).pen = PenKind::Highlighter; }, true},
        {"one point moved", [](model::Annotation& a) { std::get<model::Stroke>(a.kind).points[3].y += 0.25f; }, true},
    };
    for (const Change& ch : changes) {
        SCOPED_TRACE(ch.what);
        Canvas c(220, 120);
        fill_document(c.doc);
        c.paint();
        const uint64_t misses = c.cache.masks.misses;
        ch.apply(c.doc.annotations[2]);
        model::mark_changed(c.doc);
        c.paint();
        EXPECT_EQ(c.cache.renders, 2u);
        EXPECT_EQ(c.cache.masks.misses, misses + (ch.rasterised ? 1 : 0));
        EXPECT_TRUE(same_pixels(c.frame, direct(c.doc, 220, 120)));
    }
}

TEST(MaskCache, ScaleOrTargetSizeChangeIsNotServedFromTheCache) {
    Canvas c(220, 120);
    fill_document(c.doc);
    c.paint();
    const uint64_t misses = c.cache.masks.misses;
    c.scale = 1.5f;
    c.paint();
    EXPECT_EQ(c.cache.masks.misses, 2 * misses);
    // A smaller target clips the strokes differently.
    c.frame = render::Pixmap(150, 70);
    c.paint();
    EXPECT_EQ(c.cache.masks.misses, 3 * misses);
    EXPECT_TRUE(same_pixels(c.frame, direct(c.doc, 150, 70, 1.5f)));
}

TEST(MaskCache, MemoryStaysWithinItsBoundAndStrokesBeyondItAreDrawnDirectly) {
    Canvas c(220, 120);
    fill_document(c.doc);
    c.cache.masks.max_bytes = 2000;
    c.paint();
    EXPECT_LE(c.cache.masks.bytes, 2000u);
    EXPECT_LT(c.cache.masks.entries.size(), c.doc.annotations.size());
    size_t sum = 0;
    for (const auto& [id, e] : c.cache.masks.entries) sum += e.mask.bytes();
    EXPECT_EQ(sum, c.cache.masks.bytes);
    c.rebuild();
    EXPECT_TRUE(same_pixels(c.frame, direct(c.doc, 220, 120)));

    // Deleting everything frees everything at the next render.
    c.cache.masks.max_bytes = size_t(64) << 20;
    c.rebuild();
    ASSERT_GT(c.cache.masks.bytes, 0u);
    model::clear(c.doc);
    c.paint();
    EXPECT_EQ(c.cache.masks.bytes, 0u);
    EXPECT_TRUE(c.cache.masks.entries.empty());
}

}  // namespace
}  // namespace app
