#pragma once
// The one text renderer: a TrueType font, a glyph cache keyed by (code point, quarter
// pixel size), and line drawing that blends glyph coverage straight into a pixmap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/geometry.h"
#include "base/rgba.h"
#include "render/raster/pixmap.h"

namespace render {

class TextRenderer {
public:
    // A renderer without a font: draws nothing, measures 0.
    TextRenderer();
    ~TextRenderer();
    TextRenderer(TextRenderer&&) noexcept;
    TextRenderer& operator=(TextRenderer&&) noexcept;

    // Tries "segoeui.ttf" then "arial.ttf" in fonts_dir; the first that reads and parses.
    static TextRenderer load_from_folder(const std::string& fonts_dir);
    // A renderer on the font in these bytes (none if they do not parse).
    static TextRenderer from_font_bytes(std::string bytes);

    bool has_font() const;

    // Sum of the advances of the line's code points at size px.
    float measure_line(std::string_view utf8, float px) const;
    // One line with its pen starting at x and its baseline at `baseline`.
    void draw_line(PixmapView target, std::string_view utf8, float x, float baseline, float px,
                   base::Rgba colour) const;
    // Multi-line text (split at line feeds) with its shadow; line i's baseline at
    // origin.y + px + i × 1.3 × px.
    void draw_text(PixmapView target, base::Point origin, std::string_view utf8, float px,
                   base::Rgba colour) const;
    // One line centred vertically in a box: baseline at the box centre + 0.36 × px.
    void draw_line_centred_v(PixmapView target, std::string_view utf8, float x, const base::RectF& box,
                             float px, base::Rgba colour) const;
    // One line centred on a point: starts at centre.x − width / 2, baseline at
    // centre.y + 0.36 × px (stamp glyphs and labels).
    void draw_line_centred(PixmapView target, std::string_view utf8, base::Point centre, float px,
                           base::Rgba colour) const;
    // The widest line of a text split at line feeds (0 for an empty text or without a font).
    float measure_text_width(std::string_view utf8, float px) const;

    // Number of glyphs rasterised so far (each (code point, quarter pixel size) once).
    size_t cached_glyph_count() const;

    // Cache key size of px: quarter pixels, round(4 × px).
    static int32_t quarter_pixels(float px);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One glyph pixel of coverage c (0..255) in a straight colour blended into a stored
// premultiplied pixel. Faint products (alpha × c ≤ 127) leave the pixel alone; each colour
// channel ends no higher than the new alpha, so the result stays premultiplied.
constexpr uint32_t blend_glyph_pixel(uint32_t dst, uint8_t c, base::Rgba colour) {
    uint32_t v = uint32_t(colour.a) * c;
    if (v <= 127) return dst;
    uint32_t k = (v + 127) / 255, inv = 255 - k;
    uint32_t a = k + (pixel_a(dst) * inv + 127) / 255;
    auto channel = [&](uint32_t s, uint32_t d) {
        uint32_t out = (s * k + 127) / 255 + (d * inv + 127) / 255;
        return uint8_t(out < a ? out : a);
    };
    return make_pixel(channel(colour.b, pixel_b(dst)), channel(colour.g, pixel_g(dst)),
                      channel(colour.r, pixel_r(dst)), uint8_t(a));
}

// Where Windows keeps its fonts: the WINDIR value (or "C:\\Windows" when it is missing or
// empty) followed by "\\Fonts".
std::string windows_fonts_folder(const char* windir);

// Baseline of a line centred vertically on y (the cap height of the interface font is
// about 0.72 em, so its middle sits 0.36 em above the baseline).
constexpr float centred_baseline(float centre_y, float px) { return centre_y + 0.36f * px; }

}  // namespace render
