#pragma once
// The number texts of the Replay shared by the chart, the ticket and the
// status messages: amounts of money ("R$ 1.234,50"), prices ("187.035") and
// results in points and money ("+200 pts (R$ 40,00)").

#include <string>
#include <string_view>

namespace model {

// The minus of results in points and money (U+2212), wider than a hyphen so
// that it reads as a sign next to "R$".
inline constexpr std::string_view MINUS_SIGN = "\u2212";

// "R$ 1.234,50": |amount| rounded to cents (half away from zero, saturating
// at the largest signed 64-bit count of cents), "." between thousands, ","
// before the cents. The sign is left to the caller; NaN reads as zero.
std::string format_money(double amount);

// Decimals of prices on a chart spanning price_min..price_max: none from 200
// points up, two from 2 points up, else four.
int price_decimals(double price_min, double price_max);

// "187.035", "1.234,50", "-0,0125": |price| rounded half away from zero to
// `decimals` places (0..9), "." between thousands, "," before the decimals,
// "-" in front of negative values.
std::string format_price(double price, int decimals);

// The result text of `points` at `point_value` money per point:
// "+200 pts (R$ 40,00)", "−12,50 pts (−R$ 2,50)", "0 pts (R$ 0,00)". Points
// carry two decimals when the tick size is below 1, none otherwise.
std::string pnl_text(double points, double point_value, double tick_size);

}  // namespace model
