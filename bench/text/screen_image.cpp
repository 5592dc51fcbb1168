/*
 * Builds a made-up desktop screenshot for the PNG benchmarks and returns its raw pixels, four
 * bytes each. It draws, in order, a gradient wallpaper, a dark chart window with a grid, candles
 * and axis labels, a light order-book panel, a chat panel and a taskbar, all into one Pixmap.
 * Rectangles go through the opaque and fill helpers, and text goes through the bench font's
 * draw_line with colours from colour(). One Lcg always starts from the same seed and feeds the
 * candles and then the order-book figures, so each call at a given size yields the same picture.
 */
#include "screen_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font_file.h"

namespace {

// Takes the low byte of rgb as make_pixel's first argument and the high byte as its third, with
// alpha 255.
uint32_t opaque(uint32_t rgb) { return render::make_pixel(uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255); }

void fill(render::Pixmap& p, int x, int y, int w, int h, uint32_t rgb) {
    p.view().sub_view({x, y, w, h}).fill(opaque(rgb));
}

// Reads rgb the other way round from opaque: the high byte goes into base::rgb's first argument.
base::Rgba colour(uint32_t rgb) { return base::rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

// A small deterministic generator, so every run encodes the same picture.
struct Lcg {
    // next() steps a 32-bit linear congruential generator, where unsigned wrap-around does the
    // modulo. range drops the low 8 bits and maps the rest onto lo..hi inclusive; for range(-18,
    // 18) that is lo + value % 37.
    uint32_t s = 12345;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    int range(int lo, int hi) { return lo + int(next() >> 8) % (hi - lo + 1); }
};

}  // namespace

std::vector<uint8_t> make_screen_capture(int width, int height) {
    render::Pixmap p(width, height);
    render::TextRenderer font = bench_font();
    char text[64];

    // Wallpaper: a smooth two-way gradient.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = render::make_pixel(uint8_t(90 + (x + y) * 60 / (width + height)), uint8_t(40 + y * 80 / height),
                                            uint8_t(20 + x * 40 / width), 255);

    // Chart window.
    const int cx = 40, cy = 30, cw = width * 5 / 8, ch = height - 80;
    fill(p, cx, cy, cw, 32, 0x2B2B2B);
    font.draw_line(p, "WINFUT - Mini \xC3\x8Dndice - 5 min", float(cx + 12), float(cy + 21), 14, colour(0xDDDDDD));
    fill(p, cx, cy + 32, cw, ch - 32, 0x131722);
    for (int gy = cy + 80; gy < cy + ch - 40; gy += 60) fill(p, cx, gy, cw - 80, 1, 0x2A2E39);
    for (int gx = cx + 60; gx < cx + cw - 80; gx += 90) fill(p, gx, cy + 32, 1, ch - 72, 0x2A2E39);
    Lcg rng;
    int price = (cy + ch) / 2 + 100;
    // Candles are 9 px apart. Each close is kept at least 120 px inside the chart's top and
    // bottom, a 1 px wick sits at x + 3, and the body is 7 px wide and at least 1 px tall.
    for (int i = 0, x = cx + 10; x < cx + cw - 100; ++i, x += 9) {
        int open = price, close = std::clamp(price + rng.range(-18, 18), cy + 120, cy + ch - 120);
        int hi = std::min(open, close) - rng.range(2, 20), lo = std::max(open, close) + rng.range(2, 20);
        // y grows downward, so close < open means the candle rose on screen and takes the first
        // colour.
        uint32_t c = close < open ? 0x26A69A : 0xEF5350;
        fill(p, x + 3, hi, 1, lo - hi, c);
        fill(p, x, std::min(open, close), 7, std::max(1, std::abs(close - open)), c);
        price = close;
    }
    // v is in thousandths: 128900 prints "128.900", the next grid line "128.750".
    for (int gy = cy + 80, v = 128900; gy < cy + ch - 40; gy += 60, v -= 150) {
        std::snprintf(text, sizeof text, "%d.%03d", v / 1000, v % 1000);
        font.draw_line(p, text, float(cx + cw - 72), float(gy + 5), 12, colour(0xB2B5BE));
    }
    for (int gx = cx + 60, h = 9; gx < cx + cw - 80; gx += 90, ++h) {
        // Each vertical grid line is half an hour later than the last: h = 9 gives "09:00", 10
        // gives "09:30" and 11 gives "10:00".
        std::snprintf(text, sizeof text, "%02d:%02d", 9 + (h - 9) / 2, ((h - 9) % 2) * 30);
        font.draw_line(p, text, float(gx - 14), float(cy + ch - 16), 12, colour(0xB2B5BE));
    }

    // Order book: light rows of figures.
    const int bx = cx + cw + 20, bw = width - bx - 30;
    fill(p, bx, cy, bw, 32, 0xE8E8E8);
    font.draw_line(p, "Livro de ofertas", float(bx + 12), float(cy + 21), 14, colour(0x222222));
    // Rows are 22 px tall until y reaches cy + 680, with alternating backgrounds. The sizes come
    // from the same rng as the candles, so they depend on how many candles the width allowed.
    for (int r = 0, y = cy + 32; y < cy + 680; ++r, y += 22) {
        fill(p, bx, y, bw, 22, r % 2 ? 0xF5F5F5 : 0xFFFFFF);
        std::snprintf(text, sizeof text, "%3d   128.%03d   %5d   XP", r + 1, 455 + 5 * r, rng.range(1, 40000));
        font.draw_line(p, text, float(bx + 12), float(y + 16), 13, colour(r < 15 ? 0x1B7F3B : 0xB3261E));
    }

    // Chat panel.
    fill(p, bx, cy + 700, bw, ch - 700, 0x1E1E1E);
    const char* lines[] = {"Professor: observem a m\xC3\xA9" "dia de 20", "Aluno: entrada no rompimento?",
                           "Professor: stop abaixo da m\xC3\xADnima", "Aluno: alvo em 128.600 \xE2\x86\x92 ok"};
    // The four chat lines repeat in turn until the panel is full.
    for (int i = 0, y = cy + 730; y < cy + ch - 20; ++i, y += 24)
        font.draw_line(p, lines[i % 4], float(bx + 14), float(y), 14, colour(i % 2 ? 0xC2BBB8 : 0xECE9E8));

    // Taskbar with icons and the clock.
    fill(p, 0, height - 48, width, 48, 0x202020);
    for (int i = 0; i < 12; ++i) {
        int ix = 700 + i * 44;
        fill(p, ix, height - 40, 32, 32, 0x3060A0 + uint32_t(i) * 0x101010);
        fill(p, ix + 8, height - 32, 16, 16, 0xF0F0F0 - uint32_t(i) * 0x080808);
    }
    font.draw_line(p, "10:42", float(width - 80), float(height - 28), 13, colour(0xFFFFFF));
    font.draw_line(p, "12/12/2026", float(width - 92), float(height - 10), 13, colour(0xFFFFFF));

    // Copies the pixels out as plain bytes, four per pixel, before the fourth byte is cleared.
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    std::memcpy(bytes.data(), p.data(), bytes.size());
    // A capture's fourth byte means nothing; zero it as many drivers leave it.
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;
    return bytes;
}
