#include "model/money_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace model {

namespace {

constexpr double TWO_POW_63 = 9223372036854775808.0;

// round(|x|) as a count, saturating at the largest signed 64-bit value;
// NaN counts as zero.
uint64_t saturated_round(double x) {
    const double r = std::round(std::fabs(x));
    if (std::isnan(r)) return 0;
    if (r >= TWO_POW_63) return uint64_t(INT64_MAX);
    return uint64_t(r);
}

// Decimal digits of v with "." between groups of three, from the right.
void append_grouped(std::string& out, std::string_view digits) {
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
}

void append_grouped(std::string& out, uint64_t v) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    append_grouped(out, std::string_view(buf.data(), size_t(r.ptr - buf.data())));
}

void append_padded(std::string& out, uint64_t v, int width) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    const int len = int(r.ptr - buf.data());
    for (int i = len; i < width; ++i) out += '0';
    out.append(buf.data(), size_t(len));
}

uint64_t pow10(int n) {
    uint64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// |v| with `decimals` places, "," before them; `group` puts "." between
// thousands of the whole part.
void append_decimal(std::string& out, double v, int decimals, bool group) {
    const double a = std::fabs(v);
    const uint64_t scale = pow10(decimals);
    const double scaled = std::round(a * double(scale));
    if (scaled < TWO_POW_63) {
        const uint64_t n = uint64_t(scaled);
        if (group) {
            append_grouped(out, n / scale);
        } else {
            append_padded(out, n / scale, 1);
        }
        if (decimals > 0) {
            out += ',';
            append_padded(out, n % scale, decimals);
        }
        return;
    }
    // Beyond 64 bits (and for infinities and NaN) the library prints the
    // exact value; the last place rounds half to even there, which no real
    // price reaches.
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, decimals);
    const std::string_view text(buf.data(), size_t(r.ptr - buf.data()));
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    if (group && std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        append_grouped(out, whole);
    } else {
        out += whole;
    }
    if (dot != std::string_view::npos) {
        out += ',';
        out += text.substr(dot + 1);
    }
}

}  // namespace

std::string format_money(double amount) {
    const uint64_t cents = saturated_round(amount * 100);
    std::string out = "R$ ";
    append_grouped(out, cents / 100);
    out += ',';
    append_padded(out, cents % 100, 2);
    return out;
}

int price_decimals(double price_min, double price_max) {
    const double span = price_max - price_min;
    if (span >= 200) return 0;
    if (span >= 2) return 2;
    return 4;
}

int decimals_of(double value) {
    const double a = std::fabs(value);
    if (!std::isfinite(a)) return 0;
    double scale = 1;
    for (int d = 0; d < 9; ++d, scale *= 10) {
        const double scaled = a * scale;
        // A millionth of the last place absorbs the rounding of a tick taken as the
        // difference of two prices.
        if (std::fabs(scaled - std::round(scaled)) <= std::max(1e-6, scaled * 4e-16)) return d;
    }
    return 9;
}

std::vector<double> price_axis_labels(double price_min, double price_max, double tick, int decimals) {
    std::vector<double> labels;
    if (!std::isfinite(price_min) || !std::isfinite(price_max) || !(price_max > price_min)) return labels;
    double unit = tick;
    if (!(unit > 0) || unit > 1e8) unit = std::pow(10.0, -std::clamp(decimals, 0, 9));
    const double span = price_max - price_min;
    // tick × 1, 2, 5, 10, 20, 50, …: the first step that leaves at most five labels.
    double step = unit;
    for (int i = 0; i < 60 && span / step >= 5; ++i) {
        static constexpr std::array<double, 3> FACTORS = {2.0, 2.5, 2.0};
        step *= FACTORS[size_t(i) % 3];
    }
    const double first = std::ceil(price_min / step - 1e-9);
    const double last = std::floor(price_max / step + 1e-9);
    for (double k = first; k <= last && labels.size() < 8; k += 1) {
        // Rounded to the decimals shown, so that the text and the grid line agree.
        const double scale = std::pow(10.0, std::clamp(decimals, 0, 9));
        labels.push_back(std::round(k * step * scale) / scale);
    }
    return labels;
}

std::string format_price(double price, int decimals) {
    std::string out;
    if (price < 0) out += '-';
    append_decimal(out, price, std::clamp(decimals, 0, 9), true);
    return out;
}

std::string pnl_text(double points, double point_value, double tick_size) {
    std::string out;
    if (points > 0) {
        out += '+';
    } else if (points < 0) {
        out += MINUS_SIGN;
    }
    append_decimal(out, points, tick_size >= 1 ? 0 : 2, false);
    out += " pts (";
    const double money = points * point_value;
    if (money < 0) out += MINUS_SIGN;
    out += format_money(money);
    out += ')';
    return out;
}

}  // namespace model
