// The whole account flow in the headless program through the real libcurl client against
// the stand-in account service: a browser sign-in authorised after two polls, the AI
// configuration it unlocks, the token kept sealed across a restart, and the sign-out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/account/account.h"
#include "app/replay/replay.h"
#include "app/app.h"
#include "net/test_server.h"
#include "platform/headless/simulator.h"
#include "platform/http_curl/curl_http_client.h"
#include "support/test_support.h"
#include "ui/calendar.h"

namespace {

using platform::PointerPhase;
using platform::SurfaceId;
using testing_support::ServiceKind;
using testing_support::TestServer;
using testing_support::Wire;

// "Flow_token-" is 11 characters plus 32 of 'Q', so 43 in all.
const std::string TOKEN = "Flow_token-" + std::string(32, 'Q');  // 43 characters

// Same shape as the exchange test's configuration, but with "pensar" false and a 20 s limit.
const nlohmann::json AI_ON = {{"ligada", true},        {"endereco", "https://ia.example.com/v1"},
                              {"modelo", "m1"},        {"chave", "sk-da-conta"},
                              {"pensar", false},       {"tempoLimiteSegundos", 20},
                              {"instrucoes", "Avalie."}, {"formato", "JSON."}};

// data is a temporary directory reused across both programs a test starts, which is what lets a
// second program find the first one's token file.
struct AccountFlow : ::testing::Test {
    TestServer server{ServiceKind::Account, Wire::Https};
    std::string data = testing_support::temp_dir("flow-data");

    std::unique_ptr<platform::Simulator> program() {
        auto sim = std::make_unique<platform::Simulator>(platform::MonitorInfo{}, testing_support::font_dir());
        auto& shell = sim->shell();
        // The token file path below is derived from this directory.
        shell.set_environment("XDG_DATA_HOME", data);
        shell.set_environment("LOUSAVIVA_CONTA_URL", server.base());
        shell.set_machine_identity(std::string("maquina-de-teste"));
        // With sealing on, the token is written sealed, which the restart test checks by searching
        // the file for the token in clear.
        shell.set_sealing(true);
        shell.use_http_client(std::make_unique<platform::CurlHttpClient>(
            platform::CurlHttpClient::TestTrustAnchor{TestServer::ca_file()}));
        sim->start();
        sim->wait_for_workers(10000);
        return sim;
    }
    std::string token_file() { return data + "/Lousaviva/dispositivo.token"; }
    // account_row_clicked only queues a request; the pointer move gives the program a step to
    // carry it out, and the wait lets the background request finish before the test looks at the
    // state.
    static void click_account_row(platform::Simulator& sim) {
        app::account_row_clicked(sim.app());
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);  // the step carries out the request
        sim.wait_for_workers(10000);
    }
};

TEST_F(AccountFlow, SignInAfterTwoPollsThenRestartThenSignOut) {
    server.behave({{"token", TOKEN}, {"authorize_after", 2}, {"interval", 1}, {"ai", AI_ON}});
    auto sim = program();
    EXPECT_EQ(sim->app().ai.ai_status, app::AiStatus::Off) << "no token, nothing fetched at start";

    // Not signed in, so the click starts a browser sign-in: one URL opened, a pending login, and a
    // poll timer at 2000 ms although the service advertised 1 s.
    click_account_row(*sim);
    ASSERT_EQ(sim->shell().opened_urls().size(), 1u) << sim->app().account.account_line.value_or("");
    EXPECT_TRUE(sim->shell().opened_urls()[0].starts_with(server.base() + "/conta/"));
    ASSERT_TRUE(sim->app().account.pending_login);
    EXPECT_EQ(sim->shell().timers().at(platform::TIMER_LOGIN_POLL).interval_ms, 2000u);

    // Three ticks of 2000 ms fire the poll timer three times; with authorize_after 2 the token
    // exists only after the third.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(sim->app().account.device_token) << tick;
        sim->advance_ms(2000);
        sim->wait_for_workers(10000);
    }
    // Authorisation ends the pending login, removes the poll timer, switches the row to sign-out
    // and fetches the configuration, which ends Ready.
    ASSERT_TRUE(sim->app().account.device_token) << sim->app().account.account_line.value_or("");
    EXPECT_FALSE(sim->app().account.pending_login);
    EXPECT_FALSE(sim->shell().timers().contains(platform::TIMER_LOGIN_POLL));
    EXPECT_EQ(app::account_row_text(sim->app()), "Sair desta conta");
    EXPECT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready);
    ASSERT_TRUE(sim->app().ai.config);
    EXPECT_EQ(sim->app().ai.config->modelo, "m1");

    // The file must be non-empty, must not contain the token in clear, and must be readable and
    // writable only by the owner (mode 0600).
    std::ifstream in(token_file(), std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(TOKEN), std::string::npos) << "the token is not kept in clear";
    struct stat st{};
    ASSERT_EQ(::stat(token_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next run is signed in from the file and fetches the configuration at start.
    sim.reset();
    // A new program on the same data directory reads the token back and fetches the configuration
    // during start-up, so it is Ready without any click.
    auto again = program();
    EXPECT_EQ(again->app().account.device_token, base::Secret(TOKEN));
    EXPECT_EQ(again->app().ai.ai_status, app::AiStatus::Ready);

    // Now signed in, the same row signs out: the token and configuration are dropped and the token
    // file removed.
    click_account_row(*again);
    EXPECT_FALSE(again->app().account.device_token);
    EXPECT_FALSE(again->app().ai.config);
    EXPECT_FALSE(std::ifstream(token_file()).good()) << "signing out deletes the file";

    // The two /api/app/bot/ia entries are one per run: after authorisation in the first, at
    // start-up in the second.
    std::vector<std::string> paths;
    for (const auto& r : server.received()) paths.push_back(r["path"]);
    const std::vector<std::string> expected = {"/api/app/login/iniciar", "/api/app/login/concluir",
                                               "/api/app/login/concluir", "/api/app/login/concluir",
                                               "/api/app/bot/ia",         "/api/app/bot/ia",
                                               "/api/app/sair"};
    EXPECT_EQ(paths, expected);
}

// A configuration with "ligada" false and no reason leaves the status Unavailable rather than Off.
TEST_F(AccountFlow, ConfigurationAnswers) {
    server.behave({{"token", TOKEN}, {"authorize_after", 0}, {"ai", {{"ligada", false}}}});
    auto sim = program();
    click_account_row(*sim);
    // One poll tick is enough here because authorize_after is 0.
    sim->advance_ms(2000);
    sim->wait_for_workers(10000);
    ASSERT_TRUE(sim->app().account.device_token);
    EXPECT_EQ(sim->app().ai.ai_status, app::AiStatus::Unavailable) << "{\"ligada\": false} without a reason";

    // Loaded once, then an answer without "chave" is an error and keeps the configuration.
    server.behave({{"token", TOKEN}, {"ai", AI_ON}});
    // Setting requests directly queues a configuration fetch; the pointer move gives the step that
    // sends it.
    sim->app().requests = {app::request::FetchAiConfig{}};
    sim->pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
    sim->wait_for_workers(10000);
    ASSERT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready);
    nlohmann::json no_key = AI_ON;
    no_key.erase("chave");
    // The second answer lacks "chave": the fetch fails, yet status and configuration stay as
    // loaded from the first answer.
    server.behave({{"token", TOKEN}, {"ai", no_key}});
    sim->app().requests = {app::request::FetchAiConfig{}};
    sim->pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
    sim->wait_for_workers(10000);
    EXPECT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready);
    ASSERT_TRUE(sim->app().ai.config);
    EXPECT_EQ(sim->app().ai.config->chave, base::Secret("sk-da-conta"));
}

// The bot's AI path end to end: signed in, the account's configuration names the stand-in
// chat service, a Replay of 10/03/2026 stepped bar by bar with the bot on; the first
// signal goes to the chat service with the account's key, and its approval enters the
// trade, noted with the AI's confidence.
TEST_F(AccountFlow, AnApprovedSignalEntersTheBotsTrade) {
    TestServer chat{ServiceKind::Chat, Wire::Https};
    chat.behave({{"key", "sk-da-conta"}});
    nlohmann::json ai = AI_ON;
    ai["endereco"] = chat.base() + "/v1";
    server.behave({{"token", TOKEN}, {"authorize_after", 0}, {"ai", ai}});
    auto sim = program();
    click_account_row(*sim);
    sim->advance_ms(2000);
    sim->wait_for_workers(10000);
    ASSERT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready) << sim->app().account.account_line.value_or("");

    // The day is chosen first; the press, move and release on the canvas then open the Replay,
    // checked right after.
    app::choose_replay_day(sim->app(), ui::day_from_date(2026, 3, 10));
    sim->pointer(SurfaceId::Canvas, PointerPhase::Press, 200, 150);
    sim->pointer(SurfaceId::Canvas, PointerPhase::Move, 700, 450);
    sim->pointer(SurfaceId::Canvas, PointerPhase::Release, 1200, 750);
    ASSERT_TRUE(sim->app().replay.open);
    ASSERT_TRUE(sim->bot("on", ""));
    ASSERT_TRUE(sim->app().bot.on);

    constexpr int32_t HOTKEY_NEXT = 13;
    // Steps bar by bar, at most 200 times, until the bot has a signal waiting on the AI.
    for (int step = 0; step < 200 && !sim->app().bot.pending_ai; ++step) sim->hotkey(HOTKEY_NEXT);
    ASSERT_TRUE(sim->app().bot.pending_ai) << "no signal on the day";
    sim->wait_for_workers(10000);
    EXPECT_FALSE(sim->app().bot.pending_ai);
    ASSERT_EQ(sim->app().bot.bot_trades.size(), 1u) << sim->state_line();
    EXPECT_TRUE(sim->app().bot.bot_trades[0].note.starts_with("IA 87%")) << sim->app().bot.bot_trades[0].note;
    EXPECT_TRUE(sim->app().replay.open->book.position().is_open());

    // Exactly one question went to the chat service, at the completions path under the configured
    // "/v1".
    const auto asked = chat.received();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["path"], "/v1/chat/completions");
}

}  // namespace
