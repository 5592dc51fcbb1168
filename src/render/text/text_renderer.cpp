#include "render/text/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <stb_truetype.h>

#include "base/utf8.h"

namespace render {

namespace {

// Glyphs beyond this em size keep their advance (so measuring stays right) but get no
// bitmap: their coverage would not fit the rasteriser's int arithmetic or any memory.
constexpr int32_t MAX_BITMAP_QUARTERS = 4 * 4096;

// A rasterised glyph at one quarter-pixel size. bottom is the height of the bitmap's
// lower edge above the baseline (negative for descenders).
struct Glyph {
    std::vector<uint8_t> coverage;  // width × height, rows top to bottom
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
    float advance = 0;
};

uint32_t read_u16(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}
uint32_t read_u32(const std::string& b, size_t at) {
    return (read_u16(b, at) << 16) | read_u16(b, at + 2);
}

// stb_truetype trusts the table directory; a truncated file would make it read past the
// end, so every table must lie inside the bytes before the font is handed over.
bool tables_inside(const std::string& bytes, size_t font_offset) {
    if (bytes.size() < font_offset + 12) return false;
    size_t count = read_u16(bytes, font_offset + 4);
    size_t dir_end = font_offset + 12 + count * 16;
    if (count == 0 || dir_end > bytes.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = font_offset + 12 + i * 16;
        uint64_t offset = read_u32(bytes, entry + 8);
        uint64_t length = read_u32(bytes, entry + 12);
        if (offset + length > bytes.size()) return false;
    }
    return true;
}

bool read_whole_file(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Blends one glyph's coverage in colour into the target with its top-left at (gx, gy).
void blend_glyph(const PixmapView& target, const Glyph& g, int32_t gx, int32_t gy, base::Rgba colour) {
    const base::RectI clip = target.clip_rect();
    int32_t x0 = std::max(0, clip.x - gx), x1 = std::min(g.width, clip.right() - gx);
    int32_t y0 = std::max(0, clip.y - gy), y1 = std::min(g.height, clip.bottom() - gy);
    if (x0 >= x1 || y0 >= y1) return;
    // Where alpha × coverage reaches 255 × 255 - 127 the blend weight is 255 and the pixel
    // simply becomes the colour: the inside of every glyph drawn in an opaque colour.
    const uint32_t solid = make_pixel(colour.b, colour.g, colour.r, 255);
    const uint32_t full_from = colour.a == 255 ? 255 : 256;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* cov = g.coverage.data() + size_t(y) * size_t(g.width);
        uint32_t* row = target.row(gy + y) + gx;
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t c = cov[x];
            if (c == 0) continue;
            row[x] = c >= full_from ? solid : blend_glyph_pixel(row[x], uint8_t(c), colour);
        }
    }
}

}  // namespace

struct TextRenderer::Impl {
    std::string bytes;  // stbtt_fontinfo points into these
    stbtt_fontinfo info{};

    // The glyph cache. Every quarter-pixel size has glyphs of its own, so a text resized
    // by dragging would otherwise keep thousands of bitmaps; the cache is bounded by bytes
    // and forgets the glyphs used longest ago. A hit only stamps its entry with the use
    // count (one store, so the warm path stays a single lookup); the ordering work is done
    // when the budget is exceeded, and then in one go down to three quarters of it.
    struct Entry {
        Glyph glyph;
        uint64_t last_use = 0;
    };
    std::unordered_map<uint64_t, Entry> cache;  // key: code point (high half), quarter pixels
    uint64_t uses = 0;
    size_t bytes_held = 0;
    size_t budget = GLYPH_CACHE_BUDGET;
    size_t rasterised = 0;  // glyphs made since the start, evicted ones made again included

    // What one entry costs: its bitmap and the bookkeeping of the table.
    static size_t entry_bytes(const Glyph& g) { return g.coverage.capacity() + sizeof(Entry) + 48; }

    // A new use of the cache: every glyph of one line takes the same stamp.
    uint64_t next_use() { return ++uses; }

    // The returned glyph stays valid until the next call adds a glyph.
    const Glyph& glyph(char32_t cp, int32_t quarters, uint64_t use) {
        const uint64_t key = (uint64_t(cp) << 32) | uint32_t(quarters);
        auto it = cache.find(key);
        if (it != cache.end()) [[likely]] {
            it->second.last_use = use;
            return it->second.glyph;
        }
        return add(key, cp, quarters, use);
    }

    // Kept out of line so that the lookup above stays small enough to inline.
    [[gnu::noinline]] const Glyph& add(uint64_t key, char32_t cp, int32_t quarters, uint64_t use) {
        auto it = cache.emplace(key, Entry{rasterise(cp, quarters), use}).first;
        ++rasterised;
        bytes_held += entry_bytes(it->second.glyph);
        if (bytes_held > budget) trim(budget - budget / 4, key);
        return it->second.glyph;
    }

    // Drops the least recently used glyphs until the cache holds at most `target` bytes;
    // the glyph `keep` (the one just made) always stays, however large.
    void trim(size_t target, std::optional<uint64_t> keep = std::nullopt) {
        std::vector<std::pair<uint64_t, uint64_t>> by_age;  // last use, key
        by_age.reserve(cache.size());
        for (const auto& [key, entry] : cache)
            if (key != keep) by_age.emplace_back(entry.last_use, key);
        std::sort(by_age.begin(), by_age.end());
        for (size_t i = 0; i < by_age.size() && bytes_held > target; ++i) {
            auto it = cache.find(by_age[i].second);
            bytes_held -= entry_bytes(it->second.glyph);
            cache.erase(it);
        }
    }

    Glyph rasterise(char32_t cp, int32_t quarters) const {
        Glyph g;
        // Index 0 is the font's missing-glyph shape, which is what an unmapped code point draws.
        int index = stbtt_FindGlyphIndex(&info, int(cp));
        float scale = stbtt_ScaleForMappingEmToPixels(&info, float(quarters) / 4.0f);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, index, &advance, &bearing);
        g.advance = float(advance) * scale;
        if (quarters > MAX_BITMAP_QUARTERS) return g;
        int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
        stbtt_GetGlyphBitmapBox(&info, index, scale, scale, &ix0, &iy0, &ix1, &iy1);
        if (ix1 <= ix0 || iy1 <= iy0) return g;  // blank glyph (space)
        g.left = ix0;
        g.bottom = -iy1;
        g.width = ix1 - ix0;
        g.height = iy1 - iy0;
        g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
        stbtt_MakeGlyphBitmap(&info, g.coverage.data(), g.width, g.height, g.width, scale, scale, index);
        return g;
    }
};

TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;
TextRenderer::TextRenderer(TextRenderer&&) noexcept = default;
TextRenderer& TextRenderer::operator=(TextRenderer&&) noexcept = default;

TextRenderer TextRenderer::from_font_bytes(std::string bytes) {
    TextRenderer r;
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(impl->bytes.data());
    if (impl->bytes.size() < 12) return r;
    int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || !tables_inside(impl->bytes, size_t(offset))) return r;
    if (!stbtt_InitFont(&impl->info, data, offset)) return r;
    r.impl_ = std::move(impl);
    return r;
}

TextRenderer TextRenderer::load_from_folder(const std::string& fonts_dir) {
    if (fonts_dir.empty()) return {};
    for (const char* name : {"segoeui.ttf", "arial.ttf"}) {
        std::string bytes;
        if (!read_whole_file(base::path_from_utf8(fonts_dir) / name, bytes)) continue;
        TextRenderer r = from_font_bytes(std::move(bytes));
        if (r.has_font()) return r;
    }
    return {};
}

bool TextRenderer::has_font() const { return impl_ != nullptr; }

size_t TextRenderer::cached_glyph_count() const { return impl_ ? impl_->cache.size() : 0; }

size_t TextRenderer::cached_glyph_bytes() const { return impl_ ? impl_->bytes_held : 0; }

size_t TextRenderer::glyphs_rasterised() const { return impl_ ? impl_->rasterised : 0; }

void TextRenderer::set_glyph_cache_budget(size_t bytes) {
    if (!impl_) return;
    impl_->budget = bytes;
    if (impl_->bytes_held > bytes) impl_->trim(bytes);
}

int32_t TextRenderer::quarter_pixels(float px) {
    // Sizes that are not positive and finite draw nothing; callers check for 0.
    if (!(px > 0) || !std::isfinite(px) || px > 1.0e6f) return 0;
    return int32_t(std::lround(4.0f * px));
}

float TextRenderer::measure_line(std::string_view utf8, float px) const {
    int32_t q = quarter_pixels(px);
    if (!impl_ || q <= 0) return 0;
    const uint64_t use = impl_->next_use();
    float width = 0;
    for (size_t pos = 0; pos < utf8.size();) width += impl_->glyph(base::utf8_next(utf8, pos), q, use).advance;
    return width;
}

float TextRenderer::measure_text_width(std::string_view utf8, float px) const {
    float widest = 0;
    size_t start = 0;
    while (true) {
        size_t end = utf8.find('\n', start);
        widest = std::max(widest, measure_line(utf8.substr(start, end - start), px));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return widest;
}

void TextRenderer::draw_line(PixmapView target, std::string_view utf8, float x, float baseline, float px,
                             base::Rgba colour) const {
    int32_t q = quarter_pixels(px);
    if (!impl_ || q <= 0 || target.empty() || colour.a == 0) return;
    if (!std::isfinite(x) || !std::isfinite(baseline)) return;
    const uint64_t use = impl_->next_use();
    double pen = x;
    for (size_t pos = 0; pos < utf8.size();) {
        const Glyph& g = impl_->glyph(base::utf8_next(utf8, pos), q, use);
        if (g.width > 0) {
            // Rounded in double and range-checked before narrowing, so a pen far off the
            // target can never overflow the integer placement.
            double gx = std::round(pen + g.left);
            double gy = std::round(double(baseline) - double(g.bottom + g.height));
            if (gx < target.width && gx + g.width > 0 && gy < target.height && gy + g.height > 0)
                blend_glyph(target, g, int32_t(gx), int32_t(gy), colour);
        }
        pen += g.advance;
    }
}

void TextRenderer::draw_text(PixmapView target, base::Point origin, std::string_view utf8, float px,
                             base::Rgba colour) const {
    if (!impl_ || quarter_pixels(px) <= 0) return;
    auto shadow_alpha = uint8_t(std::lround(std::min(colour.a / 255.0, 1.0) * 150.0));
    base::Rgba shadow = base::rgb(0, 0, 0, shadow_alpha);
    float d = std::max(px / 16.0f, 1.0f);
    size_t start = 0;
    for (int32_t i = 0;; ++i) {
        size_t end = utf8.find('\n', start);
        std::string_view line = utf8.substr(start, end - start);
        float baseline = origin.y + px + float(i) * 1.3f * px;
        draw_line(target, line, origin.x + d, baseline + d, px, shadow);
        draw_line(target, line, origin.x, baseline, px, colour);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

void TextRenderer::draw_line_centred_v(PixmapView target, std::string_view utf8, float x, const base::RectF& box,
                                       float px, base::Rgba colour) const {
    draw_line(target, utf8, x, centred_baseline(box.centre().y, px), px, colour);
}

void TextRenderer::draw_line_centred(PixmapView target, std::string_view utf8, base::Point centre, float px,
                                     base::Rgba colour) const {
    float w = measure_line(utf8, px);
    draw_line(target, utf8, centre.x - w / 2, centred_baseline(centre.y, px), px, colour);
}

std::string windows_fonts_folder(const char* windir) {
    std::string dir = windir && *windir ? windir : "C:\\Windows";
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + "Fonts";
}

}  // namespace render
