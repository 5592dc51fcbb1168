#pragma once
// Monotonic time: the shell's clock in nanoseconds since an arbitrary origin.

#include <compare>
#include <cstdint>

namespace base {

// A span of monotonic time in nanoseconds.
struct Duration {
    int64_t ns = 0;
    friend constexpr auto operator<=>(Duration, Duration) = default;
    static constexpr Duration from_ms(int64_t ms) { return {ms * 1'000'000}; }
    static constexpr Duration from_seconds(double s) { return {int64_t(s * 1e9)}; }
    constexpr double seconds() const { return double(ns) / 1e9; }
    constexpr int64_t ms() const { return ns / 1'000'000; }
};

// A point on the monotonic clock.
struct Instant {
    int64_t ns = 0;
    friend constexpr auto operator<=>(Instant, Instant) = default;
};

constexpr Instant operator+(Instant t, Duration d) { return {t.ns + d.ns}; }
constexpr Instant operator-(Instant t, Duration d) { return {t.ns - d.ns}; }
constexpr Duration operator-(Instant a, Instant b) { return {a.ns - b.ns}; }
constexpr Duration operator+(Duration a, Duration b) { return {a.ns + b.ns}; }

}  // namespace base
