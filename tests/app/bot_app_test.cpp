// The bot in the program: its switch and messages, the flyout's status line,
// playback reaching the runner, the chart's hash following the bot, and the
// boxes of its entries and of the AI's refusals on the chart.

#include <filesystem>
#include <variant>

#include "app/account/account.h"
#include "app/bot/bot.h"
#include "app/panels/items.h"
#include "app/replay/chart_paint.h"
#include "app/replay/replay.h"
#include "bot_fixture.h"
#include "fixture.h"

namespace {

using apptest::Core;
using namespace bottest;

class BotApp : public Core {
public:
    // Opens a replay of the candles at the given bar, then re-anchors the replay drawings to the
    // new state.
    void open(std::vector<model::TapeCandle> candles, size_t bar) {
        app().replay.open = replay_of(std::move(candles), bar);
        app::reanchor_replay_drawings(app());
    }
    app::ReplayState& r() { return *app().replay.open; }
    // With no toast the text reads as empty.
    std::string toast() { return app().toast ? app().toast->text : std::string(); }
};

TEST_F(BotApp, TheSwitchNeedsAReplayAndAsksForTheAiConfigurationWhenItTurnsOn) {
    // Without a replay the switch stays off and explains why.
    app::bot_toggle(app());
    EXPECT_FALSE(app().bot.on);
    EXPECT_EQ(toast(), "Abra o Replay no botão Replay da barra");
    EXPECT_EQ(app::bot_status_line(app()), "Abra o Replay para ligar");

    open(violinada_day(quiet_bars(10)), 11);
    EXPECT_EQ(app::bot_status_line(app()), "Bot desligado");
    // Clears the requests so the count below sees only what the toggle queued.
    app().requests.clear();
    app::bot_toggle(app());
    EXPECT_TRUE(app().bot.on);
    EXPECT_EQ(toast(), "Bot ligado: dê play e ele opera sozinho");
    ASSERT_EQ(app().requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::request::FetchAiConfig>(app().requests[0]));
    EXPECT_EQ(app::bot_status_line(app()), "Bot ligado · 0 ops");

    // emplace() creates a pending question in place and sets its id; it stands for a question
    // already sent to the AI.
    app().bot.pending_ai.emplace().request_id = 3;
    app::bot_toggle(app());
    EXPECT_FALSE(app().bot.on);
    EXPECT_FALSE(app().bot.pending_ai) << "turning off drops the question in flight";
    EXPECT_EQ(toast(), "Bot desligado");
}

TEST_F(BotApp, PlaybackReachesTheRunnerAtTheBarCloseAndTheChartFollows) {
    // Plays from bar 11 with the bot on; the setup bar's close must trigger the entry during
    // playback.
    open(violinada_day(quiet_bars(10)), 11);
    app::bot_toggle(app());
    const auto before = app::replay_chart_hash(app());
    app::replay_command(app(), app::ReplayCommand::PlayPause);
    sim.pointer(apptest::SurfaceId::Toolbar, apptest::PointerPhase::Move, 22, 5);  // a frame arms the timer
    // Up to 40 steps of 100 ms, stopping as soon as the first trade appears.
    for (int i = 0; i < 40 && app().bot.bot_trades.empty(); ++i) sim.advance_ms(100);
    ASSERT_EQ(app().bot.bot_trades.size(), 1u) << "twelve playback ticks close bar 12";
    // The cursor sits at the end tick of bar 12, which is where the entry happened.
    EXPECT_EQ(r().cursor, r().bars[12].end * model::TICKS_PER_CANDLE + 0) << "entered exactly at the bar's close";
    // rfind at position 0 returning 0 means the toast starts with this text.
    EXPECT_EQ(toast().rfind("Bot (violinada): compra 1 @ ", 0), 0u) << toast();
    // The chart's hash changes, so the new entry reaches the painted chart.
    EXPECT_NE(app::replay_chart_hash(app()), before);
    // Signed out, the AI is unavailable and the bot trades by its rules alone.
    EXPECT_EQ(app::bot_status_line(app()), "Bot ligado · 1 op · sem IA");
    EXPECT_EQ(app::bot_header(app()), "  ·  BOT (sem IA)");
}

TEST_F(BotApp, TheHeaderAndStatusLineFollowTheAiStatus) {
    open(violinada_day(quiet_bars(10)), 11);
    app::bot_toggle(app());
    // With the AI Ready, the step that closes the setup bar sends the signal to the AI instead of
    // entering, so the header shows it is waiting.
    app().ai.ai_status = app::AiStatus::Ready;
    EXPECT_EQ(app::bot_header(app()), "  ·  BOT + IA");
    EXPECT_EQ(app::bot_status_line(app()), "Bot ligado · 0 ops · com IA");
    const auto ready = app::replay_chart_hash(app());
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_TRUE(app().bot.pending_ai);
    EXPECT_EQ(app::bot_header(app()), "  ·  BOT · IA analisando…");
    EXPECT_NE(app::replay_chart_hash(app()), ready);
    EXPECT_TRUE(std::holds_alternative<app::request::AskAi>(app().requests.back()));
    // With the question dropped and the AI Unavailable, the line switches to "sem IA".
    app().ai.ai_status = app::AiStatus::Unavailable;
    app().bot.pending_ai.reset();
    EXPECT_EQ(app::bot_status_line(app()), "Bot ligado · 0 ops · sem IA");
}

// The fault: "1 ops" in the bot's line and the chart's header.
TEST_F(BotApp, OneOperationIsSingular) {
    // Signed out, the AI is unavailable, so one step enters at once and gives one trade.
    open(violinada_day(quiet_bars(10)), 11);
    app::bot_toggle(app());
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_EQ(app().bot.bot_trades.size(), 1u);
    EXPECT_EQ(app::bot_status_line(app()), "Bot ligado · 1 op");
    // Only a count of 1 takes the singular; 0 and larger counts are plural.
    for (auto [count, text] : {std::pair{0, "0 ops"}, {1, "1 op"}, {2, "2 ops"}, {12, "12 ops"}})
        EXPECT_EQ(app::operations_text(uint64_t(count)), text);
}

TEST_F(BotApp, ClosingTheReplayTurnsTheBotOffAndForgetsItsMarks) {
    open(violinada_day(quiet_bars(10)), 11);
    app::bot_toggle(app());
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_EQ(app().bot.bot_trades.size(), 1u);
    // Closing the replay turns the bot off and clears its trades and refusals.
    app::close_replay(app());
    EXPECT_FALSE(app().bot.on);
    EXPECT_TRUE(app().bot.bot_trades.empty());
    EXPECT_TRUE(app().bot.ai_refusals.empty());
}

TEST_F(BotApp, ClosingTheReplayClearsASignalWaitingForTheAiAndALateAnswerDoesNothing) {
    open(violinada_day(quiet_bars(10)), 11);
    app::bot_toggle(app());
    app().ai.ai_status = app::AiStatus::Ready;
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_TRUE(app().bot.pending_ai);
    // The id is kept so an answer can be delivered after the replay closes.
    const uint64_t id = app().bot.pending_ai->request_id;
    app::close_replay(app());
    EXPECT_FALSE(app().bot.pending_ai);
    // The same day opened again with the bot on: the old answer still enters nothing.
    open(violinada_day(quiet_bars(10)), 12);
    app::bot_toggle(app());
    app().toast.reset();
    // The verdict approves with high confidence; only its id ties it to the closed replay, and
    // that alone must make it do nothing.
    app::bot_on_ai_verdict(app(), id, model::AiVerdict{.approve = true, .confidence = 90, .reason = "boa"});
    EXPECT_TRUE(app().bot.bot_trades.empty());
    EXPECT_TRUE(r().book.orders().empty());
    EXPECT_FALSE(app().toast);
}

TEST_F(BotApp, NextDayFlattensTheBotsPositionBeforeTheJump) {
    // Two days; the bot enters on the first, and NextDay must close that position before moving to
    // the second.
    std::vector<model::TapeCandle> candles = violinada_day(quiet_bars(5));
    add_bars(candles, minute_at(DAY + 1, 600), quiet_bars(5, 900));
    open(candles, 11);
    app::bot_toggle(app());
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_TRUE(r().book.position().is_open());
    app::replay_command(app(), app::ReplayCommand::NextDay);
    EXPECT_FALSE(r().book.position().is_open());
    EXPECT_EQ(r().book.closed_trades().back().exit_price, 1020);
}

// ---- a computer disconnected on the site ----

class Disconnected : public BotApp {
public:
    // The same 43-character token as the account tests.
    const std::string TOKEN = "Abc-_" + std::string(38, 'z');
    std::string token_path() { return shell().app_data_dir().value() + "/dispositivo.token"; }
    // A complete AI configuration in which only the address varies between tests.
    model::AiConfig config_at(std::string endereco) {
        model::AiConfig c;
        c.endereco = std::move(endereco);
        c.modelo = "m1";
        c.chave = base::Secret("chave-do-dispositivo");
        c.tempoLimiteSegundos = 15;
        c.instrucoes = "julgue";
        c.formato = "json";
        return c;
    }
    // Signed in on this computer; the bot switched on fetches the AI at `endereco`.
    void bot_on_with_ai_at(const std::string& endereco) {
        app().account.device_token = base::Secret(TOKEN);
        ASSERT_TRUE(app::store_device_token(shell(), *app().account.device_token));
        // The queued answer is the one the bot's FetchAiConfig receives.
        shell().fake_http().queue(platform::HttpResponse{200, model::ai_config_answer(config_at(endereco))});
        app::bot_toggle(app());
        step_and_wait();
        ASSERT_EQ(app().ai.ai_status, app::AiStatus::Ready);
        ASSERT_EQ(app::bot_header(app()), "  ·  BOT + IA");
    }
    void step_and_wait() {
        sim.pointer(apptest::SurfaceId::Toolbar, apptest::PointerPhase::Move, 22, 5);
        sim.wait_for_workers(5000);
    }
    // The state after the device is disconnected: the token is gone from memory and disk, the
    // account row offers sign-in, the AI config is dropped, and the header loses the AI.
    void expect_signed_out() {
        EXPECT_FALSE(app().account.device_token);
        EXPECT_FALSE(std::filesystem::exists(token_path())) << "the stored token is deleted";
        EXPECT_EQ(app().account.account_line, "Este computador foi desconectado da conta — entre de novo");
        EXPECT_EQ(app::account_row_text(app()), "Entrar na conta");
        EXPECT_FALSE(app().ai.config) << "the old key is not kept";
        EXPECT_EQ(app().ai.ai_status, app::AiStatus::Unavailable);
        EXPECT_EQ(app::bot_header(app()), "  ·  BOT (sem IA)");
    }
};

// The fault: after "Desconectar" on the site the running program went on asking the AI with
// the old key, the header kept "BOT + IA" and About "Conta conectada.", until the bot was
// switched off and on.
TEST_F(Disconnected, TheNextFetchOfTheTenMinuteTimerSignsTheProgramOut) {
    // The refresh timer runs every 600000 ms. After 599000 ms nothing is fetched, and one more
    // second fires the fetch that hears the device is signed out.
    open(violinada_day(quiet_bars(10)), 11);
    bot_on_with_ai_at("https://ia.example.com/v1");
    ASSERT_TRUE(shell().timers().contains(platform::TIMER_AI_REFRESH));
    EXPECT_EQ(shell().timers().at(platform::TIMER_AI_REFRESH).interval_ms, 600'000u) << "ten minutes by default";

    // The device is disconnected on the site: the next fetch hears that it is not connected.
    shell().fake_http().queue(platform::HttpResponse{
        200, model::ai_switched_off_answer(model::DEVICE_NOT_SIGNED_IN_TEXT)});
    sim.advance_ms(599'000);
    EXPECT_EQ(shell().fake_http().requests().size(), 1u) << "not before the interval";
    sim.advance_ms(1'000);
    sim.wait_for_workers(5000);
    ASSERT_EQ(shell().fake_http().requests().size(), 2u);
    // The second request is the AI configuration fetch on the account service.
    EXPECT_TRUE(shell().fake_http().requests()[1].url.ends_with("/api/app/bot/ia"));
    expect_signed_out();

    // The bot goes on by its rules, without asking anybody.
    app::replay_command(app(), app::ReplayCommand::StepForward);
    // Signed out, the step enters by the rules alone, and the request count stays at 2.
    step_and_wait();
    ASSERT_EQ(app().bot.bot_trades.size(), 1u);
    EXPECT_EQ(shell().fake_http().requests().size(), 2u);
    // Turning the bot off and running a frame removes the refresh timer.
    app::bot_toggle(app());
    sim.pointer(apptest::SurfaceId::Toolbar, apptest::PointerPhase::Move, 22, 5);
    EXPECT_FALSE(shell().timers().contains(platform::TIMER_AI_REFRESH)) << "no fetches with the bot off";
}

TEST_F(Disconnected, EachNewReplayDayFetchesTheConfigurationAgain) {
    std::vector<model::TapeCandle> candles = violinada_day(quiet_bars(5));
    add_bars(candles, minute_at(DAY + 1, 600), quiet_bars(5, 900));
    open(candles, 11);
    app::bot_toggle(app());
    // Clears the requests so that only fetches queued by the stepping are counted.
    app().requests.clear();
    const auto fetches = [&] {
        size_t n = 0;
        for (const auto& q : app().requests) n += std::holds_alternative<app::request::FetchAiConfig>(q);
        return n;
    };
    const auto first_day = app::replay_current_day(r());
    // At most 100 steps, stopping at the first change of day. Within the day no fetch may be
    // queued.
    for (int i = 0; i < 100 && app::replay_current_day(r()) == first_day; ++i) {
        EXPECT_EQ(fetches(), 0u) << "nothing within the day";
        app::replay_command(app(), app::ReplayCommand::StepForward);
    }
    ASSERT_NE(app::replay_current_day(r()), first_day);
    EXPECT_EQ(fetches(), 1u);
}

// With the AI relayed by the account service, a 401 from the AI's address means the
// device's key ended there: the same sign-out.
TEST_F(Disconnected, ARefusedKeyFromTheRelayOnTheAccountServiceSignsOut) {
    open(violinada_day(quiet_bars(10)), 11);
    // The AI address sits under the account base, so a 401 from it counts as the account ending
    // the device's key.
    bot_on_with_ai_at(app().account.base.base + "/api/ia/v1");
    shell().fake_http().queue(platform::HttpResponse{401, R"({"erro":"dispositivo desconectado"})"});
    // The step sends the AI question, and the queued 401 answers it.
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_TRUE(app().bot.pending_ai);
    step_and_wait();
    ASSERT_EQ(shell().fake_http().requests().size(), 2u);
    // The chat completions path is appended to the configured address.
    EXPECT_TRUE(shell().fake_http().requests()[1].url.ends_with("/api/ia/v1/chat/completions"));
    expect_signed_out();
}

TEST_F(Disconnected, ARefusedKeyFromAnAiElsewhereKeepsTheAccount) {
    open(violinada_day(quiet_bars(10)), 11);
    bot_on_with_ai_at("https://ia.example.com/v1");
    // The same 401 from a host outside the account service leaves the token, the file and the
    // account line alone.
    shell().fake_http().queue(platform::HttpResponse{401, "{}"});
    app::replay_command(app(), app::ReplayCommand::StepForward);
    step_and_wait();
    ASSERT_EQ(shell().fake_http().requests().size(), 2u);
    EXPECT_TRUE(app().account.device_token);
    EXPECT_TRUE(std::filesystem::exists(token_path()));
    EXPECT_NE(app().account.account_line, "Este computador foi desconectado da conta — entre de novo");
}

// ---- boxes ----

app::BotTrade trade_over(uint64_t first, uint64_t last, double low, double high, model::SignalSide side) {
    // Only the span of candles, the price zone and the side are set; the other fields keep their
    // defaults.
    app::BotTrade t;
    t.first_candle = first;
    t.last_candle = last;
    t.zone_low = low;
    t.zone_high = high;
    t.side = side;
    return t;
}

TEST(SignalBox, CutAtThePlotsEdgesAndAbsentWhenNothingOfItShows) {
    app::ReplayState r = replay_of(violinada_day(quiet_bars(30)), 40);
    // Twenty bars are visible from bar 10, with prices from 900 to 1200.
    r.visible_count = 20;
    r.first_visible = 10;
    r.price_min = 900;
    r.price_max = 1200;
    // The plot rectangle is taken at scale 1.
    const app::PlotRect plot = app::plot_rect(r.chart_rect, 1);
    const float slot = app::slot_width(plot, r.visible_count);

    // Bars 12 to 14 start 2 slots after the first visible bar and span 3 slots. The box's top is
    // the zone's high price and its bottom the low.
    auto inside = app::signal_box(r, plot, trade_over(12, 14, 1000, 1100, model::SignalSide::Buy));
    ASSERT_TRUE(inside);
    EXPECT_FLOAT_EQ(inside->x, plot.left + 2 * slot);
    EXPECT_FLOAT_EQ(inside->width, 3 * slot);
    EXPECT_FLOAT_EQ(inside->y, app::y_of_price(r, plot, 1100));
    EXPECT_FLOAT_EQ(inside->bottom(), app::y_of_price(r, plot, 1000));

    // Of bars 5 to 11, only 10 and 11 are visible, so the box starts at the plot's left and is 2
    // slots wide.
    auto scrolled = app::signal_box(r, plot, trade_over(5, 11, 1000, 1100, model::SignalSide::Buy));
    ASSERT_TRUE(scrolled) << "a box reaching into the view is cut at the plot's left";
    EXPECT_FLOAT_EQ(scrolled->x, plot.left);
    EXPECT_FLOAT_EQ(scrolled->width, 2 * slot);

    EXPECT_FALSE(app::signal_box(r, plot, trade_over(2, 9, 1000, 1100, model::SignalSide::Buy)))
        << "entirely off the left edge";
    EXPECT_FALSE(app::signal_box(r, plot, trade_over(12, 14, 1300, 1400, model::SignalSide::Sell)))
        << "its zone above the price range";
    // A zone from 800 to 1500 covers the whole price range, so the box is clamped to the plot's
    // top and bottom.
    auto tall = app::signal_box(r, plot, trade_over(12, 14, 800, 1500, model::SignalSide::Sell));
    ASSERT_TRUE(tall);
    EXPECT_FLOAT_EQ(tall->y, plot.top);
    EXPECT_FLOAT_EQ(tall->bottom(), plot.bottom());
}

TEST(SignalBox, LabelsNameTheSideOrTheRefusalWithTheNote) {
    app::BotTrade t = trade_over(0, 1, 1, 2, model::SignalSide::Sell);
    // The second argument marks a refusal. Without it the label names the side; with it the label
    // reads RECUSADO followed by the note.
    EXPECT_EQ(app::signal_label(t, false), "VENDA");
    t.note = "IA: fraco";
    EXPECT_EQ(app::signal_label(t, true), "RECUSADO  ·  IA: fraco");
    t.side = model::SignalSide::Buy;
    t.note.clear();
    EXPECT_EQ(app::signal_label(t, false), "COMPRA");
}

TEST_F(BotApp, AnEntrysBoxIsPaintedOverItsBarsInTheSidesColour) {
    open(violinada_day(quiet_bars(10)), 11);
    app::bot_toggle(app());
    app::replay_command(app(), app::ReplayCommand::StepForward);
    ASSERT_EQ(app().bot.bot_trades.size(), 1u);
    sim.pointer(apptest::SurfaceId::Toolbar, apptest::PointerPhase::Move, 22, 5);  // a frame paints the chart
    // The plot is taken at the app's scale, so the box matches what the frame painted.
    const app::PlotRect plot = app::plot_rect(r().chart_rect, app().scale);
    auto box = app::signal_box(r(), plot, app().bot.bot_trades[0]);
    ASSERT_TRUE(box);
    // At the box's left edge, before the pivot candle's body: the background tinted green.
    const float slot = app::slot_width(plot, r().visible_count);
    // The int cast truncates and the +1 keeps the sampled pixel inside the box.
    const int x = int(box->x + 0.1f * slot) + 1;
    const int y = int(box->y + box->height / 2);
    const uint32_t px = shell().surface(apptest::SurfaceId::Canvas).pixels.at(x, y);
    // Green is read from bits 8 to 15 of the pixel and blue from bits 0 to 7.
    const int green = int(px >> 8 & 0xFF), blue = int(px & 0xFF);
    EXPECT_GT(green, blue) << "the chart's background is bluer than green: " << std::hex << px;
}

}  // namespace

namespace {

TEST_F(BotApp, TheScriptToolSwitchesTheBotAndShowsItInTheStateLine) {
    // A target of 75 and "on" with an argument are refused; a target of 200 and a wick stop are
    // accepted.
    EXPECT_FALSE(sim.bot("target", "75"));
    EXPECT_FALSE(sim.bot("on", "now"));
    EXPECT_TRUE(sim.bot("target", "200"));
    EXPECT_TRUE(sim.bot("stop", "wick"));
    EXPECT_EQ(app::bot_settings(app().bot), (model::BotSettings{.target_points = 200, .stop_mode = model::StopMode::BehindWick}));
    // The target goes back to 100 before the replay opens and the bot is switched on.
    EXPECT_TRUE(sim.bot("target", "100"));
    open(violinada_day(quiet_bars(10)), 11);
    EXPECT_TRUE(sim.bot("on", ""));
    EXPECT_TRUE(sim.bot("observe", ""));
    sim.hotkey(13);  // Ctrl+Alt+→: one bar forward
    // The state line reports the bot's switch, its trades, refusals, pending AI question, header
    // and observing counters.
    const std::string line = sim.state_line();
    EXPECT_NE(line.find(" bot=on bot_trades=1 refusals=0 ai_pending=0 bot_header=\"  ·  BOT (sem IA)\""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" observing=1 observed=0"), std::string::npos) << line;
}

}  // namespace
