#pragma once
// The number texts of the Replay shared by the chart, the ticket and the
// status messages: amounts of money ("R$ 1.234,50"), prices ("187.035") and
// results in points and money ("+200 pts (R$ 40,00)").

#include <string>
#include <string_view>
#include <vector>

namespace model {

// The minus of results in points and money (U+2212), wider than a hyphen so
// that it reads as a sign next to "R$".
inline constexpr std::string_view MINUS_SIGN = "\u2212";

// "R$ 1.234,50": |amount| rounded to cents (half away from zero, saturating
// at the largest signed 64-bit count of cents), "." between thousands, ","
// before the cents. The sign is left to the caller; NaN reads as zero.
std::string format_money(double amount);

// Decimals of prices on a chart spanning price_min..price_max: none from 200
// points up, two from 2 points up, else four. (A source's own decimals, below,
// take the place of this wherever a source is open.)
int price_decimals(double price_min, double price_max);

// The fewest decimals (0..9) that write `value` exactly, within the rounding of a
// double: 5 → 0, 0.5 → 1, 0.005 → 3, 38678.2 → 1.
int decimals_of(double value);

// The prices where a chart's price axis puts its labels: multiples of a step that
// is itself a multiple of the tick (tick × 1, 2, 5, 10, 20, 50 …, so 5, 10, 25, 50 …
// for a 5-point tick), the smallest that leaves at most five labels between
// price_min and price_max. A tick of 0 or above 1e8 (none inferred) counts as
// 10^−decimals.
std::vector<double> price_axis_labels(double price_min, double price_max, double tick, int decimals);

// "187.035", "1.234,50", "-0,0125": |price| rounded half away from zero to
// `decimals` places (0..9), "." between thousands, "," before the decimals,
// "-" in front of negative values.
std::string format_price(double price, int decimals);

// The result text of `points` at `point_value` money per point:
// "+200 pts (R$ 40,00)", "−12,50 pts (−R$ 2,50)", "0 pts (R$ 0,00)". Points
// carry two decimals when the tick size is below 1, none otherwise.
std::string pnl_text(double points, double point_value, double tick_size);

}  // namespace model
