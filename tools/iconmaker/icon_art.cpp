/*
 * Draws the program icon with the raster library's path fill and stroke, and packs several sizes
 * into .ico bytes. program_icon_file draws each size in ICON_SIZES and passes the pixmaps to
 * build_ico. build_ico encodes every image through icon_image_bytes first, so each directory entry
 * can carry its image's byte count and offset, then appends the images in the same order. Images
 * 256 or more wide become PNG; smaller ones become a bottom-up 32-bit DIB followed by its
 * transparency mask.
 */
#include "tools/iconmaker/icon_art.h"

#include <cmath>

#include "render/png/png.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"

namespace iconmaker {

namespace {

constexpr base::Rgba BOARD = base::rgb(35, 37, 41);
constexpr base::Rgba BOARD_EDGE = base::rgb(68, 61, 58);
constexpr base::Rgba GREEN = base::rgb(38, 166, 91);
constexpr base::Rgba RED = base::rgb(224, 43, 43);
constexpr base::Rgba INK = base::rgb(255, 45, 166);

// Writes the low 16 bits of v, low byte first. With put_u32 writing its low half first, every
// header field comes out little-endian.
void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// One candle in unit coordinates: wick from top to bottom at x, body between open and close.
void candle(render::PixmapView dst, float s, float x, float top, float body_top, float body_bottom, float bottom,
            base::Rgba colour) {
    render::Path wick;
    wick.move_to(x * s, top * s);
    wick.line_to(x * s, bottom * s);
    render::Stroke w;
    // Every length is a fraction of the icon size s. At 32 px the wick is 1.44 px and the body 4.8
    // px wide; at 16 px the wick's 0.72 is raised to the 1 px floor.
    w.width = std::max(1.0f, 0.045f * s);
    w.cap = render::LineCap::Butt;
    render::stroke_path(dst, wick, w, colour);
    render::Path body;
    const float half = 0.075f * s;
    body.add_rect({x * s - half, body_top * s, 2 * half, (body_bottom - body_top) * s});
    render::fill_path(dst, body, colour);
}

}  // namespace

render::Pixmap draw_icon(int32_t size) {
    render::Pixmap icon(size, size);
    const float s = float(size);
    render::PixmapView v = icon.view();

    render::Path board;
    // The board is inset 3% on each side with a 20% corner radius. It is filled before the candles
    // and pen so they draw over it.
    board.add_round_rect({0.03f * s, 0.03f * s, 0.94f * s, 0.94f * s}, 0.2f * s);
    render::fill_path(v, board, BOARD);
    // The edge is skipped below 32 px. At 256 px it is 5.12 px wide; at 32 px the 1 px floor
    // replaces 0.64.
    if (size >= 32) {
        render::Stroke edge;
        edge.width = std::max(1.0f, 0.02f * s);
        render::stroke_path(v, board, edge, BOARD_EDGE);
    }

    candle(v, s, 0.34f, 0.20f, 0.32f, 0.60f, 0.70f, GREEN);
    candle(v, s, 0.64f, 0.30f, 0.42f, 0.72f, 0.82f, RED);

    // The pen stroke sweeping over the candles, as drawn during a class.
    render::Path pen;
    pen.move_to(0.17f * s, 0.80f * s);
    pen.cubic_to({0.38f * s, 0.62f * s}, {0.50f * s, 0.86f * s}, {0.84f * s, 0.24f * s});
    render::Stroke stroke;
    // The pen is 23.04 px at 256; at 16 px the 1.5 px floor replaces 1.44.
    stroke.width = std::max(1.5f, 0.09f * s);
    render::stroke_path(v, pen, stroke, INK);
    return icon;
}

std::vector<uint8_t> icon_image_bytes(const render::Pixmap& icon) {
    const int32_t w = icon.width(), h = icon.height();
    if (w >= 256) return render::encode_png(icon.view());

    std::vector<uint8_t> out;
    // Each AND-mask row is padded to whole 32-bit words. Width 20 gives (20 + 31) / 32 = 1 word, 4
    // bytes.
    const uint32_t mask_row = uint32_t((w + 31) / 32) * 4;
    const uint32_t xor_bytes = uint32_t(w) * uint32_t(h) * 4;
    put_u32(out, 40);
    put_u32(out, uint32_t(w));
    put_u32(out, uint32_t(h) * 2);  // colour rows and mask rows together
    put_u16(out, 1);
    put_u16(out, 32);
    put_u32(out, 0);  // BI_RGB
    // For 16 × 16, this is 1024 colour bytes plus 16 mask rows of 4 bytes: 1088.
    put_u32(out, xor_bytes + mask_row * uint32_t(h));
    for (int i = 0; i < 4; ++i) put_u32(out, 0);
    // Rows go bottom-up, as DIBs store them, with bytes in B, G, R, A order.
    for (int32_t y = h - 1; y >= 0; --y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = icon.at(x, y);
            uint32_t a = render::pixel_a(p);
            auto straight = [a](uint8_t c) -> uint8_t {
                if (a == 0 || a == 255) return a == 0 ? 0 : c;
                return uint8_t(std::min(255L, std::lround(double(c) * 255.0 / double(a))));
            };
            out.push_back(straight(render::pixel_b(p)));
            out.push_back(straight(render::pixel_g(p)));
            out.push_back(straight(render::pixel_r(p)));
            out.push_back(uint8_t(a));
        }
    }
    for (int32_t y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(mask_row, 0);
        for (int32_t x = 0; x < w; ++x)
            if (render::pixel_a(icon.at(x, y)) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> build_ico(std::span<const render::Pixmap> images) {
    std::vector<std::vector<uint8_t>> blobs;
    for (const render::Pixmap& image : images) blobs.push_back(icon_image_bytes(image));
    std::vector<uint8_t> out;
    put_u16(out, 0);
    put_u16(out, 1);  // icon
    put_u16(out, uint32_t(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: 118 for the seven
    // ICON_SIZES.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int32_t size = images[i].width();
        // The byte cannot hold 256, so 0 stands for it. Width and height are encoded separately.
        out.push_back(uint8_t(size >= 256 ? 0 : size));  // 0 stands for 256
        out.push_back(uint8_t(images[i].height() >= 256 ? 0 : images[i].height()));
        out.push_back(0);  // no palette
        out.push_back(0);
        put_u16(out, 1);   // planes
        put_u16(out, 32);  // bits per pixel
        put_u32(out, uint32_t(blobs[i].size()));
        put_u32(out, offset);
        offset += uint32_t(blobs[i].size());
    }
    for (const auto& blob : blobs) out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

std::vector<uint8_t> program_icon_file() {
    std::vector<render::Pixmap> images;
    for (int32_t size : ICON_SIZES) images.push_back(draw_icon(size));
    return build_ico(images);
}

}  // namespace iconmaker
