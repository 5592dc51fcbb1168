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

// Bytes the glyph cache may hold: every glyph of the interface at a few dozen sizes, a
// small part of a single full-screen layer.
inline constexpr size_t GLYPH_CACHE_BUDGET = size_t(32) << 20;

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

    // Glyphs held in the cache (each (code point, quarter pixel size) once) and the bytes
    // they take; the least recently used go once the budget is exceeded.
    size_t cached_glyph_count() const;
    size_t cached_glyph_bytes() const;
    // Glyphs rasterised since the start; a glyph dropped and needed again counts twice.
    size_t glyphs_rasterised() const;
    // Bounds the cache (GLYPH_CACHE_BUDGET unless changed), dropping glyphs at once if needed.
    void set_glyph_cache_budget(size_t bytes);

    // Cache key size of px: quarter pixels, round(4 × px).
    static int32_t quarter_pixels(float px);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One glyph pixel of coverage c (0..255) in a straight colour blended into a stored
// premultiplied pixel: with v = alpha × c, nothing happens while v ≤ 127; otherwise
// k = (v + 127) / 255, each channel becomes (S × k + 127) / 255 + (D × (255 − k) + 127) / 255
// (S = 255 for alpha) and each colour channel is then limited to the new alpha.
// The four channels are worked on at once, one per 16-bit lane of a 64-bit word.
constexpr uint32_t blend_glyph_pixel(uint32_t dst, uint8_t c, base::Rgba colour) {
    uint32_t v = uint32_t(colour.a) * c;
    if (v <= 127) return dst;
    const uint64_t k = (v + 127) / 255;
    constexpr uint64_t LANES = 0x00FF00FF00FF00FFull, ONES = 0x0001000100010001ull;
    // Lanes from low to high: blue, red, green, alpha.
    auto spread = [](uint32_t p) { return uint64_t(p & 0x00FF00FFu) | (uint64_t(p & 0xFF00FF00u) << 24); };
    // (x + 127) / 255 in every lane; exact for x ≤ 255 × 255.
    auto div255 = [](uint64_t x) {
        x += 127 * ONES;
        return ((x + ONES + ((x >> 8) & LANES)) >> 8) & LANES;
    };
    uint64_t src = spread(make_pixel(colour.b, colour.g, colour.r, 255));
    uint64_t out = div255(src * k) + div255(spread(dst) * (255 - k));
    uint64_t alpha = (out >> 48) * ONES;
    // Lanes whose colour exceeds the alpha: bit 8 of (alpha + 256 − lane) is clear there.
    uint64_t over = (~(((alpha | (ONES << 8)) - out) >> 8) & ONES) * 0xFF;
    out = (out & ~over) | (alpha & over);
    return uint32_t(out & 0x00FF00FFu) | uint32_t((out >> 24) & 0xFF00FF00u);
}

// Where Windows keeps its fonts: the WINDIR value (or "C:\\Windows" when it is missing or
// empty) followed by "\\Fonts".
std::string windows_fonts_folder(const char* windir);

// Baseline of a line centred vertically on y (the cap height of the interface font is
// about 0.72 em, so its middle sits 0.36 em above the baseline).
constexpr float centred_baseline(float centre_y, float px) { return centre_y + 0.36f * px; }

}  // namespace render
