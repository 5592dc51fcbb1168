#pragma once
// Monotonic time: the shell's clock in nanoseconds since an arbitrary origin. Sums,
// differences and conversions saturate at the ends of the 64-bit range instead of
// wrapping: a far deadline stays far, it never turns into the past.

#include <compare>
#include <cstdint>
#include <limits>

namespace base {

namespace time_detail {

inline constexpr int64_t MAX_NS = std::numeric_limits<int64_t>::max();
inline constexpr int64_t MIN_NS = std::numeric_limits<int64_t>::min();

constexpr int64_t add_sat(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? MAX_NS : MIN_NS;
    return r;
}

constexpr int64_t sub_sat(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? MAX_NS : MIN_NS;
    return r;
}

constexpr int64_t mul_sat(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? MIN_NS : MAX_NS;
    return r;
}

}  // namespace time_detail

// A span of monotonic time in nanoseconds.
struct Duration {
    int64_t ns = 0;
    friend constexpr auto operator<=>(Duration, Duration) = default;
    static constexpr Duration from_ms(int64_t ms) { return {time_detail::mul_sat(ms, 1'000'000)}; }
    static constexpr Duration from_seconds(double s) {
        // NaN counts as no time; values beyond the range stop at its ends.
        if (!(s == s)) return {0};
        const double ns = s * 1e9;
        if (ns >= 9.2233720368547758e18) return {time_detail::MAX_NS};
        if (ns <= -9.2233720368547758e18) return {time_detail::MIN_NS};
        return {int64_t(ns)};
    }
    constexpr double seconds() const { return double(ns) / 1e9; }
    constexpr int64_t ms() const { return ns / 1'000'000; }
};

// A point on the monotonic clock.
struct Instant {
    int64_t ns = 0;
    friend constexpr auto operator<=>(Instant, Instant) = default;
};

constexpr Instant operator+(Instant t, Duration d) { return {time_detail::add_sat(t.ns, d.ns)}; }
constexpr Instant operator-(Instant t, Duration d) { return {time_detail::sub_sat(t.ns, d.ns)}; }
constexpr Duration operator-(Instant a, Instant b) { return {time_detail::sub_sat(a.ns, b.ns)}; }
constexpr Duration operator+(Duration a, Duration b) { return {time_detail::add_sat(a.ns, b.ns)}; }

}  // namespace base
