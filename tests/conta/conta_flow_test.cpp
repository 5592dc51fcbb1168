// The program against the real account service, on SQLite and on PostgreSQL, over HTTPS:
// a sign-in confirmed on the service's own pages by a browser that posts their forms (the
// page shows the check code the program shows), the account's AI configuration pointing
// at the service's relay, a stepped Replay whose first signal goes through the relay to
// the stand-in chat service with the provider's key (which the program never holds) and
// enters on its approval, then the sign-out, after which the old token fetches nothing and
// the old relay key is refused. Also the daily limit, a new sign-in of the same computer,
// a refused sign-in and a code polled from another computer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <variant>

#include "app/account/account.h"
#include "app/account/account_exchange.h"
#include "app/ai/ai_exchange.h"
#include "app/app.h"
#include "app/replay/replay.h"
#include "base/debug_log.h"
#include "conta/conta_service.h"
#include "model/account_protocol.h"
#include "net/test_server.h"
#include "platform/headless/simulator.h"
#include "platform/http_curl/curl_http_client.h"
#include "support/test_support.h"
#include "ui/calendar.h"

namespace {

using platform::PointerPhase;
using platform::SurfaceId;
using testing_support::Backend;
using testing_support::ContaService;
using testing_support::ServiceKind;
using testing_support::TestServer;
using testing_support::Wire;

const std::string EMAIL = "professora@escola.example";
const std::string PASSWORD = "lousa-Viva 2026!";
const std::string KEY = "sk-da-conta-real";
const std::string IDENTITY = "maquina-de-teste";

struct ContaFlow : ::testing::Test {
    std::unique_ptr<ContaService> service;
    std::string data = testing_support::temp_dir("conta-flow-data");
    platform::CurlHttpClient client{platform::CurlHttpClient::TestTrustAnchor{TestServer::ca_file()}};

    // The service on the backend; false when PostgreSQL is asked for outside the test command.
    bool start(Backend backend) {
        std::string banco;
        if (backend == Backend::Postgres) {
            const auto database = testing_support::fresh_postgres_database();
            if (!database) return false;
            banco = *database;
        }
        service = std::make_unique<ContaService>(banco, true);
        service->create_user(EMAIL, PASSWORD);
        return true;
    }
    void TearDown() override {
        if (HasFailure() && service) std::cerr << "service log:\n" << service->log() << '\n';
    }

    model::AccountBase base() const { return model::account_base(service->base()); }

    std::unique_ptr<platform::Simulator> program() {
        auto sim = std::make_unique<platform::Simulator>(platform::MonitorInfo{}, testing_support::font_dir());
        auto& shell = sim->shell();
        shell.set_environment("XDG_DATA_HOME", data);
        shell.set_environment("LOUSAVIVA_CONTA_URL", service->base());
        shell.set_machine_identity(IDENTITY);
        shell.set_sealing(true);
        shell.use_http_client(std::make_unique<platform::CurlHttpClient>(
            platform::CurlHttpClient::TestTrustAnchor{TestServer::ca_file()}));
        sim->start();
        sim->wait_for_workers(10000);
        return sim;
    }
    static void click_account_row(platform::Simulator& sim) {
        app::account_row_clicked(sim.app());
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);  // the step carries out the request
        sim.wait_for_workers(10000);
    }
    // The next poll of the program, carried out.
    static void poll(platform::Simulator& sim) {
        sim.advance_ms(3000);
        sim.wait_for_workers(10000);
    }
    // The page the program opened for its sign-in.
    static std::string opened_page(platform::Simulator& sim) {
        const auto& urls = sim.shell().opened_urls();
        return urls.empty() ? std::string() : urls.back();
    }

    // Signed in through the pages; the code the page showed must be the program's own.
    void sign_in(platform::Simulator& sim) {
        click_account_row(sim);
        const std::string page = opened_page(sim);
        ASSERT_TRUE(page.starts_with(service->base() + "/conta/entrar?codigo=")) << page;
        const std::string code = page.substr(page.find("codigo=") + 7);
        const std::string shown = model::login_check_code(code);
        EXPECT_EQ(sim.app().account.account_line.value_or(""),
                  "Entre na conta pelo navegador que abrimos — código " + shown);
        const auto visit = service->browse(page, EMAIL, PASSWORD);
        ASSERT_EQ(visit.status, 0) << visit.out;
        EXPECT_NE(visit.out.find("código da página: " + shown), std::string::npos) << visit.out;
        poll(sim);
        ASSERT_TRUE(sim.app().account.device_token) << sim.app().account.account_line.value_or("");
    }
    // Every byte the program wrote under its folders, as one text.
    std::string everything_stored() const {
        std::string out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            out += text.str();
        }
        return out;
    }
    // The Replay open on a day with the bot on.
    static void open_replay_with_bot(platform::Simulator& sim) {
        app::choose_replay_day(sim.app(), ui::day_from_date(2026, 3, 10));
        sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 200, 150);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 700, 450);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 1200, 750);
        ASSERT_TRUE(sim.app().replay.open);
        ASSERT_TRUE(sim.bot("on", ""));
        sim.wait_for_workers(10000);
    }
    // Steps to the next signal and lets the AI's answer arrive.
    static void next_signal(platform::Simulator& sim) {
        constexpr int32_t HOTKEY_NEXT = 13;
        for (int step = 0; step < 400 && !sim.app().bot.pending_ai; ++step) sim.hotkey(HOTKEY_NEXT);
        ASSERT_TRUE(sim.app().bot.pending_ai) << "no signal on the day";
        sim.wait_for_workers(10000);
    }

    void sign_in_ai_approval_and_sign_out();
    void daily_limit_and_a_new_sign_in_of_the_same_computer();
    void refused_sign_in_and_another_computers_poll();
};

void ContaFlow::sign_in_ai_approval_and_sign_out() {
    TestServer chat{ServiceKind::Chat, Wire::Https};
    chat.behave({{"key", KEY}});
    service->set_ai(EMAIL, chat.base() + "/v1", KEY);
    // Every diagnostic line the program writes, searched for the key at the end.
    std::mutex lines_lock;
    std::string lines;
    base::set_debug_sink([&](std::string_view line) {
        std::lock_guard lock(lines_lock);
        lines.append(line).push_back('\n');
    });
    struct SinkBack {
        ~SinkBack() { base::set_debug_sink(nullptr); }
    } sink_back;

    auto sim = program();
    click_account_row(*sim);
    const std::string page = opened_page(*sim);
    ASSERT_TRUE(page.starts_with(service->base() + "/conta/entrar?codigo="))
        << page << " / " << sim->app().account.account_line.value_or("");
    ASSERT_TRUE(sim->app().account.pending_login);
    const std::string shown = model::login_check_code(page.substr(page.find("codigo=") + 7));
    EXPECT_EQ(sim->app().account.account_line.value_or(""),
              "Entre na conta pelo navegador que abrimos — código " + shown);

    // Polled before anyone signed in: still waiting.
    poll(*sim);
    EXPECT_FALSE(sim->app().account.device_token);
    EXPECT_TRUE(sim->app().account.pending_login);

    const auto visit = service->browse(page, EMAIL, PASSWORD);
    ASSERT_EQ(visit.status, 0) << visit.out;
    EXPECT_NE(visit.out.find("Pronto — pode voltar ao Lousaviva."), std::string::npos) << visit.out;
    EXPECT_NE(visit.out.find("código da página: " + shown), std::string::npos) << visit.out;

    poll(*sim);
    ASSERT_TRUE(sim->app().account.device_token) << sim->app().account.account_line.value_or("");
    const base::Secret token = *sim->app().account.device_token;
    EXPECT_TRUE(model::is_device_token(std::string(token.reveal_for_wire())));
    EXPECT_EQ(app::account_row_text(sim->app()), "Sair desta conta");
    ASSERT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready);
    ASSERT_TRUE(sim->app().ai.config);
    EXPECT_EQ(sim->app().ai.config->modelo, "teste");
    // The program is pointed at the service's relay, with a key of its own.
    EXPECT_NE(sim->app().ai.config->chave, base::Secret(KEY));
    EXPECT_EQ(sim->app().ai.config->endereco, service->base() + "/api/ia/v1");
    const model::AiConfig relay_config = *sim->app().ai.config;
    EXPECT_EQ(service->log().find(std::string(token.reveal_for_wire())), std::string::npos) << "the token is never logged";
    EXPECT_EQ(service->log().find(PASSWORD), std::string::npos) << "the password is never logged";

    // The code was single use: polling it again hands out nothing.
    const std::string code = page.substr(page.find("codigo=") + 7);
    const std::string computer = model::computer_id_from_identity(IDENTITY);
    const auto again = app::complete_login(client, base(), code, computer);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->state, model::LoginState::Refused);

    // A Replay stepped bar by bar with the bot on: the first signal is asked of the AI with
    // the account's key, and its approval enters the trade.
    open_replay_with_bot(*sim);
    ASSERT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready);
    next_signal(*sim);
    ASSERT_EQ(sim->app().bot.bot_trades.size(), 1u) << sim->state_line();
    EXPECT_TRUE(sim->app().bot.bot_trades[0].note.starts_with("IA 87%")) << sim->app().bot.bot_trades[0].note;
    EXPECT_TRUE(sim->app().replay.open->book.position().is_open());
    const auto asked = chat.received();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(testing_support::recorded_header(asked[0], "Authorization"), "Bearer " + KEY);
    // The provider's key reached the provider from the service; the program never had it.
    EXPECT_EQ(everything_stored().find(KEY), std::string::npos);
    {
        std::lock_guard lock(lines_lock);
        EXPECT_EQ(lines.find(KEY), std::string::npos) << lines;
    }
    EXPECT_EQ(service->log().find(KEY), std::string::npos);
    EXPECT_EQ(service->log().find(std::string(relay_config.chave.reveal_for_wire())), std::string::npos);

    // Signed out: the service forgets the device, and the old token is answered as signed out.
    click_account_row(*sim);
    EXPECT_FALSE(sim->app().account.device_token);
    const auto after = app::fetch_ai_config(client, base(), computer, token);
    ASSERT_TRUE(after) << after.error();
    ASSERT_TRUE(std::holds_alternative<model::AiSwitchedOff>(*after));
    const auto devices = service->admin({"dispositivos", EMAIL});
    EXPECT_EQ(devices.status, 0) << devices.out;
    // The device's relay key ended with it, at once.
    const auto late = app::ask_ai(client, relay_config, R"({"sinal":"compra"})");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "chave da IA não reconhecida — entre na conta de novo");
    EXPECT_EQ(chat.received().size(), 1u);
}

// The daily limit answers 429 and the bot goes on by its rules; a new sign-in of the same
// computer (another Windows user, say) ends the first one's relay key.
void ContaFlow::daily_limit_and_a_new_sign_in_of_the_same_computer() {
    TestServer chat{ServiceKind::Chat, Wire::Https};
    chat.behave({{"key", KEY}});
    service->set_ai(EMAIL, chat.base() + "/v1", KEY, 1);

    auto sim = program();
    sign_in(*sim);
    ASSERT_EQ(sim->app().ai.ai_status, app::AiStatus::Ready);
    const model::AiConfig first = *sim->app().ai.config;
    // Today's one call, used by hand.
    const auto used = app::ask_ai(client, first, R"({"sinal":"compra"})");
    ASSERT_TRUE(used) << used.error();
    const auto over = app::ask_ai(client, first, R"({"sinal":"compra"})");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Limite diário da IA atingido");
    const auto use = service->admin({"ia", "uso", EMAIL});
    EXPECT_EQ(use.status, 0) << use.out;
    EXPECT_NE(use.out.find(EMAIL), std::string::npos) << use.out;
    EXPECT_NE(use.out.find(" 1\n"), std::string::npos) << use.out;

    // The bot's signal is refused by the limit: it enters by its rules, saying why.
    open_replay_with_bot(*sim);
    next_signal(*sim);
    EXPECT_EQ(chat.received().size(), 1u);
    const std::string state = sim->state_line();
    const auto& trades = sim->app().bot.bot_trades;
    ASSERT_EQ(trades.size(), 1u) << state;
    EXPECT_EQ(trades[0].note, "sem IA");

    // Another sign-in of this computer: the first key ends.
    const std::string other_data = testing_support::temp_dir("conta-flow-data-2");
    const std::string first_data = data;
    data = other_data;
    auto second = program();
    sign_in(*second);
    data = first_data;
    const auto after = app::ask_ai(client, first, R"({"sinal":"compra"})");
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "chave da IA não reconhecida — entre na conta de novo");
}

void ContaFlow::refused_sign_in_and_another_computers_poll() {
    auto sim = program();
    click_account_row(*sim);
    const std::string page = opened_page(*sim);
    ASSERT_TRUE(page.starts_with(service->base() + "/conta/entrar?codigo=")) << page;
    const std::string code = page.substr(page.find("codigo=") + 7);

    // Another computer cannot take this sign-in, before or after it is confirmed.
    const std::string other = model::computer_id_from_identity("outra-maquina");
    const auto foreign = app::complete_login(client, base(), code, other);
    EXPECT_TRUE(!foreign || foreign->state != model::LoginState::Authorized);

    const auto visit = service->browse(page, EMAIL, PASSWORD, true);
    ASSERT_EQ(visit.status, 0) << visit.out;
    const auto foreign_after = app::complete_login(client, base(), code, other);
    EXPECT_TRUE(!foreign_after || foreign_after->state != model::LoginState::Authorized);

    poll(*sim);
    EXPECT_FALSE(sim->app().account.device_token);
    EXPECT_FALSE(sim->app().account.pending_login);
    EXPECT_EQ(sim->app().account.account_line.value_or(""), "O pedido de conexão venceu. Entre de novo.");
    EXPECT_EQ(app::account_row_text(sim->app()), "Entrar na conta");

    // A wrong password on the page leaves the code waiting; nothing is handed out.
    click_account_row(*sim);
    const std::string second = opened_page(*sim);
    ASSERT_NE(second, page);
    const auto wrong = service->browse(second, EMAIL, "senha errada");
    EXPECT_EQ(wrong.out.find("Pronto — pode voltar ao Lousaviva."), std::string::npos) << wrong.out;
    poll(*sim);
    EXPECT_FALSE(sim->app().account.device_token);
    EXPECT_TRUE(sim->app().account.pending_login);
}

constexpr const char* NO_CLUSTER = "no PostgreSQL cluster (LV_TEST_PG_STATE): run it through ctest";

TEST_F(ContaFlow, SqliteBrowserSignInAiApprovalAndSignOut) {
    ASSERT_TRUE(start(Backend::Sqlite));
    sign_in_ai_approval_and_sign_out();
}
TEST_F(ContaFlow, PostgresBrowserSignInAiApprovalAndSignOut) {
    if (!start(Backend::Postgres)) GTEST_SKIP() << NO_CLUSTER;
    sign_in_ai_approval_and_sign_out();
}
TEST_F(ContaFlow, SqliteDailyLimitAndANewSignInOfTheSameComputer) {
    ASSERT_TRUE(start(Backend::Sqlite));
    daily_limit_and_a_new_sign_in_of_the_same_computer();
}
TEST_F(ContaFlow, PostgresDailyLimitAndANewSignInOfTheSameComputer) {
    if (!start(Backend::Postgres)) GTEST_SKIP() << NO_CLUSTER;
    daily_limit_and_a_new_sign_in_of_the_same_computer();
}
TEST_F(ContaFlow, SqliteRefusedSignInAndAnotherComputersPoll) {
    ASSERT_TRUE(start(Backend::Sqlite));
    refused_sign_in_and_another_computers_poll();
}
TEST_F(ContaFlow, PostgresRefusedSignInAndAnotherComputersPoll) {
    if (!start(Backend::Postgres)) GTEST_SKIP() << NO_CLUSTER;
    refused_sign_in_and_another_computers_poll();
}

}  // namespace
