// The bot's results in the class: the figures of a run against the backtest's report (the
// carried tape and a candle file), the equity curve against the trades' points, the run on
// a worker with its progress, cancel and end with the Replay, the panel's buttons and Esc,
// and the bot's 20-bar average against a mean of the closes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/bot/average.h"
#include "app/bot/backtest.h"
#include "app/bot/bot.h"
#include "app/hotkeys.h"
#include "app/panels/items.h"
#include "app/replay/replay.h"
#include "app/results/results.h"
#include "app/workers.h"
#include "bot_fixture.h"
#include "model/candle_file.h"
#include "replay_fixture.h"

namespace {

using namespace bottest;

// Two days of the bot fixture: a violinada that reaches its target, then one that is stopped.
model::Tape two_days() {
    // Day one opens the violinada bars at minute 600 of DAY, then from minute 613 a bar up to
    // 1125, a drop to 1000 and eight quiet bars. Day two repeats the violinada, then falls to 970.
    // The candle-file test expects two trades from this tape, the first worth 100 points.
    model::Tape tape{"WINFUT", {}};
    add_bars(tape.candles, minute_at(DAY, 600), violinada_bars());
    std::vector<Bar> after = {{1020, 1125, 1015, 1120}, {1120, 1120, 1000, 1000}};
    for (const Bar& b : quiet_bars(8, 1000)) after.push_back(b);
    add_bars(tape.candles, minute_at(DAY, 613), after);
    add_bars(tape.candles, minute_at(DAY + 1, 600), violinada_bars());
    add_bars(tape.candles, minute_at(DAY + 1, 613), {{1020, 1025, 970, 975}, {975, 980, 970, 975}});
    return tape;
}

// What the panel must agree with: the report's own summary, and an equity curve summed
// again from the report's trades.
void expect_figures_match_report(const app::BacktestReport& report) {
    // backtest_result builds both the figures and the panel's text lines from the one report, so a
    // single call checks the numbers and the words together.
    const app::BacktestResult result = app::backtest_result(report, {});
    const app::ResultFigures& f = result.figures;
    const app::BacktestSummary& s = report.summary;
    EXPECT_EQ(f.days, s.days);
    EXPECT_EQ(f.trades, s.trades);
    EXPECT_EQ(f.wins, s.wins);
    EXPECT_EQ(f.losses, s.losses);
    EXPECT_DOUBLE_EQ(f.points, s.points);
    EXPECT_DOUBLE_EQ(f.money, s.money);
    EXPECT_DOUBLE_EQ(f.drawdown, s.drawdown);
    EXPECT_EQ(f.stopped_days, s.stopped_days);
    // One value per session day plus a leading zero, so the curve starts at nothing before the
    // first day.
    ASSERT_EQ(f.equity.size(), report.days.size() + 1);
    EXPECT_EQ(f.equity.front(), 0);
    // Each day's value is rebuilt on its own from every trade with exit_day on or before that day.
    // A trade missed or summed twice therefore shows on its day and on every later one.
    for (size_t d = 0; d < report.days.size(); ++d) {
        double sum = 0;
        for (const app::BacktestTrade& t : report.trades)
            if (t.exit_day <= report.days[d]) sum += t.points;
        EXPECT_NEAR(f.equity[d + 1], sum, 1e-9) << "day " << d;
    }
    // The per-setup lines must account for every trade. A backtest has no trades by hand, so
    // by_hand stays at zero.
    size_t per_setup = 0;
    for (const auto& line : f.setups) per_setup += line.trades;
    EXPECT_EQ(per_setup, s.trades);
    EXPECT_EQ(f.by_hand.trades, 0u);
    // The panel's lines carry the same numbers.
    EXPECT_EQ(result.texts.figures[0],
              "Dias: " + std::to_string(s.days) + "   ·   Operações: " + std::to_string(s.trades));
}

TEST(ResultFigures, TheEquityCurveIsTheTradesPointsSummedDayByDay) {
    const std::vector<int64_t> days = {100, 101, 103, 104};
    // A trade dropped or counted twice moves the curve from that day on.
    const std::vector<app::ResultTrade> trades = {{100, 100, model::Setup::Violinada},
                                                  {100, -50, model::Setup::Rompimento},
                                                  {102, 10, model::Setup::TesteDoRompimento},  // no session that day
                                                  {103, 30, std::nullopt},
                                                  {104, -200, model::Setup::Rompimento}};
    // Traced: day 100 gives 100 − 50 = 50. The day-102 trade, with no session of its own, is
    // expected on day 101, giving 60. Day 103 adds 30 for 90, and day 104 adds −200 for −110.
    // Money is points × 0.2: −110 × 0.2 = −22.
    const app::ResultFigures f = app::result_figures(days, trades, 0.2);
    EXPECT_EQ(f.equity, (std::vector<double>{0, 50, 60, 90, -110}));
    EXPECT_EQ(f.trades, 5u);
    EXPECT_EQ(f.wins, 3u);
    EXPECT_EQ(f.losses, 2u);
    EXPECT_DOUBLE_EQ(f.win_sum, 140);
    EXPECT_DOUBLE_EQ(f.loss_sum, -250);
    EXPECT_DOUBLE_EQ(f.points, -110);
    EXPECT_DOUBLE_EQ(f.money, -22);
    // The deepest fall: from 100 after the first trade down to −110 at the end.
    EXPECT_DOUBLE_EQ(f.drawdown, 210);
    // fall_from and fall_to index the equity curve: 1 is day 100, where the peak trade closed, and
    // 4 is day 104, the low.
    EXPECT_EQ(f.fall_from, 1u);
    EXPECT_EQ(f.fall_to, 4u);
    // setups[1] is the Rompimento line: −50 and −200 make −250.
    EXPECT_EQ(f.setups[1].trades, 2u);
    EXPECT_DOUBLE_EQ(f.setups[1].points, -250);
    // The trade whose setup is nullopt is the one counted by hand.
    EXPECT_EQ(f.by_hand.trades, 1u);
    EXPECT_EQ(f.stopped_days, 0u);

    // The source's fourth and fifth fields show in the text as "5 min" and "alvo 100", and its two
    // day numbers as the first and last dates.
    const app::ResultTexts t = app::result_texts("Resultado do robô", f, {"WINFUT", 100, 104, 5, 100}, 0.2, 5, true, true);
    EXPECT_EQ(t.source, "WINFUT  ·  11/04/1970 a 15/04/1970  ·  5 min  ·  alvo 100");
    // Acerto is 3 of 5 = 60 %. The average gain 140 / 3 ≈ 46.7 rounds to +47 and the average loss
    // is −250 / 2 = −125. The profit factor is 140 / 250 = 0.56, printed with a decimal comma.
    EXPECT_EQ(t.figures[1], "Ganhos: 3   ·   Perdas: 2   ·   Acerto: 60 %");
    EXPECT_EQ(t.figures[2], "Ganho médio: +47 pts   ·   Perda média: −125 pts");
    EXPECT_EQ(t.figures[3], "Fator de lucro: 0,56");
    EXPECT_EQ(t.figures[4], "Resultado: −110 pts (−R$ 22,00)");
    // The three setup lines come first, and the by-hand line is last.
    EXPECT_EQ(t.setups.size(), 4u) << "three setups and the trade by hand";
    EXPECT_EQ(t.setups[1], "Rompimento: 2 operações   ·   acerto 0 %   ·   −250 pts");
}

TEST(ResultFigures, NoTradesGiveAFlatCurveAndNoFall) {
    const std::vector<int64_t> days = {1, 2, 3};
    // With three days and no trades the curve is four zeros, and the fall starts and ends at the
    // same point.
    const app::ResultFigures f = app::result_figures(days, {}, 0.2);
    EXPECT_EQ(f.equity, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(f.fall_from, f.fall_to);
    const app::ResultTexts t = app::result_texts("Resultado da aula", f, {}, 0.2, 5, false, false);
    // With a loss sum of zero, the profit factor prints as a dash.
    EXPECT_EQ(t.figures[3], "Fator de lucro: —");
}

TEST(ResultFigures, PanelFiguresEqualTheReportOnTheCarriedTape) {
    // The carried tape with default options. More than 50 trades means the per-day and per-setup
    // checks run over many days.
    auto report = app::run_backtest(model::load_tape(), {});
    ASSERT_TRUE(report) << report.error();
    ASSERT_GT(report->summary.trades, 50u);
    expect_figures_match_report(*report);
}

TEST(ResultFigures, PanelFiguresEqualTheReportOnACandleFile) {
    // The two days written as a candle file and read back.
    std::string text = "time,open,high,low,close\n";
    // Each candle becomes a CSV row. The day number is shifted so DAY becomes the tenth, and the
    // hour and minute come from minute_of_day.
    for (const auto& c : two_days().candles) {
        const int64_t m = c.minute;
        char row[128];
        std::snprintf(row, sizeof row, "2026-03-%02lldT%02lld:%02lld,%g,%g,%g,%g\n",
                      (long long)(model::day_number(m) - DAY + 10), (long long)(model::minute_of_day(m) / 60),
                      (long long)(model::minute_of_day(m) % 60), c.open, c.high, c.low, c.close);
        text += row;
    }
    auto file = model::read_candle_file("fixture.csv", text);
    ASSERT_TRUE(file) << file.error();
    // At time frame 1 the read-back tape must give exactly the two trades of the fixture.
    auto report = app::run_backtest(file->tape, {.timeframe = 1});
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->summary.trades, 2u);
    expect_figures_match_report(*report);
    const app::ResultFigures f = app::backtest_result(*report, {.timeframe = 1}).figures;
    // The curve is zero before the days, 100 after the first, then 100 plus whatever the second
    // trade made.
    EXPECT_EQ(f.equity, (std::vector<double>{0, 100, 100 + report->trades[1].points}));
}

TEST(Backtest, AProgressThatSaysStopEndsTheRunWithoutAReport) {
    std::vector<std::pair<size_t, size_t>> told;
    app::BacktestOptions options;
    // Returning false asks the run to stop. Calls with done 0, 1 and 2 return true and done 3
    // returns false, so there are four calls, and the error is BACKTEST_CANCELLED_TEXT. The
    // carried tape has 178 days in total.
    options.progress = [&](size_t done, size_t total) {
        told.emplace_back(done, total);
        return done < 3;
    };
    auto stopped = app::run_backtest(model::load_tape(), options);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), app::BACKTEST_CANCELLED_TEXT);
    ASSERT_EQ(told.size(), 4u) << "days 0 to 3, then no more";
    EXPECT_EQ(told.back(), (std::pair<size_t, size_t>{3, 178}));

    told.clear();
    options.timeframe = 1;
    // A progress that always continues is called before each day and once at the end: (0,2),
    // (1,2), (2,2) for the two-day tape.
    options.progress = [&](size_t done, size_t total) {
        told.emplace_back(done, total);
        return true;
    };
    auto whole = app::run_backtest(two_days(), options);
    ASSERT_TRUE(whole);
    EXPECT_EQ(told, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}, {2, 2}}));
}

TEST(BotAverage, EachBarsAverageIsTheMeanOfItsTwentyCloses) {
    auto created = app::create_replay(model::load_tape(), {0, 0, 1000, 600}, std::nullopt);
    ASSERT_TRUE(created);
    app::ReplayState& r = created->replay;
    // set_timeframe returns an empty string on success.
    ASSERT_EQ(app::set_timeframe(r, 1), "");  // five minutes
    const size_t current = 400;
    // Halfway through the current bar: its close is the price now.
    r.cursor = r.bars[current].first * model::TICKS_PER_CANDLE + 7;
    // For a finished bar, the close is that of its last candle; end is one past it.
    auto close_of = [&](size_t b) { return b == current ? r.ticks[r.cursor - 1] : r.candles[r.bars[b].end - 1].close; };
    // The averages run from bar 10 to bar current + 5 inclusive: 405 − 10 + 1 = 396 entries, with
    // bar b at index b − 10.
    const auto averages = app::bot_averages(r, 10, current + 5);
    ASSERT_EQ(averages.size(), current + 5 - 10 + 1);
    // Bar 19 is the first with twenty closes (bars 0 to 19). Bars 10 and 18 get no value.
    for (size_t b : {10u, 18u}) EXPECT_FALSE(averages[b - 10]) << "bar " << b << " has fewer than twenty before it";
    // The mean is recomputed over bars b − 19 to b. At current, it includes the unfinished close.
    for (size_t b : {size_t(19), size_t(250), current}) {
        double sum = 0;
        for (size_t j = b - 19; j <= b; ++j) sum += close_of(j);
        ASSERT_TRUE(averages[b - 10]) << b;
        EXPECT_NEAR(*averages[b - 10], sum / 20, 1e-6) << "bar " << b;
    }
    // Bar 401 lies past the cursor and has no value.
    EXPECT_FALSE(averages[current + 1 - 10]) << "bars after the cursor are not drawn";
}

}  // namespace

namespace apptest {
namespace {

class Results : public ReplayCore {
public:
    // Lets the worker finish and applies what it sent.
    void finish_workers() { sim.wait_for_workers(30000); }
    // A click on the chart input window at an overlay point.
    void click_chart(base::Point p) {
        // Subtracting the window's shown origin turns an overlay point into a point local to the
        // chart input window.
        const base::RectI at = shell().surface_state(SurfaceId::ChartInput).shown_rect;
        sim.click(SurfaceId::ChartInput, p.x - float(at.x), p.y - float(at.y));
    }
    // This runs the same flyout item a user's click would run.
    void bot_results() { app::run_item(app(), ui::FlyoutItem::plain(ui::FlyoutItemKind::BotResults)); }
};

TEST_F(Results, TheBotsResultOpensThePanelWithTheSimulatorsFigures) {
    open_replay(day(2026, 3, 10));
    ASSERT_TRUE(app().replay.open);
    bot_results();
    // While the worker runs, the job exists and the status text starts with "Calculando… ".
    ASSERT_TRUE(app().results.job);
    EXPECT_EQ(app::flyout_state(app()).bot_status.rfind("Calculando… ", 0), 0u);
    finish_workers();
    EXPECT_FALSE(app().results.job);
    ASSERT_TRUE(app().results.panel);
    // The Replay opens at one minute: the bot's figures at that time frame.
    auto report = app::run_backtest(model::load_tape(), {.timeframe = app().replay.open->timeframe});
    ASSERT_TRUE(report);
    const auto expected = app::backtest_result(*report, {.timeframe = app().replay.open->timeframe});
    EXPECT_EQ(app().results.panel->figures, expected.texts.figures);
    EXPECT_EQ(app().results.panel->setups, expected.texts.setups);
    EXPECT_EQ(app().results.panel->equity, expected.figures.equity);

    // It is drawn over the chart, under the drawings.
    auto layout = app::results_layout(app());
    ASSERT_TRUE(layout);
    const base::RectF chart = app().replay.open->chart_rect;
    EXPECT_TRUE(chart.contains(layout->box.centre()));
    const base::Point close = layout->close.centre();
    // The pixel under the close button is taken while the panel is shown, to prove later that
    // closing repaints it.
    const uint32_t before = canvas_pixel(int32_t(close.x), int32_t(close.y));
    // Esc first leaves the pen, then closes the panel.
    click_button(3);  // the pen
    ASSERT_NE(app().settings.tool, app::ToolMode::Mouse);
    // The pen draws over the panel like over the chart: circling the deepest fall.
    const base::Point fall{layout->curve.x + 40, layout->curve.y + 40};
    // Sample a point on the stroke's path, 60 pixels right of its start, before drawing.
    const uint32_t under = canvas_pixel(int32_t(fall.x) + 60, int32_t(fall.y));
    stroke({fall, {fall.x + 30, fall.y}, {fall.x + 60, fall.y}, {fall.x + 90, fall.y}});
    EXPECT_EQ(app().document.annotations.size(), 1u);
    EXPECT_NE(canvas_pixel(int32_t(fall.x) + 60, int32_t(fall.y)), under) << "the ink shows over the panel";
    EXPECT_TRUE(app().results.panel) << "drawing leaves the panel open";
    // The first Esc only leaves the pen, so the panel stays.
    sim.hotkey(app::HOTKEY_ESCAPE);
    EXPECT_TRUE(app().results.panel);
    sim.hotkey(app::HOTKEY_ESCAPE);
    EXPECT_FALSE(app().results.panel);
    EXPECT_NE(canvas_pixel(int32_t(close.x), int32_t(close.y)), before);
}

TEST_F(Results, TheButtonsSaveThePanelAndCloseIt) {
    open_replay(day(2026, 3, 10));
    // The class result opens the panel straight away, without a worker job.
    app::run_item(app(), ui::FlyoutItem::plain(ui::FlyoutItemKind::ClassResults));
    ASSERT_TRUE(app().results.panel);
    EXPECT_EQ(app().results.panel->title, "Resultado da aula");
    const std::string folder = testing_support::temp_dir("results-pictures");
    // The folder from an earlier run is removed so the count below sees only this save.
    std::filesystem::remove_all(folder + "/Lousaviva");
    shell().set_pictures_folder(folder);
    auto layout = *app::results_layout(app());
    click_chart(layout.save.centre());
    EXPECT_EQ(toast(), app::RESULTS_SAVED_TEXT);
    size_t pictures = 0;
    // Width and height are read from the PNG header. After the 8-byte signature, the IHDR length
    // and type take 8 bytes, then come the big-endian width at byte 16 and height at byte 20. The
    // saved picture must be the size of the panel box.
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Lousaviva")) {
        if (entry.path().extension() != ".png") continue;
        ++pictures;
        std::ifstream png(entry.path(), std::ios::binary);
        unsigned char head[24];
        png.read(reinterpret_cast<char*>(head), 24);
        const uint32_t w = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
        const uint32_t h = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
        EXPECT_EQ(w, uint32_t(layout.box.width));
        EXPECT_EQ(h, uint32_t(layout.box.height));
    }
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(shell().clipboard_count(), 1);
    click_chart(layout.close.centre());
    EXPECT_FALSE(app().results.panel);
}

TEST_F(Results, CancellingMidRunLeavesNothingBehind) {
    open_replay(day(2026, 3, 10));
    bot_results();
    ASSERT_TRUE(app().results.job);
    // Keep the cancel flag shared with the worker, because the job itself is dropped next.
    auto cancel = app().results.job->cancel;
    bot_results();  // the same item again
    EXPECT_TRUE(cancel->load());
    EXPECT_FALSE(app().results.job);
    EXPECT_EQ(toast(), app::RESULTS_CANCELLED_TEXT);
    // The worker still ends, but its result must neither open a panel nor replace the toast.
    finish_workers();
    EXPECT_FALSE(app().results.panel);
    EXPECT_FALSE(app().results.job);
    EXPECT_EQ(toast(), app::RESULTS_CANCELLED_TEXT) << "a cancelled run says nothing more";
}

TEST_F(Results, ClosingTheReplayDuringARunEndsIt) {
    open_replay(day(2026, 3, 10));
    bot_results();
    ASSERT_TRUE(app().results.job);
    auto cancel = app().results.job->cancel;
    // Closing the Replay sets the worker's cancel flag and drops the job at once.
    app::close_replay(app());
    EXPECT_TRUE(cancel->load());
    EXPECT_FALSE(app().results.job);
    finish_workers();
    EXPECT_FALSE(app().results.panel);
}

TEST_F(Results, ADailyFileGetsTheBotsMessageAndNoRun) {
    std::string text = "<DATE>,<OPEN>,<HIGH>,<LOW>,<CLOSE>\n";
    // One row per day from the 2nd to the 27th, skipping weekday numbers 0 and 6, with fixed
    // prices. This makes a daily file that the bot refuses.
    for (int d = 2; d <= 27; ++d) {
        if (ui::weekday_of_day(day(2026, 3, d)) % 6 == 0) continue;
        text += "2026.03." + std::string(d < 10 ? "0" : "") + std::to_string(d) + ",187000,188000,186000,187500\n";
    }
    const std::string path = testing_support::temp_dir("results-files") + "/ind_diario.csv";
    std::ofstream(path, std::ios::binary) << text;
    sim.open_candles(path);
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    bot_results();
    // No job is started, and only the bot's daily message shows.
    EXPECT_FALSE(app().results.job);
    EXPECT_EQ(toast(), app::BOT_DAILY_TEXT);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Results, TheClassResultCountsTradesByHandAndByTheBot) {
    open_replay(day(2026, 3, 10));
    ASSERT_TRUE(app().replay.open);
    // A trade by hand: bought, a few bars, flattened.
    ASSERT_TRUE(sim.order("buy"));
    for (int i = 0; i < 3; ++i) sim.hotkey(13);
    ASSERT_TRUE(sim.order("flatten"));
    // Then the bot trades while the Replay steps on.
    ASSERT_TRUE(sim.bot("on", ""));
    // Step at most 400 times, stopping once the bot has closed two trades.
    for (int i = 0; i < 400 && app().bot.bot_trades.size() < 2; ++i) sim.hotkey(13);
    ASSERT_GE(app().bot.bot_trades.size(), 1u);
    const auto& r = *app().replay.open;
    const app::ResultFigures f = app::class_figures(app());
    // The class figures count every closed trade in the book: one by hand, the rest in the setup
    // lines.
    ASSERT_EQ(f.trades, r.book.closed_trades().size());
    EXPECT_EQ(f.by_hand.trades, 1u);
    size_t by_bot = 0;
    for (const auto& line : f.setups) by_bot += line.trades;
    EXPECT_EQ(by_bot, f.trades - 1);
    double points = 0;
    // Points are summed again with trade_points, and the curve's last value must equal that total.
    for (const auto& t : r.book.closed_trades()) points += model::orders::trade_points(t);
    EXPECT_DOUBLE_EQ(f.points, points);
    EXPECT_DOUBLE_EQ(f.equity.back(), points);
    app::run_item(app(), ui::FlyoutItem::plain(ui::FlyoutItemKind::ClassResults));
    ASSERT_TRUE(app().results.panel);
    // The last setup line is the by-hand one, with the singular "operação" for one trade.
    EXPECT_EQ(app().results.panel->setups.back().rfind("À mão: 1 operação", 0), 0u) << app().results.panel->setups.back();
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Results, WithoutAChartThePanelSitsAtTheCanvasCentre) {
    open_replay(day(2026, 3, 10), {100, 100, 700, 500});
    app::run_item(app(), ui::FlyoutItem::plain(ui::FlyoutItemKind::ClassResults));
    ASSERT_TRUE(app().results.panel);
    app::close_replay(app());
    // After close_replay the panel stays open. Hotkey 13 only serves as an event that brings the
    // next frame.
    sim.hotkey(13);  // any event: the frame after the close
    ASSERT_TRUE(app().results.panel);
    const auto layout = app::results_layout(app());
    ASSERT_TRUE(layout);
    // With no chart left, the panel is expected centred at 960, 540 on the canvas.
    EXPECT_NEAR(layout->box.centre().x, 960, 1);
    EXPECT_NEAR(layout->box.centre().y, 540, 1);
    // Painted there: the panel's own background under its title.
    const uint32_t px = canvas_pixel(int32_t(layout->box.x + 8), int32_t(layout->box.y + 60));
    // Eight pixels in and 60 down from the box's corner lies the panel's own background colour.
    EXPECT_EQ(px, 0xFF232529u) << std::hex << px;
    sim.hotkey(app::HOTKEY_ESCAPE);
    EXPECT_FALSE(app().results.panel);
    // The top byte is alpha: zero means the canvas is transparent there once the panel is gone.
    EXPECT_EQ(canvas_pixel(int32_t(layout->box.x + 8), int32_t(layout->box.y + 60)) >> 24, 0u) << "the canvas is clear again";
}

}  // namespace
}  // namespace apptest
