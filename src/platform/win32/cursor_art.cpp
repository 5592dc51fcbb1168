/*
 * Paints the open or closed hand into a 32 × 32 pixmap with the program's own rasteriser and
 * returns the pixels with straight alpha. hand_cursor_pixels picks one of two fixed HandShape
 * tables and calls draw_hand twice on the same pixmap: first a grown dark pass, then the white
 * shapes on top. It then converts every premultiplied pixel through unpremultiply_pixel.
 */
#include "platform/win32/cursor_art.h"

#include <algorithm>
#include <cmath>

#include "render/raster/path.h"
#include "render/raster/pixmap.h"
#include "render/raster/raster.h"

namespace win32 {

namespace {

struct RoundBox {
    float x, y, w, h, radius;
};
struct Thumb {
    base::Point from, to;
    float width;
};
struct HandShape {
    RoundBox palm;
    RoundBox fingers[4];
    Thumb thumb;
};

constexpr HandShape OPEN_HAND{
    {9, 14, 17.6f, 12.5f, 5.5f},
    {{9.4f, 7, 3.6f, 11, 1.8f}, {13.8f, 4, 3.6f, 14, 1.8f}, {18.2f, 4.5f, 3.6f, 13.5f, 1.8f}, {22.6f, 7.5f, 3.6f, 10.5f, 1.8f}},
    {{11.5f, 21.5f}, {5.5f, 14}, 3.6f},
};
constexpr HandShape CLOSED_HAND{
    {9, 13, 17.6f, 12, 5.5f},
    {{9.4f, 9.5f, 3.6f, 7, 1.8f}, {13.8f, 9.5f, 3.6f, 7, 1.8f}, {18.2f, 9.5f, 3.6f, 7, 1.8f}, {22.6f, 9.5f, 3.6f, 7, 1.8f}},
    {{11.5f, 20.5f}, {8, 17}, 3.6f},
};

// Every shape grown by `grow` on each side, in one colour.
void draw_hand(render::PixmapView dst, const HandShape& hand, float grow, base::Rgba colour) {
    // Each rounded box grows by `grow` on every side, and its radius grows by the same amount. For
    // example, the open palm with grow 1.3 spans x 7.7 to 27.9 (width 17.6 + 2.6) and has radius
    // 6.8.
    auto box = [&](const RoundBox& b) {
        render::Path p;
        p.add_round_rect({b.x - grow, b.y - grow, b.w + 2 * grow, b.h + 2 * grow}, b.radius + grow);
        render::fill_path(dst, p, colour);
    };
    box(hand.palm);
    for (const RoundBox& f : hand.fingers) box(f);
    render::Path thumb;
    thumb.move_to(hand.thumb.from);
    thumb.line_to(hand.thumb.to);
    render::Stroke stroke;
    // The thumb is one round-capped stroke, so adding 2 × grow to its width grows it by grow on
    // each side: 3.6 + 2.6 = 6.2 px in the outline pass.
    stroke.width = hand.thumb.width + 2 * grow;
    stroke.cap = render::LineCap::Round;
    stroke.join = render::LineJoin::Round;
    render::stroke_path(dst, thumb, stroke, colour);
}

}  // namespace

uint32_t unpremultiply_pixel(uint32_t p) {
    uint32_t a = render::pixel_a(p);
    // Alpha 0 and 255 need no division. Otherwise, with a = 128 and a channel of 64, the result is
    // 64 × 255 ÷ 128 = 127.5, rounded to 128; any result over 255 is capped.
    if (a == 0 || a == 255) return p;
    auto channel = [a](uint8_t c) {
        long v = std::lround(double(c) * 255.0 / double(a));
        return uint8_t(std::min<long>(v, 255));
    };
    return render::make_pixel(channel(render::pixel_b(p)), channel(render::pixel_g(p)), channel(render::pixel_r(p)),
                              uint8_t(a));
}

std::vector<uint32_t> hand_cursor_pixels(HandPose pose) {
    const HandShape& hand = pose == HandPose::Open ? OPEN_HAND : CLOSED_HAND;
    render::Pixmap pixmap(HAND_CURSOR_SIZE, HAND_CURSOR_SIZE);
    // A dark outline first (the shapes grown by 1.3 px), then the white hand on top.
    draw_hand(pixmap.view(), hand, 1.3f, base::rgb(16, 18, 22));
    draw_hand(pixmap.view(), hand, 0.0f, base::rgb(255, 255, 255));
    std::vector<uint32_t> out(size_t(HAND_CURSOR_SIZE) * HAND_CURSOR_SIZE);
    for (int32_t y = 0; y < HAND_CURSOR_SIZE; ++y)
        for (int32_t x = 0; x < HAND_CURSOR_SIZE; ++x)
            out[size_t(y) * HAND_CURSOR_SIZE + size_t(x)] = unpremultiply_pixel(pixmap.at(x, y));
    return out;
}

}  // namespace win32
