#pragma once
// Points and rectangles in overlay pixels (origin top-left, y downwards).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace base {

// A position in overlay pixels.
struct Point {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
constexpr Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }
inline float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// An integer rectangle in screen or surface pixels (width and height, not corners).
struct RectI {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend constexpr bool operator==(const RectI&, const RectI&) = default;

    constexpr int32_t right() const { return x + width; }
    constexpr int32_t bottom() const { return y + height; }
    // Left and top edges inclusive, right and bottom exclusive.
    constexpr bool contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    constexpr bool empty() const { return width <= 0 || height <= 0; }
};

// A floating-point rectangle (x, y, width, height).
struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    friend constexpr bool operator==(const RectF&, const RectF&) = default;

    constexpr float right() const { return x + width; }
    constexpr float bottom() const { return y + height; }
    // Left and top edges inclusive, right and bottom exclusive.
    constexpr bool contains(Point p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    constexpr Point centre() const { return {x + width / 2, y + height / 2}; }
    constexpr bool empty() const { return !(width > 0) || !(height > 0); }
};

// The rectangle spanned by two corners in any order.
inline RectF rect_from_corners(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// The smallest rectangle holding both (an empty one counts as nothing).
inline RectF union_rect(const RectF& a, const RectF& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    float r = std::max(a.right(), b.right()), btm = std::max(a.bottom(), b.bottom());
    return {l, t, r - l, btm - t};
}

// Grows a rectangle by d on every side.
constexpr RectF inflate(const RectF& r, float d) { return {r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d}; }

}  // namespace base
