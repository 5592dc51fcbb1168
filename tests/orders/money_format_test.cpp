// Money, price and result texts of the Replay.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/money_format.h"

namespace model {
namespace {

TEST(MoneyFormat, CentsThousandsAndSaturation) {
    struct Case {
        double amount;
        const char* text;
    };
    const Case cases[] = {
        {1234.5, "R$ 1.234,50"},
        {0, "R$ 0,00"},
        {40, "R$ 40,00"},
        {-40, "R$ 40,00"},  // the sign is the caller's
        {999.999, "R$ 1.000,00"},
        {0.125, "R$ 0,13"},  // half away from zero
        {1234567.891, "R$ 1.234.567,89"},
        {100000, "R$ 100.000,00"},
        {1e30, "R$ 92.233.720.368.547.758,07"},  // saturates at the largest count of cents
        {std::numeric_limits<double>::infinity(), "R$ 92.233.720.368.547.758,07"},
        {std::nan(""), "R$ 0,00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_money(c.amount), c.text) << c.amount;
}

TEST(PriceFormat, DecimalsFollowTheVisibleSpan) {
    EXPECT_EQ(price_decimals(186800, 187000), 0);
    EXPECT_EQ(price_decimals(186800.1, 187000), 2);
    EXPECT_EQ(price_decimals(10, 12), 2);
    EXPECT_EQ(price_decimals(10, 11.99), 4);
}

TEST(PriceFormat, DecimalsOfATickOrAPrice) {
    struct Case {
        double value;
        int decimals;
    };
    const Case cases[] = {
        {5, 0}, {0.5, 1}, {0.25, 2}, {0.005, 3}, {0.01, 2}, {0.00001, 5}, {38678.2, 1}, {2871.125, 3}, {187035, 0},
        // Ticks found as the difference of two prices carry the rounding of doubles.
        {2871.125 - 2871.12, 3}, {136644.82 - 136644.81, 2}, {1.17855 - 1.17854, 5}, {1e9, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(decimals_of(c.value), c.decimals) << c.value;
}

TEST(PriceFormat, AxisLabelsSitOnTheTicksGrid) {
    struct Case {
        const char* what;
        double min, max, tick;
        int decimals;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        // A 5-point index spanning 160 points: not 171.642 and 171.218, but steps of 50.
        {"index", 171600.4, 171760.9, 5, 0, {"171.650", "171.700", "171.750"}},
        {"index, narrow", 171630.5, 171662.0, 5, 0, {"171.640", "171.650", "171.660"}},
        // The mini-dollar at its opening: half points, every label with its one decimal.
        {"mini-dollar", 5124.8, 5126.3, 0.5, 1, {"5.125,0", "5.125,5", "5.126,0"}},
        {"a stock", 39.37, 39.46, 0.01, 2, {"39,38", "39,40", "39,42", "39,44", "39,46"}},
        {"no tick inferred", 99.5, 101.5, 1e9, 0, {"100", "101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts;
        for (double p : price_axis_labels(c.min, c.max, c.tick, c.decimals)) {
            EXPECT_NEAR(std::remainder(p, c.tick < 1e8 ? c.tick : 1), 0, 1e-9) << p;
            texts.push_back(format_price(p, c.decimals));
        }
        EXPECT_EQ(texts, c.texts);
    }
    EXPECT_TRUE(price_axis_labels(5, 5, 1, 0).empty());
}

TEST(PriceFormat, ThousandsDecimalsAndSign) {
    struct Case {
        double price;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {187035, 0, "187.035"},
        {187032.5, 0, "187.033"},  // an average between two ticks, half away from zero
        {999, 0, "999"},
        {1000, 0, "1.000"},
        {1234.5, 2, "1.234,50"},
        {5.25, 2, "5,25"},
        {0.5, 4, "0,5000"},
        {-0.0125, 4, "-0,0125"},
        {-187035, 0, "-187.035"},
        {1e20, 0, "100.000.000.000.000.000.000"},  // beyond 64 bits
        {1e20, 2, "100.000.000.000.000.000.000,00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_price(c.price, c.decimals), c.text) << c.price;
}

TEST(PnlText, SignPointsAndMoney) {
    struct Case {
        double points, point_value, tick_size;
        std::string text;
    };
    const std::string minus(MINUS_SIGN);
    const Case cases[] = {
        {200, 0.2, 5, "+200 pts (R$ 40,00)"},
        {-200, 0.2, 5, minus + "200 pts (" + minus + "R$ 40,00)"},
        {0, 0.2, 5, "0 pts (R$ 0,00)"},
        {-12.5, 0.2, 0.5, minus + "12,50 pts (" + minus + "R$ 2,50)"},  // a tick below 1 shows cents of points
        {2.5, 10, 1, "+3 pts (R$ 25,00)"},                                   // none from a tick of 1 up
        {1500, 1, 5, "+1500 pts (R$ 1.500,00)"},
    };
    for (const Case& c : cases) EXPECT_EQ(pnl_text(c.points, c.point_value, c.tick_size), c.text) << c.points;
}

}  // namespace
}  // namespace model
