/*
 * Paints vector icons drawn on a 24-unit square grid into a pixmap. paint_icon asks icon_grid for
 * the largest centred square in the target rectangle, with one unit being a twenty-fourth of its
 * side. It then builds a GridPainter whose scale-translate transform maps grid units to pixels,
 * and hands it to paint_grid_icon. That function switches on the icon id; the variant bytes and
 * the level choose forms and sizes, and shared glyphs live in small helpers. A painter's mirrored
 * flag reflects x about 12, which lets one drawing serve both directions of an arrow.
 */
#include "ui/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "model/annotation.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace ui {

namespace {

using base::Point;
using base::Rgba;

// Draws shapes given in grid units. Strokes are built in grid units and widened by the
// rasteriser through the same transform, so their widths scale with the icon. A mirrored
// painter reflects every point about the grid's vertical centre line.
struct GridPainter {
    render::PixmapView pm;
    render::Transform to_pixels;
    Rgba colour;
    // Only the Redo, Step, DayStep and Scroll cases set this, before they draw. paint_icon makes a
    // fresh painter on each call, so the flag never carries over to another icon.
    bool mirrored = false;

    // Only x is reflected: with mirroring, x = 4.5 becomes 19.5 and y stays the same.
    Point at(float x, float y) const { return {mirrored ? 24 - x : x, y}; }

    // The stroke width is in grid units and passes through the same transform as the path, so at
    // 1.5 px per unit a 1.7 width draws about 2.55 px wide.
    void stroke(const render::Path& path, float width, Rgba c, render::LineCap cap = render::LineCap::Round) const {
        render::Stroke stroke;
        stroke.width = width;
        stroke.cap = cap;
        render::stroke_path(pm, path, stroke, c, to_pixels);
    }
    void stroke(const render::Path& path, float width) const { stroke(path, width, colour); }
    void fill(const render::Path& path, Rgba c) const { render::fill_path(pm, path, c, render::FillRule::NonZero, to_pixels); }
    void fill(const render::Path& path) const { fill(path, colour); }

    void line(float x0, float y0, float x1, float y1, float width) const {
        render::Path p;
        p.move_to(at(x0, y0));
        p.line_to(at(x1, y1));
        stroke(p, width);
    }
    // The first point starts the path and the rest extend it; an empty list gives an empty path.
    // Every point goes through at(), so mirroring applies.
    render::Path poly_path(std::initializer_list<Point> pts, bool closed) const {
        render::Path p;
        bool first = true;
        for (Point q : pts) {
            if (first) p.move_to(at(q.x, q.y));
            else p.line_to(at(q.x, q.y));
            first = false;
        }
        if (closed) p.close();
        return p;
    }
    void poly(std::initializer_list<Point> pts, float width) const { stroke(poly_path(pts, false), width); }
    void closed(std::initializer_list<Point> pts, float width) const { stroke(poly_path(pts, true), width); }
    void fill_poly(std::initializer_list<Point> pts, Rgba c) const { fill(poly_path(pts, true), c); }
    void fill_poly(std::initializer_list<Point> pts) const { fill_poly(pts, colour); }

    // Rectangles bypass at(), so the left edge is reflected here instead: x = 3 with w = 5
    // mirrored becomes left = 16. A zero or negative radius gives square corners.
    render::Path rr_path(float x, float y, float w, float h, float r) const {
        render::Path p;
        // Mirroring a rectangle moves its left edge; the shape stays a rectangle.
        const float left = mirrored ? 24 - x - w : x;
        if (r > 0) p.add_round_rect({left, y, w, h}, r);
        else p.add_rect({left, y, w, h});
        return p;
    }
    void rr_stroke(float x, float y, float w, float h, float r, float width) const { stroke(rr_path(x, y, w, h, r), width); }
    void rr_fill(float x, float y, float w, float h, float r, Rgba c) const { fill(rr_path(x, y, w, h, r), c); }
    void rr_fill(float x, float y, float w, float h, float r) const { rr_fill(x, y, w, h, r, colour); }

    // Only the centre is mirrored; the radius stays in grid units.
    render::Path circle_path(float cx, float cy, float r) const {
        render::Path p;
        p.add_circle(at(cx, cy), r);
        return p;
    }
    void circle_stroke(float cx, float cy, float r, float width) const { stroke(circle_path(cx, cy, r), width); }
    void circle_fill(float cx, float cy, float r) const { fill(circle_path(cx, cy, r)); }
};

// The alpha is ANDed with the mask rather than scaled: opaque 0xFF with 0x80 gives 0x80, but an
// alpha already at 0x40 with 0x80 gives 0, so a faint colour can vanish.
Rgba alpha_mask(Rgba c, uint8_t mask) { return c.with_alpha(uint8_t(c.a & mask)); }

// The index parameter clamped to the last entry of a four-entry table.
size_t level_index(uint64_t level) { return size_t(std::min<uint64_t>(level, 3)); }

void t_glyph(const GridPainter& g, float k) {
    g.line(12 - 7 * k, 12 - 7 * k, 12 + 7 * k, 12 - 7 * k, 2.2f);
    g.line(12, 12 - 7 * k, 12, 12 + 8 * k, 2.2f);
    g.line(12 - 3 * k, 12 + 8 * k, 12 + 3 * k, 12 + 8 * k, 1.6f);
}

// Four L-shaped corners inset 3.5 units, shared by the Template and RegionPlus icons.
void corner_brackets(const GridPainter& g) {
    g.poly({{8.5f, 3.5f}, {3.5f, 3.5f}, {3.5f, 8.5f}}, 1.8f);
    g.poly({{15.5f, 3.5f}, {20.5f, 3.5f}, {20.5f, 8.5f}}, 1.8f);
    g.poly({{8.5f, 20.5f}, {3.5f, 20.5f}, {3.5f, 15.5f}}, 1.8f);
    g.poly({{15.5f, 20.5f}, {20.5f, 20.5f}, {20.5f, 15.5f}}, 1.8f);
}

// The undo arrow; redo is the same arrow on a mirrored painter.
void undo_arrow(const GridPainter& g) {
    // The head's point at (4.5, 9) is also where the tail starts, so head and tail join in a
    // mirrored painter too.
    g.poly({{8.5f, 5}, {4.5f, 9}, {8.5f, 13}}, 1.7f);
    render::Path tail;
    tail.move_to(g.at(4.5f, 9));
    tail.line_to(g.at(14.5f, 9));
    tail.cubic_to(g.at(17.8f, 9), g.at(20, 11.5f), g.at(20, 14.5f));
    tail.cubic_to(g.at(20, 17.5f), g.at(17.8f, 20), g.at(14.5f, 20));
    tail.line_to(g.at(9, 20));
    g.stroke(tail, 1.7f);
}

// The pen body is the same for every kind; only the marks below or around it differ. A kind byte
// outside the enumeration draws the body alone.
void pen_kind(const GridPainter& g, model::PenKind kind) {
    g.closed({{6.5f, 17.5f}, {7.5f, 13.5f}, {16, 5}, {19, 8}, {10.5f, 16.5f}}, 1.5f);
    g.line(14, 7, 17, 10, 1.5f);
    switch (kind) {
        case model::PenKind::Pen: g.line(3.5f, 21, 13, 21, 1.6f); break;
        case model::PenKind::Highlighter: g.line(3.5f, 21, 13, 21, 3.2f); break;
        case model::PenKind::Dashed:
            g.line(3, 21, 5, 21, 1.6f);
            g.line(8, 21, 10, 21, 1.6f);
            g.line(13, 21, 15, 21, 1.6f);
            break;
        case model::PenKind::Vanishing:
            g.line(5, 2.5f, 5, 9.5f, 1.3f);
            g.line(1.5f, 6, 8.5f, 6, 1.3f);
            g.line(19.5f, 17, 19.5f, 22, 1.1f);
            g.line(17, 19.5f, 22, 19.5f, 1.1f);
            break;
    }
}

void shape_kind(const GridPainter& g, model::ShapeForm form, model::Fill fill) {
    // Shared by both arrow forms. DoubleArrow's second head is this one turned about (12, 12):
    // (19.5, 4.5) becomes (4.5, 19.5).
    const std::initializer_list<Point> head_up{{19.5f, 4.5f}, {11.8f, 6.6f}, {17.4f, 12.2f}};
    render::Path outline;
    switch (form) {
        // Line and arrow forms return here, so only the closed forms reach the fill choice below.
        case model::ShapeForm::Line: g.line(5, 19, 19, 5, 1.8f); return;
        case model::ShapeForm::Arrow:
            g.line(5, 19, 16, 8, 1.8f);
            g.fill_poly(head_up);
            return;
        case model::ShapeForm::DoubleArrow:
            g.line(7.5f, 16.5f, 16.5f, 7.5f, 1.8f);
            g.fill_poly(head_up);
            g.fill_poly({{4.5f, 19.5f}, {12.2f, 17.4f}, {6.6f, 11.8f}});
            return;
        case model::ShapeForm::Rect: outline = g.rr_path(3.5f, 6, 17, 12, 2.5f); break;
        case model::ShapeForm::Ellipse: outline = g.circle_path(12, 12, 8); break;
        case model::ShapeForm::Diamond: outline = g.poly_path({{12, 3.5f}, {20.5f, 12}, {12, 20.5f}, {3.5f, 12}}, true); break;
    }
    if (outline.empty()) return;  // a form outside the enumeration
    switch (fill) {
        // Translucent halves an opaque alpha through the mask, 0xFF to 0x80.
        case model::Fill::Translucent: g.fill(outline, alpha_mask(g.colour, 0x80)); return;
        case model::Fill::Solid: g.fill(outline); return;
        case model::Fill::Outline: break;
    }
    g.stroke(outline, 1.8f);  // also for a fill byte outside the enumeration, as an outline
}

// A tool byte outside the enumeration matches no case and draws nothing.
void trade_tool(const GridPainter& g, model::TradeTool tool) {
    switch (tool) {
        case model::TradeTool::Fibonacci:
            // The band behind the levels uses a masked alpha, so an opaque colour gives 0x59.
            g.rr_fill(3, 10, 18, 3.6f, 0, alpha_mask(g.colour, 0x59));
            for (float y : {4.0f, 7.5f, 10.0f, 13.6f, 16.5f, 20.0f}) g.line(3, y, 21, y, 1.1f);
            break;
        case model::TradeTool::FibHalf:
            g.line(3, 4.5f, 21, 4.5f, 1.3f);
            g.line(3, 12, 21, 12, 2.8f);
            g.line(3, 19.5f, 21, 19.5f, 1.3f);
            break;
        case model::TradeTool::HorizontalLine:
            g.line(2, 12, 22, 12, 1.8f);
            g.circle_fill(12, 12, 2.4f);
            break;
        case model::TradeTool::VerticalLine:
            g.line(12, 2, 12, 22, 1.8f);
            g.circle_fill(12, 12, 2.4f);
            break;
        case model::TradeTool::Ray:
            g.line(5, 18.5f, 22, 4.5f, 1.8f);
            g.circle_fill(5, 18.5f, 2.4f);
            break;
        case model::TradeTool::RiskReward:
            g.rr_fill(4, 3.5f, 16, 10, 1, ICON_GREEN_TRANSLUCENT);
            g.rr_fill(4, 13.5f, 16, 6, 1, ICON_RED_TRANSLUCENT);
            g.line(2.5f, 13.5f, 21.5f, 13.5f, 1.6f);
            break;
        case model::TradeTool::Candle:
            g.line(12, 2.5f, 12, 21.5f, 1.4f);
            g.rr_fill(8, 6.5f, 8, 11, 1, ICON_GREEN);
            break;
    }
}

// An id with no case draws nothing. v is read once; cases that ignore it draw the same whatever it
// holds.
void paint_grid_icon(GridPainter& g, const IconSpec& icon) {
    const uint8_t v = icon.variant;
    switch (icon.id) {
        case IconId::Pointer:
            g.closed({{6.5f, 3.5f}, {6.5f, 19}, {10.5f, 15.2f}, {13.2f, 21}, {15.8f, 19.8f}, {13.1f, 14.2f}, {18.5f, 14.2f}},
                     1.7f);
            break;
        case IconId::Move:
            g.line(12, 3, 12, 21, 1.7f);
            g.line(3, 12, 21, 12, 1.7f);
            g.poly({{9, 6}, {12, 3}, {15, 6}}, 1.7f);
            g.poly({{9, 18}, {12, 21}, {15, 18}}, 1.7f);
            g.poly({{6, 9}, {3, 12}, {6, 15}}, 1.7f);
            g.poly({{18, 9}, {21, 12}, {18, 15}}, 1.7f);
            break;
        case IconId::Pencil: g.closed({{4, 20}, {5, 15}, {15.5f, 4.5f}, {19.5f, 8.5f}, {9, 19}}, 1.7f); break;
        case IconId::Laser:
            g.circle_fill(12, 12, 2.6f);
            g.circle_stroke(12, 12, 6, 1.6f);
            g.circle_stroke(12, 12, 9.5f, 1.6f);
            break;
        case IconId::Eraser:
            g.fill_poly({{3.8f, 14.6f}, {8.2f, 10.2f}, {15.8f, 16.6f}, {12, 20.4f}}, alpha_mask(g.colour, 0x8C));
            g.closed({{3.8f, 14.6f}, {12.6f, 5.8f}, {19.6f, 12.8f}, {12, 20.4f}}, 1.7f);
            g.line(12, 20.4f, 20, 20.4f, 1.7f);
            break;
        case IconId::Undo: undo_arrow(g); break;
        case IconId::Redo:
            // Redo draws the undo arrow reflected about x 12.
            g.mirrored = true;
            undo_arrow(g);
            break;
        case IconId::Trash:
            g.line(4, 6.5f, 20, 6.5f, 1.7f);
            g.poly({{9.5f, 6.5f}, {9.5f, 4}, {14.5f, 4}, {14.5f, 6.5f}}, 1.7f);
            g.poly({{6, 6.5f}, {7.2f, 20.5f}, {16.8f, 20.5f}, {18, 6.5f}}, 1.7f);
            g.line(10, 10.5f, 10, 16.5f, 1.7f);
            g.line(14, 10.5f, 14, 16.5f, 1.7f);
            break;
        case IconId::Cross:
            g.line(7.5f, 7.5f, 16.5f, 16.5f, 2);
            g.line(16.5f, 7.5f, 7.5f, 16.5f, 2);
            break;
        case IconId::Text: t_glyph(g, 1); break;
        case IconId::Candles:
            g.line(6, 3, 6, 6, 1.4f);
            g.line(6, 13, 6, 17, 1.4f);
            g.rr_stroke(3.8f, 6, 4.4f, 7, 0.8f, 1.4f);
            g.line(12, 7, 12, 10, 1.4f);
            g.line(12, 17.5f, 12, 21, 1.4f);
            g.rr_fill(9.8f, 10, 4.4f, 7.5f, 0.8f);
            g.line(18, 4, 18, 6.5f, 1.4f);
            g.line(18, 12, 18, 15, 1.4f);
            g.rr_stroke(15.8f, 6.5f, 4.4f, 5.5f, 0.8f, 1.4f);
            break;
        case IconId::Stamp:
            g.circle_stroke(12, 6.5f, 3.2f, 1.7f);
            g.poly({{10.2f, 9.3f}, {10.2f, 13}, {13.8f, 13}, {13.8f, 9.3f}}, 1.7f);
            g.rr_stroke(4, 13, 16, 4.5f, 1.2f, 1.7f);
            g.line(5, 20.5f, 19, 20.5f, 1.7f);
            break;
        case IconId::Magnet: {
            render::Path body;
            body.move_to(g.at(6.5f, 4));
            body.line_to(g.at(6.5f, 12.5f));
            body.cubic_to(g.at(6.5f, 19.5f), g.at(17.5f, 19.5f), g.at(17.5f, 12.5f));
            body.line_to(g.at(17.5f, 4));
            // Both ends lie under the tips, which start at y 3: a round cap there would
            // reach 1.8 units further up (to 2.2) and show a sliver above each tip.
            g.stroke(body, 3.6f, g.colour, render::LineCap::Butt);
            // The tips take a contrasting colour from magnet_tip_colour, so they stay visible
            // against the body.
            const Rgba tip = magnet_tip_colour(g.colour);
            g.rr_fill(3.8f, 3, 5.4f, 3.4f, 0.6f, tip);
            g.rr_fill(14.8f, 3, 5.4f, 3.4f, 0.6f, tip);
            break;
        }
        case IconId::Template:
            corner_brackets(g);
            g.line(12, 7.5f, 12, 16.5f, 1.3f);
            g.rr_fill(9.8f, 9.5f, 4.4f, 5, 0.8f, ICON_GREEN);
            break;
        case IconId::RegionPlus:
            corner_brackets(g);
            g.line(12, 8.5f, 12, 15.5f, 2);
            g.line(8.5f, 12, 15.5f, 12, 2);
            break;
        case IconId::Board: {
            // The fill's alpha is 0.55 of the colour's, rounded and clamped: 255 gives 140.
            const auto a = uint8_t(std::clamp(std::lround(g.colour.a * 0.55), 0L, 255L));
            g.fill_poly({{3.5f, 19.5f}, {20.5f, 4.5f}, {20.5f, 19.5f}}, g.colour.with_alpha(a));
            g.rr_stroke(3.5f, 4.5f, 17, 15, 2, 1.7f);
            break;
        }
        case IconId::Plus:
            g.line(12, 6, 12, 18, 2.4f);
            g.line(6, 12, 18, 12, 2.4f);
            break;
        case IconId::Info:
            g.circle_stroke(12, 12, 9, 1.7f);
            g.circle_fill(12, 7.6f, 1.3f);
            g.line(12, 11, 12, 17, 2);
            break;
        case IconId::Save:
            g.line(12, 3.5f, 12, 14.5f, 1.7f);
            g.poly({{7.5f, 10}, {12, 14.5f}, {16.5f, 10}}, 1.7f);
            g.poly({{4, 15}, {4, 20}, {20, 20}, {20, 15}}, 1.7f);
            break;
        case IconId::Collapse:
            // v = 0 gives a chevron pointing up; any other value gives one pointing left.
            if (v == 0) g.poly({{6, 14.5f}, {12, 8.5f}, {18, 14.5f}}, 2);
            else g.poly({{14.5f, 6}, {8.5f, 12}, {14.5f, 18}}, 2);
            break;
        case IconId::Expand:
            if (v == 0) g.poly({{6, 9.5f}, {12, 15.5f}, {18, 9.5f}}, 2);
            else g.poly({{9.5f, 6}, {15.5f, 12}, {9.5f, 18}}, 2);
            break;
        // The variant is cast to PenKind without a check; pen_kind then draws only the body for an
        // unknown value.
        case IconId::PenKind: pen_kind(g, model::PenKind(v)); break;
        case IconId::Shape: shape_kind(g, model::ShapeForm(v), model::Fill(icon.variant2)); break;
        case IconId::LineWidth: {
            constexpr std::array<float, 4> widths{1.4f, 2.2f, 3.0f, 3.9f};
            render::Path wave;
            wave.move_to(g.at(15.5f, 5));
            wave.cubic_to(g.at(5, 5), g.at(19, 19), g.at(8.5f, 19));
            // level_index clamps the level, so level 1 strokes 2.2 units and any level of 3 or
            // more strokes 3.9.
            g.stroke(wave, widths[level_index(icon.level)]);
            break;
        }
        case IconId::TradeTool: trade_tool(g, model::TradeTool(v)); break;
        case IconId::CandleBlock:
            g.line(7, 4, 7, 20, 1.4f);
            g.rr_fill(4, 8, 6, 8, 1, ICON_GREEN);
            // Variant 1 adds a plus and variant 0 an arrow, while other values show the candle
            // alone. item_icon passes 1 for BLOCK_NEW, which is 2, and 0 otherwise.
            if (v == 1) {
                g.line(17, 7, 17, 17, 2.2f);
                g.line(12, 12, 22, 12, 2.2f);
            } else if (v == 0) {
                g.line(12.5f, 12, 21, 12, 2);
                g.poly({{17.5f, 8.5f}, {21, 12}, {17.5f, 15.5f}}, 2);
            }
            break;
        case IconId::Numbering:
            g.line(6.5f, 3.5f, 6.5f, 13, 1.2f);
            g.line(16.5f, 2, 16.5f, 11.5f, 1.2f);
            g.rr_fill(4, 5, 5, 6.5f, 0.8f, ICON_GREEN);
            g.rr_fill(14, 3.5f, 5, 6.5f, 0.8f, ICON_RED);
            g.poly({{5.2f, 17}, {6.5f, 16}, {6.5f, 22}}, 1.4f);
            g.poly({{14.6f, 17}, {15.6f, 16}, {17.4f, 16}, {18.2f, 17.2f}, {17.8f, 18.5f}, {14.6f, 22}, {18.6f, 22}}, 1.4f);
            break;
        case IconId::CandleWidth: {
            g.line(12, 3, 12, 21, 1.3f);
            // Computed in double and capped before narrowing: a huge level is just the widest.
            const auto h = float(std::min(double(icon.level) * 0.85 + 1.5, 8.0));
            // h is half the body width: level 3 gives 3·0.85 + 1.5 = 4.05, so a body 8.1 units
            // wide; level 8 would give 8.3, which is capped at 8.
            g.rr_fill(12 - h, 7, 2 * h, 10, 1, ICON_GREEN);
            break;
        }
        case IconId::Replay:
            g.line(5, 6, 5, 18, 1.2f);
            g.rr_fill(3, 8.5f, 4, 7, 0.8f, ICON_GREEN);
            g.line(10.5f, 4, 10.5f, 15, 1.2f);
            g.rr_fill(8.5f, 6, 4, 6.5f, 0.8f, ICON_RED);
            g.fill_poly({{14.5f, 11}, {21.5f, 15.5f}, {14.5f, 20}}, ICON_RED);
            break;
        case IconId::Calendar:
            g.rr_stroke(3.5f, 5.5f, 17, 15, 2, 1.7f);
            g.line(3.5f, 10, 20.5f, 10, 1.7f);
            g.line(8, 3.5f, 8, 7, 1.7f);
            g.line(16, 3.5f, 16, 7, 1.7f);
            g.rr_fill(13.5f, 13.5f, 4, 4, 0.8f);
            break;
        case IconId::MonthArrow:
            if (v == 0) g.poly({{14.5f, 6}, {8.5f, 12}, {14.5f, 18}}, 2);
            else g.poly({{9.5f, 6}, {15.5f, 12}, {9.5f, 18}}, 2);
            break;
        case IconId::Play: g.fill_poly({{8, 5.5f}, {19, 12}, {8, 18.5f}}); break;
        case IconId::Pause:
            g.rr_fill(7, 5.5f, 3.6f, 13, 0.8f);
            g.rr_fill(13.4f, 5.5f, 3.6f, 13, 0.8f);
            break;
        case IconId::Step:
            // Any nonzero variant flips the step icon; item_icon passes 1 for StepForward.
            g.mirrored = v != 0;
            g.fill_poly({{17.5f, 6}, {8.5f, 12}, {17.5f, 18}});
            g.line(6.5f, 6, 6.5f, 18, 2.2f);
            break;
        case IconId::Speed: {
            // The level, clamped, gives between 1 and 4 chevrons, 4.5 units wide and 5.2 apart. x0
            // puts the row about half its width left of 12: two chevrons start at 6.8 and 12.0.
            const auto n = int(level_index(icon.level)) + 1;
            const float x0 = 12 - 2.6f * float(n);
            for (int k = 0; k < n; ++k) {
                const float x = x0 + 5.2f * float(k);
                g.poly({{x, 7.5f}, {x + 4.5f, 12}, {x, 16.5f}}, 2);
            }
            break;
        }
        case IconId::PointValue: {
            g.circle_stroke(12, 12, 9, 1.5f);
            render::Path s;
            s.move_to(g.at(15, 8.8f));
            s.cubic_to(g.at(13.5f, 7.2f), g.at(8.6f, 7.6f), g.at(9, 10.2f));
            s.cubic_to(g.at(9.4f, 12.6f), g.at(15.2f, 11.4f), g.at(15, 14.2f));
            s.cubic_to(g.at(14.8f, 16.8f), g.at(10.2f, 16.8f), g.at(8.8f, 15.2f));
            g.stroke(s, 1.6f);
            g.line(12, 5.5f, 12, 18.5f, 1.4f);
            break;
        }
        case IconId::DayStep:
            // Mirrored for a nonzero direction, like Step.
            g.mirrored = v != 0;
            g.fill_poly({{20, 6}, {13, 12}, {20, 18}});
            g.fill_poly({{13, 6}, {6, 12}, {13, 18}});
            g.line(20, 6, 20, 18, 2);
            break;
        case IconId::Scroll:
            // The reverse of Step and DayStep: the unmirrored arrow points right, so direction 0
            // draws it pointing left.
            g.mirrored = v == 0;
            g.line(4, 12, 19, 12, 2);
            g.poly({{14, 7}, {19, 12}, {14, 17}}, 2);
            break;
        case IconId::Zoom:
            g.circle_stroke(10, 10, 6, 1.8f);
            g.line(14.5f, 14.5f, 20, 20, 2.4f);
            g.line(7, 10, 13, 10, 1.8f);
            // Variant 1 adds the vertical bar that turns the minus into a plus; any other value
            // keeps the minus.
            if (v == 1) g.line(10, 7, 10, 13, 1.8f);
            break;
        case IconId::BackToCurrent:
            g.line(19, 4, 19, 20, 1.8f);
            g.line(4, 12, 15, 12, 2);
            g.poly({{11, 8}, {15, 12}, {11, 16}}, 2);
            break;
        case IconId::Hand:
            g.line(8, 6.5f, 8, 13, 2.2f);
            g.line(11, 4.5f, 11, 13, 2.2f);
            g.line(14, 5, 14, 13, 2.2f);
            g.line(17, 7, 17, 13, 2.2f);
            g.line(5, 12.5f, 7.5f, 15.5f, 2.2f);
            g.rr_stroke(7, 12, 11, 8.5f, 3.5f, 1.8f);
            break;
        case IconId::Robot:
            g.circle_fill(12, 3.2f, 1.5f);
            g.line(12, 4.5f, 12, 7.5f, 1.6f);
            g.rr_stroke(4.5f, 7.5f, 15, 12.5f, 3, 1.7f);
            g.line(2.2f, 11.5f, 2.2f, 15.5f, 2);
            g.line(21.8f, 11.5f, 21.8f, 15.5f, 2);
            g.circle_fill(9, 12.3f, 1.7f);
            g.circle_fill(15, 12.3f, 1.7f);
            g.line(9.2f, 16.5f, 14.8f, 16.5f, 1.6f);
            break;
        case IconId::Eye: {
            render::Path eye;
            eye.move_to(g.at(2.5f, 12));
            eye.cubic_to(g.at(6, 6), g.at(18, 6), g.at(21.5f, 12));
            eye.cubic_to(g.at(18, 18), g.at(6, 18), g.at(2.5f, 12));
            eye.close();
            g.stroke(eye, 1.8f);
            g.circle_fill(12, 12, 3.2f);
            break;
        }
        case IconId::Restart: {
            render::Path loop;
            loop.move_to(g.at(18.5f, 12));
            loop.cubic_to(g.at(18.5f, 16), g.at(15.5f, 19), g.at(12, 19));
            loop.cubic_to(g.at(8, 19), g.at(5, 16), g.at(5, 12));
            loop.cubic_to(g.at(5, 8), g.at(8, 5), g.at(12, 5));
            loop.line_to(g.at(16, 5));
            g.stroke(loop, 2);
            g.poly({{13.5f, 2}, {16.5f, 5}, {13.5f, 8}}, 2);
            break;
        }
        case IconId::WindowSize:
            // Variant 0 draws one square; any other value draws two overlapping ones.
            if (v == 0) {
                g.closed({{5.5f, 5.5f}, {18.5f, 5.5f}, {18.5f, 18.5f}, {5.5f, 18.5f}}, 1.8f);
            } else {
                g.closed({{5, 9}, {15, 9}, {15, 19}, {5, 19}}, 1.8f);
                g.poly({{9, 9}, {9, 5}, {19, 5}, {19, 15}, {15, 15}}, 1.8f);
            }
            break;
        case IconId::Minus: g.line(6, 12, 18, 12, 2); break;
        case IconId::DotSize: {
            constexpr std::array<float, 4> radii{3.5f, 5, 6.8f, 8.8f};
            // The radius comes from the clamped level, so levels of 3 or more use 8.8.
            g.circle_fill(12, 12, radii[level_index(icon.level)]);
            break;
        }
        case IconId::TextSize: {
            constexpr std::array<float, 4> ks{0.5f, 0.65f, 0.82f, 1.0f};
            // The glyph's scale comes from the clamped level, from half size up to full.
            t_glyph(g, ks[level_index(icon.level)]);
            break;
        }
    }
}

}  // namespace

// The largest square that fits, centred: a 40×30 rectangle at the origin gives a side of 30, x =
// 5, y = 0 and unit 1.25.
IconGrid icon_grid(const base::RectF& rect) {
    const float side = std::min(rect.width, rect.height);
    return {rect.x + (rect.width - side) / 2, rect.y + (rect.height - side) / 2, side / 24};
}

base::Rgba magnet_tip_colour(base::Rgba c) {
    // Weighted luminance of the body colour: white, at 255, is above 160 and gets the dark tip,
    // while (100, 100, 100) gets white. The flyout's plus colour uses the same weights and
    // threshold.
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    return luma > 160 ? base::Rgba::from_packed(0xFF111111) : base::Rgba::from_packed(0xFFFFFFFF);
}

void paint_icon(render::PixmapView pixmap, const IconSpec& icon, const base::RectF& rect, base::Rgba colour) {
    const IconGrid grid = icon_grid(rect);
    // An empty or degenerate rectangle gives a zero unit. A NaN unit fails the > 0 test as well,
    // and non-finite offsets are refused too; in each case nothing is drawn.
    if (pixmap.empty() || !(grid.unit > 0) || !std::isfinite(grid.unit) || !std::isfinite(grid.x) ||
        !std::isfinite(grid.y))
        return;
    // One painter per call, with mirrored starting false and the transform fixed for the whole
    // icon.
    GridPainter g{pixmap, render::Transform::scale_translate(grid.unit, grid.x, grid.y), colour};
    paint_grid_icon(g, icon);
}

}  // namespace ui
