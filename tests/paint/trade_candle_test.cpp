// Pixels of the trade instruments and of hand-drawn candles.

#include <gtest/gtest.h>

#include "app/tools/candle.h"
#include "app/tools/trade.h"
#include "render/raster/pixmap.h"

namespace app {
namespace {

using base::Point;
using model::TradeTool;

const base::Rgba BLUE{0, 0, 255, 255};

struct Px {
    uint8_t r, g, b, a;
};
Px px(const render::Pixmap& pm, int x, int y) {
    uint32_t v = pm.at(x, y);
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)};
}

TEST(TradePaint, RayStopsAtTheFirstBorderItMeetsButAlwaysReachesItsEnd) {
    // Towards the upper left: from (300, 100) by (-2, -1) the top (t = 100) comes before the
    // left (t = 150).
    EXPECT_EQ(ray_end({300, 100}, {298, 99}, 800, 600), (Point{100, 0}));
    EXPECT_EQ(ray_end({300, 500}, {290, 400}, 800, 600), (Point{250, 0}));
    EXPECT_EQ(ray_end({10, 300}, {5, 299}, 800, 600), (Point{0, 298}));
    // An end beyond the border: the ray ends at the end point (t at least 1).
    EXPECT_EQ(ray_end({700, 300}, {900, 300}, 800, 600), (Point{900, 300}));
    EXPECT_EQ(ray_end({5, 5}, {5, 5}, 800, 600), (Point{5, 5}));
}

TEST(TradePaint, FibonacciLevelsRunFromTheLeftAnchorToTheBorderWithTheGoldenBand) {
    render::Pixmap pm(640, 480);
    draw_trade(pm.view(), TradeTool::Fibonacci, {100, 400}, {300, 200}, BLUE, 4, 1, nullptr);
    struct Level {
        int y;
        uint8_t alpha_at_least;
    };
    // 0 % at the end anchor, 61,8 % at 323.6, 100 % at the start anchor; 38,2 % is fainter.
    for (Level l : {Level{200, 250}, Level{276, 180}, Level{300, 250}, Level{400, 250}}) {
        SCOPED_TRACE(l.y);
        EXPECT_GE(px(pm, 100, l.y).a, l.alpha_at_least);
        EXPECT_GE(px(pm, 639, l.y).a, l.alpha_at_least);
        EXPECT_EQ(px(pm, 97, l.y).a, 0);  // nothing left of the leftmost anchor (and its round cap)
    }
    EXPECT_GE(px(pm, 400, 323).a + px(pm, 400, 324).a, 250);
    // The band between 50 % and 61,8 % at alpha 51, nothing between 38,2 % and 50 %.
    EXPECT_NEAR(px(pm, 500, 312).a, 51, 1);
    EXPECT_EQ(px(pm, 500, 290).a, 0);
    EXPECT_EQ(px(pm, 500, 250).a, 0);
}

TEST(TradePaint, RiskRewardTargetsMirrorTheStopWithADashedThirdAndMinimumWidth) {
    render::Pixmap pm(640, 480);
    // Entry at 300, stop at 320, dragged only 50 pixels wide.
    draw_trade(pm.view(), TradeTool::RiskReward, {100, 300}, {150, 320}, BLUE, 2, 1, nullptr);
    auto green = [&](int x, int y) {
        Px p = px(pm, x, y);
        return p.a > 200 && p.g > p.r && p.g > p.b;
    };
    EXPECT_TRUE(green(200, 280));  // 1R
    EXPECT_TRUE(green(200, 260));  // 2R
    EXPECT_GT(px(pm, 103, 240).a, 150);  // 3R starts with a dash
    EXPECT_GT(px(pm, 103, 240).g, px(pm, 103, 240).r);
    // Dashed 3R: some gap along it; solid 2R: none.
    bool gap3 = false, gap2 = false;
    for (int x = 101; x < 239; ++x) {
        gap3 = gap3 || px(pm, x, 240).a < 40;
        gap2 = gap2 || px(pm, x, 260).a < 40;
    }
    EXPECT_TRUE(gap3);
    EXPECT_FALSE(gap2);
    // 140 pixels wide although dragged 50; nothing beyond.
    EXPECT_GT(px(pm, 238, 300).a, 200);
    EXPECT_EQ(px(pm, 243, 300).a, 0);
    // The risk zone red, the reward zone green, nothing past 2R.
    Px risk = px(pm, 200, 310), reward = px(pm, 200, 270);
    EXPECT_EQ(risk.a, 64);
    EXPECT_GT(risk.r, risk.g);
    EXPECT_EQ(reward.a, 51);
    EXPECT_GT(reward.g, reward.r);
    EXPECT_EQ(px(pm, 200, 250).a, 0);
}

TEST(CandlePaint, ColourByDirectionAndADojiBand) {
    struct Case {
        model::Candle c;
        Px colour;
    };
    const Case cases[] = {
        {{50, 100, 60, 120, 70, 20, 1}, {0x16, 0xA3, 0x4A, 255}},    // rising: close above open
        {{50, 70, 60, 120, 100, 20, 1}, {0xDC, 0x26, 0x26, 255}},    // falling
        {{50, 100, 100, 100, 100.2f, 20, 1}, {0xC8, 0xCB, 0xD0, 255}},  // doji
    };
    for (const Case& c : cases) {
        render::Pixmap pm(100, 150);
        draw_candle(pm.view(), c.c);
        Px body = px(pm, 45, int(std::min(c.c.open, c.c.close)));
        EXPECT_EQ(body.r, c.colour.r);
        EXPECT_EQ(body.g, c.colour.g);
        EXPECT_EQ(body.b, c.colour.b);
        EXPECT_EQ(body.a, 255);
    }
    // The doji's band is k = max(0.12 × 20, 1.5) = 2.4 pixels high around the open.
    render::Pixmap pm(100, 150);
    draw_candle(pm.view(), cases[2].c);
    EXPECT_EQ(px(pm, 45, 97).a, 0);
    EXPECT_NEAR(px(pm, 45, 98).a, 51, 1);  // the band's top edge at 98.8
    EXPECT_GT(px(pm, 45, 99).a, 0);
    EXPECT_GT(px(pm, 45, 101).a, 0);
    EXPECT_EQ(px(pm, 45, 102).a, 0);
    // A wick only where high and low reach beyond the body.
    render::Pixmap up(100, 150);
    draw_candle(up.view(), cases[0].c);
    EXPECT_GT(px(up, 50, 62).a, 200);
    EXPECT_EQ(px(up, 45, 62).a, 0);
}

}  // namespace
}  // namespace app
