// The canvas frame: static layer, its cache key, and the layers painted over it.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "app/paint.h"
#include "render/raster/pixmap.h"

namespace app {
namespace {

using base::Instant;
using base::Point;
using model::PenKind;
using model::ToolMode;

const base::Rgba INK{255, 45, 166, 255};

// A canvas with its state, painted through the pipeline as the App would.
struct Canvas {
    model::AnnotationDocument doc;
    Gesture gesture;
    FreehandState freehand;
    CanvasCache cache;
    ToolMode tool = ToolMode::Mouse;
    bool board_on = false;
    base::Rgba board_colour{255, 255, 255, 255};
    bool numbering = false;
    std::optional<uint64_t> chart;
    Instant now;
    render::Pixmap frame{64, 48};

    CanvasPaintInputs inputs() const {
        return CanvasPaintInputs{.doc = doc,
                                 .tool = tool,
                                 .scale = 1,
                                 .board_on = board_on,
                                 .board_colour = board_colour,
                                 .numbering = numbering,
                                 .chart_hash = chart,
                                 .gesture = gesture,
                                 .freehand = freehand,
                                 .ink = INK,
                                 .width_index = 1,
                                 .now = now};
    }
    void paint() { paint_canvas(cache, inputs(), frame.view()); }
    uint32_t px(int x, int y) const { return frame.at(x, y); }
};

bool all_pixels(const render::Pixmap& pm, uint32_t value) {
    for (int y = 0; y < pm.height(); ++y)
        for (int x = 0; x < pm.width(); ++x)
            if (pm.at(x, y) != value) return false;
    return true;
}

TEST(Paint, EmptyDocumentWithTheMouseToolIsFullyTransparent) {
    Canvas c;
    // Filling the frame with a non-zero value first shows that paint writes every pixel rather
    // than blending over what the surface held.
    c.frame.fill(0xDEADBEEF);  // whatever the surface held before
    c.paint();
    EXPECT_TRUE(all_pixels(c.frame, 0));
    EXPECT_EQ(c.cache.renders, 1u);  // the first frame renders even with nothing to draw
}

TEST(Paint, AnyOtherToolGivesAlphaOneEverywhere) {
    // Every tool value from 1 to 11 must give the same frame, black with alpha 1 over every pixel,
    // even with an empty document; only the default Mouse tool leaves the frame at 0.
    for (int t = 1; t <= 11; ++t) {
        SCOPED_TRACE(t);
        Canvas c;
        c.tool = ToolMode(t);
        c.paint();
        EXPECT_TRUE(all_pixels(c.frame, render::make_pixel(0, 0, 0, 1)));
    }
}

// cache.renders counts full renders of the static layer; the expected count goes 1, 1, 2, 2, 2, 3,
// 4, stays 4 across two chart changes, then 5 after the resize.
TEST(Paint, StaticLayerRendersOnlyWhenItsKeyChanges) {
    Canvas c;
    c.paint();
    ASSERT_EQ(c.cache.renders, 1u);
    c.paint();
    EXPECT_EQ(c.cache.renders, 1u);

    c.tool = ToolMode::Draw;  // Mouse → tool: the background alpha changes
    c.paint();
    EXPECT_EQ(c.cache.renders, 2u);
    c.tool = ToolMode::Select;  // tool → tool: nothing in the layer changes
    c.paint();
    EXPECT_EQ(c.cache.renders, 2u);

    c.board_colour = base::Rgba{1, 2, 3, 255};  // a hidden board's colour does not show
    c.paint();
    EXPECT_EQ(c.cache.renders, 2u);
    c.board_on = true;
    c.paint();
    EXPECT_EQ(c.cache.renders, 3u);
    c.board_colour = base::Rgba{9, 9, 9, 255};
    c.paint();
    EXPECT_EQ(c.cache.renders, 4u);

    // The chart alone: only its area is drawn again.
    c.chart = 42;
    c.paint();
    c.chart = 43;
    c.paint();
    EXPECT_EQ(c.cache.renders, 4u);
    EXPECT_EQ(c.cache.chart_updates, 2u);

    // The layer follows the frame's size, so a resize forces a full render and the layer's width
    // becomes 32.
    c.frame.resize(32, 32);
    c.paint();
    EXPECT_EQ(c.cache.renders, 5u);
    EXPECT_EQ(c.cache.layer.width(), 32);
}

// The chart stays inside its area, and a change of the chart alone draws that area again
// (the old and the new one) with the drawings over it: the layer is what a render from
// nothing gives.
TEST(Paint, TheChartIsKeptInsideItsAreaAndRedrawnThere) {
    Canvas c;
    c.tool = ToolMode::Draw;
    model::add(c.doc, model::Stroke{PenKind::Pen, {{2, 5}, {60, 40}}}, INK, 3);
    const uint32_t chart_pixel = render::make_pixel(0x22, 0x17, 0x13, 255);
    // draw_chart fills the whole view it is given, so any chart colour outside the area would show
    // that the view was not clipped to it.
    auto inputs = [&](base::RectF area) {
        CanvasPaintInputs in = c.inputs();
        in.draw_chart = [chart_pixel](render::PixmapView layer) { layer.fill(chart_pixel); };
        in.chart_area = area;
        return in;
    };
    // A reference frame painted with a new cache, that is, what a render from nothing gives for
    // the same inputs; its 64 by 48 size matches the Canvas default.
    auto fresh = [&](base::RectF area) {
        CanvasCache cache;
        render::Pixmap out(64, 48);
        paint_canvas(cache, inputs(area), out.view());
        return out;
    };
    c.chart = 1;
    // The area spans x 10.5 to 30.5 and y 8 to 20: column 30, only half covered, still gets the
    // chart, while column 31 and row 20 do not.
    paint_canvas(c.cache, inputs({10.5f, 8, 20, 12}), c.frame.view());
    EXPECT_EQ(c.px(11, 19), chart_pixel);
    EXPECT_EQ(c.px(30, 8), chart_pixel);
    EXPECT_EQ(c.px(31, 8), render::make_pixel(0, 0, 0, 1)) << "right of the area";
    EXPECT_EQ(c.px(20, 20), render::make_pixel(0, 0, 0, 1)) << "below the area";

    const uint64_t renders = c.cache.renders;
    // Each area moves the chart somewhere new: overlapping the old one, covering the whole frame,
    // then off to one side. The hash is bumped each time so that only a chart update, not a full
    // render, runs.
    for (base::RectF area : {base::RectF{30, 20, 25, 20}, base::RectF{0, 0, 64, 48}, base::RectF{5, 30, 10, 10}}) {
        ++*c.chart;
        paint_canvas(c.cache, inputs(area), c.frame.view());
        const render::Pixmap want = fresh(area);
        // 4 bytes per pixel; the cached frame must match the fresh one byte for byte, drawings
        // over the chart included.
        EXPECT_EQ(std::memcmp(c.frame.data(), want.data(), 64 * 48 * 4), 0) << area.x << "," << area.y;
    }
    c.chart.reset();  // closed: its last area is given back
    // An empty area with no chart hash still draws the previous area again, now without the chart.
    paint_canvas(c.cache, inputs({}), c.frame.view());
    EXPECT_EQ(std::memcmp(c.frame.data(), fresh({}).data(), 64 * 48 * 4), 0);
    EXPECT_EQ(c.cache.renders, renders) << "only the chart's areas were drawn again";
}

TEST(Paint, CommittedStrokeColoursOnlyThePixelsUnderIt) {
    Canvas c;
    // A horizontal pen stroke 4 wide across the whole canvas at y = 20 (rows 18 to 21).
    model::add(c.doc, model::Stroke{PenKind::Pen, {{-10, 20}, {80, 20}}}, INK, 4);
    c.paint();
    for (int y = 0; y < c.frame.height(); ++y) {
        for (int x = 0; x < c.frame.width(); ++x) {
            // Every pixel must be either full premultiplied ink or 0. The stroke's edges at y 18
            // and 22 fall on pixel boundaries, and its ends lie outside the frame, so no partial
            // coverage is expected.
            uint32_t want = (y >= 18 && y <= 21) ? render::premultiply(INK) : 0u;
            ASSERT_EQ(c.px(x, y), want) << "at " << x << "," << y;
        }
    }
}

TEST(Paint, BoardIsOpaqueBehindTheDrawings) {
    Canvas c;
    c.board_on = true;
    c.board_colour = base::Rgba{10, 20, 30, 100};  // the board is always opaque
    model::add(c.doc, model::Stroke{PenKind::Pen, {{32, 24}}}, INK, 8);
    c.paint();
    // The board's alpha of 100 is replaced by 255, and the expected pixel gives make_pixel the
    // board's colour channels in reverse order.
    EXPECT_EQ(c.px(0, 0), render::make_pixel(30, 20, 10, 255));
    EXPECT_EQ(c.px(32, 24), render::premultiply(INK));
}

TEST(Paint, StrokeInProgressIsAPreviewUntilReleaseThenComesFromTheStaticLayer) {
    Canvas c;
    c.tool = ToolMode::Draw;
    c.paint();
    stroke_press(c.gesture, {5, 10}, PenKind::Vanishing);  // previewed as a plain pen
    stroke_move(c.gesture, {60, 10}, 1);
    c.paint();
    // Drawing the preview does not render the static layer, which still holds only the alpha-1
    // background under the stroke.
    EXPECT_EQ(c.cache.renders, 1u);
    EXPECT_EQ(c.px(30, 10), render::premultiply(INK));
    EXPECT_EQ(c.cache.layer.at(30, 10), render::make_pixel(0, 0, 0, 1));

    stroke_press(c.gesture, {5, 30}, PenKind::Pen);
    stroke_move(c.gesture, {60, 30}, 1);
    stroke_release(c.gesture, c.doc, c.freehand, {INK, 1, 1}, c.now);
    c.paint();
    // Either a full render or an append over the layer may have drawn the committed stroke;
    // together they must come to exactly two.
    EXPECT_EQ(c.cache.renders + c.cache.appends, 2u);
    EXPECT_EQ(c.cache.layer.at(30, 30), render::premultiply(INK));
    EXPECT_EQ(c.px(30, 30), render::premultiply(INK));
    // Row 10 held only the preview; once the gesture is replaced by the new stroke and released,
    // nothing draws there.
    EXPECT_EQ(c.px(30, 10), render::make_pixel(0, 0, 0, 1));  // the old preview is gone
}

// The frame a canvas in this state would show if nothing had been cached.
render::Pixmap fresh_frame(const Canvas& c) {
    CanvasCache cache;
    render::Pixmap frame(c.frame.width(), c.frame.height());
    paint_canvas(cache, c.inputs(), frame.view());
    return frame;
}

std::vector<uint32_t> pixels(const render::Pixmap& pm) {
    // Copies width × height pixel values from data(), so that two frames can be compared in one
    // EXPECT_EQ.
    return std::vector<uint32_t>(pm.data(), pm.data() + size_t(pm.width()) * size_t(pm.height()));
}

TEST(Paint, NewAnnotationsAreDrawnOverTheLayerOnlyWhenNothingElseChanged) {
    struct Case {
        const char* name;
        void (*change)(Canvas&);
        bool full_render;
    };
    // Each base stroke is a three-point curve of width 9, so the later additions overlap drawn
    // pixels.
    auto stroke = [](Canvas& c, PenKind pen, float y) {
        model::add(c.doc, model::Stroke{pen, {{2, y}, {30, y + 9}, {60, y - 4}}}, INK, 9);
    };
    const Case cases[] = {
        {"highlighter over highlighter", [](Canvas& c) {
             model::add(c.doc, model::Stroke{PenKind::Highlighter, {{5, 5}, {60, 40}}}, INK, 14);
         }, false},
        {"two strokes at once", [](Canvas& c) {
             model::add(c.doc, model::Stroke{PenKind::Dashed, {{5, 40}, {60, 5}}}, INK, 3);
             model::add(c.doc, model::Stroke{PenKind::Pen, {{30, 30}}}, INK, 12);
         }, false},
        {"undo removes one", [](Canvas& c) { model::undo(c.doc); }, true},
        {"earlier stroke moved, then one added", [](Canvas& c) {
             model::translate_ids(c.doc, std::vector<uint64_t>{c.doc.annotations[0].id}, 5, 5);
             model::add(c.doc, model::Stroke{PenKind::Pen, {{1, 1}}}, INK, 4);
         }, true},
        {"earlier stroke recoloured in place", [](Canvas& c) {
             c.doc.annotations[1].color = base::Rgba{0, 0, 255, 255};
             model::add(c.doc, model::Stroke{PenKind::Pen, {{1, 1}}}, INK, 4);
         }, true},
        // Candle numbers lie above every annotation, so nothing may be painted over them.
        {"numbering on", [](Canvas& c) {
             c.numbering = true;
             // Painting here renders once for the numbering switch alone, before the stroke is
             // added; extra below accounts for it.
             c.paint();
             model::add(c.doc, model::Stroke{PenKind::Pen, {{1, 1}}}, INK, 4);
         }, true},
        {"tool changes too", [](Canvas& c) {
             c.tool = ToolMode::Draw;
             model::add(c.doc, model::Stroke{PenKind::Pen, {{1, 1}}}, INK, 4);
         }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        stroke(c, PenKind::Highlighter, 20);
        stroke(c, PenKind::Pen, 30);
        c.paint();
        uint64_t renders = c.cache.renders;
        k.change(c);
        c.paint();
        // The numbering case renders once more for switching numbering on.
        uint64_t extra = c.numbering ? 1 : 0;
        EXPECT_EQ(c.cache.renders, renders + extra + (k.full_render ? 1 : 0));
        // Whichever path was taken, the frame must equal a render from nothing.
        EXPECT_EQ(pixels(c.frame), pixels(fresh_frame(c)));
    }
}

TEST(Paint, HighlighterPreviewUsesItsWideWidth) {
    Canvas c;
    stroke_press(c.gesture, {5, 24}, PenKind::Highlighter);
    stroke_move(c.gesture, {60, 24}, 1);
    c.paint();
    // Width 18 at preset 1, scale 1: rows 15 to 32 are covered.
    EXPECT_EQ(render::pixel_a(c.px(30, 16)), 97);
    // Row 13 lies above the covered rows 15 to 32, so nothing is painted there.
    EXPECT_EQ(render::pixel_a(c.px(30, 13)), 0);
}

TEST(Paint, VanishingInkFadesOverTheCachedLayer) {
    Canvas c;
    // A vanishing stroke created at time 0 with width 6, held only in the freehand state and never
    // in the document.
    c.freehand.vanishing.push_back({{{5, 20}, {60, 20}}, Instant{0}, INK, 6});
    struct Case {
        int64_t ms;
        uint8_t alpha;
    };
    const Case cases[] = {{0, 255}, {1200, 255}, {1500, 128}, {1800, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ms);
        // Milliseconds are multiplied by a million to make an Instant; the expected alphas give
        // full ink up to 1200 ms, about half at 1500 ms and nothing at 1800 ms.
        c.now = Instant{k.ms * 1'000'000};
        c.paint();
        EXPECT_EQ(render::pixel_a(c.px(30, 20)), k.alpha);
    }
    EXPECT_EQ(c.cache.renders, 1u);  // fading never touches the static layer
}

TEST(Paint, RegionRectangleIsDrawnOverTheFrame) {
    Canvas c;
    // The corners are given bottom-right first, and the rectangle is still drawn between them.
    c.gesture = gesture::Region{{40, 30}, {10, 10}};
    c.paint();
    EXPECT_EQ(render::pixel_a(c.px(25, 20)), 26);  // translucent white inside
    EXPECT_GT(render::pixel_a(c.px(12, 10)), 26);  // dashed outline on the top edge
    EXPECT_EQ(c.px(50, 40), 0u);
}

TEST(Paint, HandleIsAWhiteDiscWithABlueRing) {
    render::Pixmap pm(40, 40);
    draw_handle(pm.view(), {20, 20}, 2);  // radius 11, ring 4 wide around it
    EXPECT_EQ(pm.at(20, 20), render::make_pixel(255, 255, 255, 255));
    // Row 31 lies 11 below the centre, on the ring; row 35 lies 15 below it, already past the
    // ring's outer edge.
    EXPECT_EQ(pm.at(20, 31), render::make_pixel(0xEB, 0x71, 0x0E, 255));
    EXPECT_EQ(pm.at(20, 35), 0u);
}

TEST(Paint, TemplatePixmapSizeIsClampedAndRoundedUp) {
    struct Case {
        float w, h;
        int32_t pw, ph;
    };
    // Sizes round up (10.2 to 11, 2.5 to 3) and are clamped to between 1 and 4096; zero, negative
    // and NaN sizes all give 1.
    const Case cases[] = {{10.2f, 5, 11, 5}, {0, -3, 1, 1}, {5000, 1, 4096, 1}, {1, 4096.5f, 1, 4096},
                          {std::numeric_limits<float>::quiet_NaN(), 2.5f, 1, 3}};
    for (const Case& k : cases) {
        render::Pixmap pm = render_template(k.w, k.h, {}, 1, nullptr);
        EXPECT_EQ(pm.width(), k.pw);
        EXPECT_EQ(pm.height(), k.ph);
    }
    std::vector<model::Annotation> items{{model::Stroke{PenKind::Pen, {{3, 3}}}, 1, INK, 4}};
    render::Pixmap pm = render_template(8, 8, items, 1, nullptr);
    // The template draws its items at scale 1, so the one-point pen stroke puts premultiplied ink
    // at (3, 3).
    EXPECT_EQ(pm.at(3, 3), render::premultiply(INK));
}

}  // namespace
}  // namespace app
