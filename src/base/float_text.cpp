#include "base/float_text.h"

#include <charconv>
#include <cmath>

namespace base {

namespace {

template <typename T>
std::optional<std::string> shortest(T v) {
    if (!std::isfinite(v)) return std::nullopt;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc{}) return std::nullopt;
    std::string s(buf, end);
    // A value printed without a fraction or exponent reads as an integer; mark it as a number
    // with a fraction so readers keep it a float.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::optional<std::string> shortest_text(float v) { return shortest(v); }
std::optional<std::string> shortest_text(double v) { return shortest(v); }

}  // namespace base
