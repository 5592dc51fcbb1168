/*
 * Paints the twelve stamp kinds into a pixmap, each centred on a point and scaled from one size
 * value, using filled and stroked paths from the raster library. draw_stamp dispatches on the kind
 * to small private painters. Buy and sell arrows, glyphs and labelled pills sit on filled shapes,
 * while check, cross, star and crosshair are drawn directly in the caller's colour. stamp_label,
 * stamp_half, stamp_glyph_px and stamp_glyph_colour hold the sizing and colour rules, so the
 * painters and the code that boxes or measures a stamp agree. With a null text renderer, glyphs
 * and labels are skipped and a pill is measured as if its label had zero width.
 */
#include "ui/stamp_paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"

namespace ui {

using base::Point;
using model::StampKind;

namespace {

constexpr base::Rgba GREEN{0x16, 0xA3, 0x4A, 255};
constexpr base::Rgba RED{0xDC, 0x26, 0x26, 255};
constexpr base::Rgba BLUE{0x25, 0x63, 0xEB, 255};
constexpr base::Rgba WHITE{255, 255, 255, 255};

void disc(render::PixmapView target, Point c, float r, base::Rgba colour) {
    render::Path path;
    path.add_circle(c, r);
    render::fill_path(target, path, colour);
}

// Round caps and joins give the ends and corners of the check and cross strokes, and the
// crosshair's ticks, a rounded finish.
render::Stroke round_stroke(float width) {
    render::Stroke s;
    s.width = width;
    s.cap = render::LineCap::Round;
    s.join = render::LineJoin::Round;
    return s;
}

// The buy arrow, pointing up; the sell arrow is its mirror (dir = −1).
void arrow_on_disc(render::PixmapView target, Point c, float r, float dir, base::Rgba disc_colour) {
    disc(target, c, r, disc_colour);
    // Points are in units of the radius, with y pointing down. The tip is 0.6 r above the centre,
    // the head's base is at −0.02 r spanning ±0.48 r, and a shaft 0.34 r wide reaches 0.55 r
    // below. With r = 20 the buy tip lands at (c.x, c.y − 12) and the sell tip at (c.x, c.y + 12).
    constexpr std::array<Point, 7> shape{{{0, -0.6f},
                                          {0.48f, -0.02f},
                                          {0.17f, -0.02f},
                                          {0.17f, 0.55f},
                                          {-0.17f, 0.55f},
                                          {-0.17f, -0.02f},
                                          {-0.48f, -0.02f}}};
    render::Path path;
    for (size_t i = 0; i < shape.size(); ++i) {
        // Each point is scaled by r, and only its y is multiplied by dir. The shape is symmetric
        // about x, so the mirrored polygon keeps the same outline.
        Point q{c.x + shape[i].x * r, c.y + dir * shape[i].y * r};
        if (i == 0) path.move_to(q);
        else path.line_to(q);
    }
    path.close();
    render::fill_path(target, path, WHITE);
}

void glyph_on_disc(render::PixmapView target, Point c, float size, std::string_view glyph, base::Rgba colour,
                   const render::TextRenderer* text) {
    // The disc's diameter is the full size, and the glyph's ink comes from stamp_glyph_colour, so
    // a light user colour gets dark text. Without a renderer only the disc is painted.
    disc(target, c, size / 2, colour);
    if (text) text->draw_line_centred(target, glyph, c, stamp_glyph_px(glyph, size), stamp_glyph_colour(colour));
}

void pill(render::PixmapView target, Point c, Point half, float size, std::string_view label, base::Rgba colour,
          const render::TextRenderer* text) {
    render::Path path;
    // A corner radius of half the height turns both short ends into semicircles. The label is
    // drawn at 0.42 × size, the size stamp_half measured it at, which leaves 0.35 × size of fill
    // on each side of the text.
    path.add_round_rect({c.x - half.x, c.y - half.y, 2 * half.x, 2 * half.y}, half.y);
    render::fill_path(target, path, colour);
    if (text) text->draw_line_centred(target, label, c, 0.42f * size, WHITE);
}

void star(render::PixmapView target, Point c, float r, base::Rgba colour) {
    render::Path path;
    // Ten vertices alternate between the outer radius r (even i) and 0.45 r (odd i), 36° apart.
    // The walk starts at −90°, which points straight up in y-down pixels, so one tip faces up. For
    // example, i = 1 gives −54° at 0.45 r.
    for (int i = 0; i < 10; ++i) {
        const double angle = (-90.0 + 36.0 * i) * std::numbers::pi / 180;
        const float radius = i % 2 == 0 ? r : 0.45f * r;
        Point q{c.x + radius * float(std::cos(angle)), c.y + radius * float(std::sin(angle))};
        if (i == 0) path.move_to(q);
        else path.line_to(q);
    }
    path.close();
    render::fill_path(target, path, colour);
}

void crosshair(render::PixmapView target, Point c, float size, base::Rgba colour) {
    const float r = size / 2;
    render::Path ring;
    ring.add_circle(c, 0.7f * r);
    render::Stroke ring_stroke;
    ring_stroke.width = 0.09f * size;
    ring_stroke.cap = render::LineCap::Butt;
    ring_stroke.join = render::LineJoin::Miter;
    // The ring has radius 0.7 r and a butt-capped stroke 0.09 × size wide. The ticks that follow
    // run from 0.35 r to r along each axis, so they cross the ring and reach the edge of the
    // stamp's box.
    render::stroke_path(target, ring, ring_stroke, colour);
    render::Path ticks;
    for (Point d : {Point{-1, 0}, Point{0, -1}, Point{1, 0}, Point{0, 1}}) {
        ticks.move_to(c + d * (0.35f * r));
        ticks.line_to(c + d * r);
    }
    render::stroke_path(target, ticks, round_stroke(0.08f * size), colour);
    disc(target, c, 0.1f * r, colour);
}

}  // namespace

// Only the three pill kinds have a label. stamp_half and stamp_cell_size test for an empty label
// to tell a pill from a square stamp. draw_stamp passes these same words to pill literally, so a
// change here must be made there too.
std::string_view stamp_label(StampKind kind) {
    switch (kind) {
        case StampKind::Entry: return "ENTRADA";
        case StampKind::Stop: return "STOP";
        case StampKind::Target: return "ALVO";
        case StampKind::Buy:
        case StampKind::Sell:
        case StampKind::Check:
        case StampKind::Cross:
        case StampKind::Star:
        case StampKind::Question:
        case StampKind::Exclamation:
        case StampKind::Crosshair:
        case StampKind::Number: return {};
    }
    std::unreachable();
}

Point stamp_half(StampKind kind, float size, const render::TextRenderer* text) {
    std::string_view label = stamp_label(kind);
    if (label.empty()) return {size / 2, size / 2};
    // Example: size 40 and a label measuring 60 px at 16.8 px give a half width of (28 + 60) / 2 =
    // 44 and a half height of 16.
    const float label_width = text ? text->measure_line(label, 0.42f * size) : 0;
    return {(0.7f * size + label_width) / 2, 0.8f * size / 2};
}

float stamp_glyph_px(std::string_view glyph, float size) {
    // One character is one byte in every glyph a stamp shows ("?", "!", digits).
    return glyph.size() <= 1 ? 0.62f * size : 0.5f * size;
}

base::Rgba stamp_glyph_colour(base::Rgba disc) {
    // The weights apply to 0–255 channels. Yellow (255, 255, 0) gives about 225.9, so it gets dark
    // text; pure red (255, 0, 0) gives about 76.2, so it gets white text.
    const double luminance = 0.299 * disc.r + 0.587 * disc.g + 0.114 * disc.b;
    return luminance > 160 ? base::Rgba{0x11, 0x11, 0x11, 255} : WHITE;
}

void draw_stamp(render::PixmapView target, StampKind kind, Point c, float size, uint32_t number, base::Rgba colour,
                const render::TextRenderer* text) {
    // Zero, negative and NaN sizes are rejected here (NaN fails size > 0), and so are non-finite
    // centres, before any path is built.
    if (!(size > 0) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
    const float r = size / 2;
    switch (kind) {
        case StampKind::Buy: arrow_on_disc(target, c, r, 1, GREEN); return;
        case StampKind::Sell: arrow_on_disc(target, c, r, -1, RED); return;
        case StampKind::Check: {
            render::Path path;
            path.move_to(c + Point{-0.62f, 0} * r);
            path.line_to(c + Point{-0.18f, 0.45f} * r);
            path.line_to(c + Point{0.65f, -0.5f} * r);
            render::stroke_path(target, path, round_stroke(0.17f * size), colour);
            return;
        }
        case StampKind::Cross: {
            render::Path path;
            path.move_to(c + Point{-0.5f, -0.5f} * r);
            path.line_to(c + Point{0.5f, 0.5f} * r);
            path.move_to(c + Point{0.5f, -0.5f} * r);
            path.line_to(c + Point{-0.5f, 0.5f} * r);
            render::stroke_path(target, path, round_stroke(0.17f * size), colour);
            return;
        }
        case StampKind::Star: star(target, c, r, colour); return;
        case StampKind::Question: glyph_on_disc(target, c, size, "?", colour, text); return;
        case StampKind::Exclamation: glyph_on_disc(target, c, size, "!", colour, text); return;
        case StampKind::Crosshair: crosshair(target, c, size, colour); return;
        // The labelled kinds ignore colour and use fixed fills, and their pill box comes from
        // stamp_half.
        case StampKind::Entry: pill(target, c, stamp_half(kind, size, text), size, "ENTRADA", BLUE, text); return;
        case StampKind::Stop: pill(target, c, stamp_half(kind, size, text), size, "STOP", RED, text); return;
        case StampKind::Target: pill(target, c, stamp_half(kind, size, text), size, "ALVO", GREEN, text); return;
        case StampKind::Number:
            // The number is printed in decimal. stamp_glyph_px sizes 0 to 9 at 0.62 × size and
            // anything from 10 up at 0.5 × size.
            glyph_on_disc(target, c, size, std::to_string(number), colour, text);
            return;
    }
}

}  // namespace ui
