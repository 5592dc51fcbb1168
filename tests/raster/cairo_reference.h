/*
 * Translates the rasteriser's paths, colours and stroke settings into cairo calls, so a test can
 * draw the same scene with cairo into the same pixel memory. cairo_path_of replays a Path's verbs
 * as cairo path commands, and cairo_source sets a straight RGBA colour. CairoCanvas owns a cairo
 * surface and context over a Pixmap's pixels for its own lifetime. Each fill or stroke first
 * rebuilds the current path, then sets the rule or stroke state and the colour, then paints.
 */
#pragma once
// The same path and paint drawn by cairo, for pixel-by-pixel comparison. cairo's ARGB32
// surface is premultiplied 0xAARRGGBB per 32-bit word: byte for byte our own format.

#include <cairo.h>

#include <cstring>

#include "render/raster/raster.h"

namespace raster_test {

inline void cairo_path_of(cairo_t* cr, const render::Path& path) {
    using render::PathVerb;
    const auto& pts = path.points();
    // pi indexes the points, and each verb consumes verb_point_count(v) of them, added after the
    // switch, so every case reads its points starting at pi.
    size_t pi = 0;
    // last tracks the current point: cairo's curve_to needs two cubic controls, while a quad
    // stores only its control and end.
    base::Point last{0, 0};
    cairo_new_path(cr);
    for (PathVerb v : path.verbs()) {
        switch (v) {
            case PathVerb::Move: last = pts[pi]; cairo_move_to(cr, last.x, last.y); break;
            case PathVerb::Line: last = pts[pi]; cairo_line_to(cr, last.x, last.y); break;
            case PathVerb::Quad: {
                // Degree elevation: the same curve as a cubic.
                base::Point c = pts[pi], e = pts[pi + 1];
                // With start P0, control C and end E, the cubic controls are P0 + 2/3(C − P0) and
                // E + 2/3(C − E). For example, P0=(0,0), C=(3,0), E=(3,3) gives (2,0) and (3,1).
                cairo_curve_to(cr, last.x + 2.0 / 3 * (c.x - last.x), last.y + 2.0 / 3 * (c.y - last.y),
                               e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
                last = e;
                break;
            }
            case PathVerb::Cubic:
                cairo_curve_to(cr, pts[pi].x, pts[pi].y, pts[pi + 1].x, pts[pi + 1].y, pts[pi + 2].x, pts[pi + 2].y);
                last = pts[pi + 2];
                break;
            case PathVerb::Close: cairo_close_path(cr); break;
        }
        pi += render::verb_point_count(v);
    }
}

inline void cairo_source(cairo_t* cr, base::Rgba c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Wraps a pixmap as a cairo surface for the lifetime of the object.
class CairoCanvas {
public:
    explicit CairoCanvas(render::Pixmap& pm) {
        // The surface draws straight into the pixmap's memory with rows width*4 bytes apart, so
        // the pixmap must outlive the canvas.
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pm.data()), CAIRO_FORMAT_ARGB32,
                                                       pm.width(), pm.height(), pm.width() * 4);
        cr_ = cairo_create(surface_);
        // Our own flattening tolerance, so both approximate curves alike.
        cairo_set_tolerance(cr_, 0.1);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }
    // The context is released before the surface it draws on, and the flush comes before the
    // surface is destroyed so all drawing has reached the pixmap's bytes.
    ~CairoCanvas() {
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
    // A copy would destroy the same context and surface twice.
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    void fill(const render::Path& path, base::Rgba colour, render::FillRule rule = render::FillRule::NonZero) {
        cairo_path_of(cr_, path);
        // Only EvenOdd selects cairo's even-odd rule, and every other rule maps to winding.
        cairo_set_fill_rule(cr_, rule == render::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_source(cr_, colour);
        cairo_fill(cr_);
    }

    void stroke(const render::Path& path, const render::Stroke& s, base::Rgba colour) {
        cairo_path_of(cr_, path);
        // Every setting explicit: cairo's defaults (width 2, miter limit 10) are not ours.
        cairo_set_line_width(cr_, s.width);
        cairo_set_miter_limit(cr_, s.miter_limit);
        cairo_set_line_cap(cr_, s.cap == render::LineCap::Butt    ? CAIRO_LINE_CAP_BUTT
                                : s.cap == render::LineCap::Round ? CAIRO_LINE_CAP_ROUND
                                                                  : CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_join(cr_, s.join == render::LineJoin::Miter   ? CAIRO_LINE_JOIN_MITER
                                 : s.join == render::LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                                                     : CAIRO_LINE_JOIN_BEVEL);
        // cairo takes dash lengths as doubles, so the floats are copied. An empty list passes a
        // count of 0, which turns dashing off in cairo.
        std::vector<double> d(s.dashes.begin(), s.dashes.end());
        cairo_set_dash(cr_, d.data(), int(d.size()), s.dash_phase);
        cairo_source(cr_, colour);
        cairo_stroke(cr_);
    }

    // Exposes the context so callers can save, transform and restore around a single fill or
    // stroke.
    cairo_t* context() { return cr_; }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

}  // namespace raster_test
