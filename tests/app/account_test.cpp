// The account on the user-interface thread with the fake HTTP client: the device token
// file, the sign-in's polling, answers that must not be followed, and the AI status that
// follows the account.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/account/account.h"
#include "app/ai/ai.h"
#include "base/debug_log.h"
#include "fixture.h"

namespace apptest {
namespace {

// The token starts with '-' and '_', which the loader accepts; the cases below put '+' or '/' in
// that first position and expect a refusal.
const std::string TOKEN = "Abc-_" + std::string(38, 'z');  // 43 characters

// Builds a status 200 answer with the given body, ready to queue on the fake HTTP client.
platform::HttpResponse ok(std::string body) { return {200, std::move(body)}; }

// Builds the JSON the service answers to a sign-in start: the code, the page to open, the poll
// interval and the expiry in seconds. The default page is one the program opens, so only the tests
// that pass another url see a refusal.
std::string start_answer(const std::string& code, int interval, int expires,
                         const std::string& url = "https://conta.lousaviva.com.br/conta/entrar?c=1") {
    // The raw strings keep the JSON quotes unescaped, and the numbers are written bare. For
    // example, ("c", 2, 600) gives
    // {"codigo":"c","url":"…","intervaloSegundos":2,"expiraEmSegundos":600}, and 0 or negative
    // intervals go through unchanged.
    return R"({"codigo":")" + code + R"(","url":")" + url + R"(","intervaloSegundos":)" + std::to_string(interval) +
           R"(,"expiraEmSegundos":)" + std::to_string(expires) + "}";
}

// A fixture with helpers for the simulated shell's data directory, where the device token file
// lives, and a step that runs queued requests to completion.
class Account : public Core {
public:
    // Calls value(), so it expects the fixture's shell to report a data directory.
    std::string data_dir() { return shell().app_data_dir().value(); }
    std::string token_path() { return data_dir() + "/dispositivo.token"; }
    // Binary mode writes the bytes exactly, so the "\r\n" case reaches the loader as written. The
    // temporary stream closes at the end of the statement, before any load reads the file.
    void write_token_file(const std::string& text) { std::ofstream(token_path(), std::ios::binary) << text; }
    std::string read_token_file() {
        std::ifstream in(token_path(), std::ios::binary);
        // Reads the whole file into a string. A missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool token_file_exists() {
        struct stat st{};
        // Any stat failure, a missing file included, counts as no file.
        return ::stat(token_path().c_str(), &st) == 0;
    }
    // Carries out the queued requests, then waits for the workers and applies their results.
    void step_and_wait() {
        // The move over the toolbar only makes the simulator run a frame. The wait that follows
        // lets the workers' results reach the app.
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
        sim.wait_for_workers(5000);
    }
    // Starts a sign-in that the fake service answers with `start`.
    void sign_in_with(const std::string& start) {
        // The answer is queued before the click, so the start request takes it.
        shell().fake_http().queue(ok(start));
        app::account_row_clicked(app());
        step_and_wait();
    }
};

TEST_F(Account, TokenFileForms) {
    struct Case {
        std::string contents;
        bool signed_in;
    };
    // The accepted forms differ only by whitespace around the token. A length one short or one
    // long, a '+' or '/' in front, and an empty file are all refused.
    const Case cases[] = {
        {TOKEN, true},
        {TOKEN + "\n", true},                 // a trailing line break is allowed
        {"  " + TOKEN + "\r\n", true},
        {TOKEN.substr(1), false},             // 42 characters
        {TOKEN + "x", false},                 // 44
        {"+" + TOKEN.substr(1), false},
        {"/" + TOKEN.substr(1), false},
        {"", false},
    };
    for (const auto& c : cases) {
        write_token_file(c.contents);
        auto token = app::load_device_token(shell());
        EXPECT_EQ(token.has_value(), c.signed_in) << c.contents;
        // A refused file is left as it is; the next case overwrites it.
        if (!c.signed_in) continue;
        EXPECT_EQ(*token, base::Secret(TOKEN));
        // An old clear file is sealed again: read back, it still gives the token.
        EXPECT_TRUE(read_token_file().starts_with(app::SEALED_TOKEN_HEADER)) << c.contents;
        // Loading again reads the sealed form, which shows the rewrite can be read back and not
        // only that it carries the header.
        EXPECT_EQ(app::load_device_token(shell()), base::Secret(TOKEN));
    }
    // With the file removed, the test covers the absent case apart from the empty file above.
    std::remove(token_path().c_str());
    EXPECT_FALSE(app::load_device_token(shell())) << "no file: signed out";
}

TEST_F(Account, StoredTokenIsSealedOwnerOnlyAndReadBack) {
    // With sealing on in the fake shell, the stored file must not hold the token in clear text.
    shell().set_sealing(true);
    ASSERT_TRUE(app::store_device_token(shell(), base::Secret(TOKEN)));
    std::string stored = read_token_file();
    EXPECT_EQ(stored.find(TOKEN), std::string::npos) << "the token is never on disk in clear where the system seals";
    struct stat st{};
    ASSERT_EQ(::stat(token_path().c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner only";
    EXPECT_EQ(app::load_device_token(shell()), base::Secret(TOKEN));

    // A sealed file that does not open (another user's, or damaged) means signed out.
    write_token_file(std::string(app::SEALED_TOKEN_HEADER) + "headless-seal:zz");
    EXPECT_FALSE(app::load_device_token(shell()));
}

TEST_F(Account, PollIntervalIsBoundedToTwoToThirtySeconds) {
    // Each pair is the service's interval in seconds and the poll timer's period in ms. 1, 0 and
    // -4 are raised to 2000, 60 is cut to 30000, and 5 becomes 5000.
    const std::pair<int, uint32_t> cases[] = {{1, 2000}, {60, 30000}, {5, 5000}, {0, 2000}, {-4, 2000}};
    int n = 0;
    for (auto [interval, period] : cases) {
        // Each round starts a new sign-in with its own code that replaces the one before, so the
        // timer read belongs to the latest.
        sign_in_with(start_answer("c" + std::to_string(n++), interval, 600));
        ASSERT_TRUE(app().account.pending_login) << interval;
        ASSERT_TRUE(timer_running(platform::TIMER_LOGIN_POLL));
        EXPECT_EQ(shell().timers().at(platform::TIMER_LOGIN_POLL).interval_ms, period) << interval;
    }
}

TEST_F(Account, ALoginPageOutsideTheServicesAccountPagesIsNeverOpened) {
    // The accepted page is the service's host with a path under /conta/. These cases each break
    // one part: the path, a look-alike host ending in another domain, another host, and another
    // scheme.
    const std::string urls[] = {
        "https://conta.lousaviva.com.br/login",
        "https://conta.lousaviva.com.br.example.net/conta/x",
        "https://example.net/conta/",
        "file:///C:/Windows/System32/calc.exe",
    };
    for (const auto& url : urls) {
        sign_in_with(start_answer("c", 2, 600, url));
        // No page is opened and no polling starts; the sign-in ends with the message below.
        EXPECT_TRUE(shell().opened_urls().empty()) << url;
        EXPECT_FALSE(app().account.pending_login);
        EXPECT_FALSE(app().account.account_busy);
        EXPECT_EQ(app().account.account_line,
                  "Não deu para entrar: o servidor mandou um endereço de login inesperado");
    }
}

TEST_F(Account, BrowserThatDoesNotOpenLeavesNoPendingSignIn) {
    // The fake shell's URL opening fails with this text, which the account line repeats after its
    // prefix.
    shell().set_open_url_failure("Nenhum navegador");
    sign_in_with(start_answer("c", 2, 600));
    EXPECT_FALSE(app().account.pending_login);
    // Without the browser the user never sees the code, so no poll timer is left running.
    EXPECT_FALSE(timer_running(platform::TIMER_LOGIN_POLL));
    EXPECT_EQ(app().account.account_line, "Não abriu o navegador: Nenhum navegador");
}

TEST_F(Account, ClicksWhileBusyAreIgnored) {
    // Nothing is stepped, so the first click only queues the request and marks the account busy.
    // The second click is dropped, which leaves exactly one request.
    app::account_row_clicked(app());
    app::account_row_clicked(app());
    ASSERT_EQ(app().requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::request::AccountSignIn>(app().requests[0]));
    EXPECT_EQ(app().account.account_line, "Abrindo o navegador…");
}

TEST_F(Account, PollingGoesOnThroughErrorsUntilTheCodeExpires) {
    // Interval 2 s and expiry 7 s: the ticks at 2, 4 and 6 s each send a poll, and the tick at 8 s
    // is past the expiry, so it ends the sign-in instead of polling.
    sign_in_with(start_answer("c1", 2, 7));
    ASSERT_EQ(shell().opened_urls().size(), 1u);
    // The line carries the short code the service's page shows for this sign-in ("c1").
    EXPECT_EQ(app().account.account_line,
              "Entre na conta pelo navegador que abrimos — código " + model::login_check_code("c1"));
    // No answer queued: every poll fails as a connection error and polling goes on.
    for (int tick = 0; tick < 3; ++tick) {
        sim.advance_ms(2000);
        // The wait lets the failed poll return, which clears poll_in_flight before the next tick.
        sim.wait_for_workers(5000);
        ASSERT_TRUE(app().account.pending_login) << tick;
        EXPECT_FALSE(app().account.pending_login->poll_in_flight);
    }
    EXPECT_EQ(shell().fake_http().requests().size(), 4u);  // the start and three polls
    sim.advance_ms(2000);  // 8 s after the start: the code is dead
    EXPECT_FALSE(app().account.pending_login);
    EXPECT_FALSE(timer_running(platform::TIMER_LOGIN_POLL));
    EXPECT_EQ(app().account.account_line, "O pedido de conexão venceu. Entre de novo.");
    // Waiting after the expiry checks that the last tick left no poll for a worker to send late.
    sim.wait_for_workers(5000);
    EXPECT_EQ(shell().fake_http().requests().size(), 4u) << "no poll for a dead code";
}

TEST_F(Account, ACompletionForAnOlderCodeChangesNothing) {
    sign_in_with(start_answer("velho", 2, 600));
    // The second start replaces the first, so a late answer for "velho" no longer matches the
    // pending code.
    sign_in_with(start_answer("novo", 2, 600));  // the first sign-in is replaced
    ASSERT_EQ(app().account.pending_login->code, "novo");
    // Marking a poll in flight lets the test check that the stale answer leaves the current poll's
    // state alone.
    app().account.pending_login->poll_in_flight = true;
    app().channels.account->send(
        app::SignInPolled{"velho", model::LoginResult{model::LoginState::Authorized, base::Secret(TOKEN)}});
    // Runs the channel message on the UI thread without a frame.
    sim.deliver_wakes();
    EXPECT_FALSE(app().account.device_token);
    EXPECT_FALSE(token_file_exists());
    ASSERT_TRUE(app().account.pending_login);
    EXPECT_TRUE(app().account.pending_login->poll_in_flight) << "the current poll is still out";
    EXPECT_TRUE(timer_running(platform::TIMER_LOGIN_POLL));
}

// The flag stands for a poll that is still out. The tick must skip sending, so only the start
// request is recorded.
TEST_F(Account, OnlyOnePollInFlight) {
    sign_in_with(start_answer("c", 2, 600));
    app().account.pending_login->poll_in_flight = true;  // a poll that has not answered yet
    sim.advance_ms(2000);
    sim.wait_for_workers(5000);
    EXPECT_EQ(shell().fake_http().requests().size(), 1u) << "the tick sends no second poll";
}

TEST_F(Account, RefusedSignInEndsThePolling) {
    sign_in_with(start_answer("c", 2, 600));
    // A "negado" status ends the sign-in with the same line as an expired code, and no token is
    // kept.
    shell().fake_http().queue(ok(R"({"status":"negado"})"));
    sim.advance_ms(2000);
    sim.wait_for_workers(5000);
    EXPECT_FALSE(app().account.pending_login);
    EXPECT_FALSE(timer_running(platform::TIMER_LOGIN_POLL));
    EXPECT_FALSE(app().account.device_token);
    EXPECT_EQ(app().account.account_line, "O pedido de conexão venceu. Entre de novo.");
}

TEST_F(Account, ARefusedServiceAddressFailsEveryRequestWithoutAConnection) {
    std::vector<std::string> lines;
    // The sink collects the second simulator's start-up lines so the test can count them.
    base::set_debug_sink([&](std::string_view l) { lines.emplace_back(l); });
    platform::Simulator other(full_hd(), testing_support::font_dir());
    other.shell().set_environment("XDG_DATA_HOME", testing_support::temp_dir("data-refused"));
    // The host only begins like a loopback address; the service address is refused.
    other.shell().set_environment("LOUSAVIVA_CONTA_URL", "http://127.0.0.1.example.net/");
    other.start();
    // The sink is restored before any assertion, because a failed ASSERT returns and would leave
    // it holding a reference to the local vector.
    base::set_debug_sink([](std::string_view l) { std::fprintf(stderr, "%.*s\n", int(l.size()), l.data()); });
    ASSERT_EQ(lines.size(), 1u) << "one line says why";
    EXPECT_TRUE(other.app().account.base.base.empty()) << "never the maker's address in its place";
    app::account_row_clicked(other.app());
    other.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
    other.wait_for_workers(5000);
    // With an empty base the sign-in fails before any request reaches the fake HTTP client.
    EXPECT_TRUE(other.shell().fake_http().requests().empty());
    ASSERT_TRUE(other.app().account.account_line);
    EXPECT_TRUE(other.app().account.account_line->starts_with("Não deu para entrar: sem conexão com o servidor ("))
        << *other.app().account.account_line;
}

TEST_F(Account, SignOutWithTheBotOnMakesTheAiUnavailable) {
    // Signed in, with a configuration, the AI Ready and the bot on. The sign-out call is answered
    // with an empty JSON object.
    app().account.device_token = base::Secret(TOKEN);
    app().ai.config = model::AiConfig{};
    app().ai.ai_status = app::AiStatus::Ready;
    app().bot.on = true;
    // The file is stored so the test can see sign-out delete it.
    ASSERT_TRUE(app::store_device_token(shell(), *app().account.device_token));
    EXPECT_EQ(app::account_row_text(app()), "Sair desta conta");
    shell().fake_http().queue(ok("{}"));
    app::account_row_clicked(app());
    // The busy line is set at the click, before the request runs.
    EXPECT_EQ(app().account.account_line, "Saindo desta conta…");
    step_and_wait();
    EXPECT_FALSE(app().account.device_token);
    EXPECT_FALSE(token_file_exists());
    // Sign-out drops the AI configuration. With the bot on, the status becomes Unavailable.
    EXPECT_FALSE(app().ai.config);
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Unavailable);
    EXPECT_EQ(app::account_row_text(app()), "Entrar na conta");
    ASSERT_EQ(shell().fake_http().requests().size(), 1u);
    EXPECT_TRUE(shell().fake_http().requests()[0].url.ends_with("/api/app/sair"));
}

// The fault: "Conta desconectada neste computador (sem conexão com o servidor (o servidor
// não atende))", parentheses inside parentheses.
TEST_F(Account, ASignOutTheServiceDidNotConfirmSaysWhyWithoutNestedParentheses) {
    // The sign-out request fails, yet the local token is still dropped. The line joins the prefix
    // and the failure with a dash, so the only opening parenthesis is the one in the failure's own
    // text.
    app().account.device_token = base::Secret(TOKEN);
    // Nothing queued: the fake service does not answer.
    app::account_row_clicked(app());
    step_and_wait();
    EXPECT_FALSE(app().account.device_token);
    ASSERT_TRUE(app().account.account_line);
    const std::string& line = *app().account.account_line;
    EXPECT_TRUE(line.starts_with("Conta desconectada neste computador — sem conexão com o servidor (")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '('), 1) << line;
}

TEST_F(Account, ConfigurationFetchedForAnEndedSessionIsNotApplied) {
    app().account.device_token = base::Secret(TOKEN);
    // Post-increment returns the old session and moves the account to a new one. An answer tagged
    // with the old session is ignored, so the config stays empty and the status stays Off.
    uint64_t old_session = app().account.session++;
    app().channels.ai->send(app::AiConfigFetched{old_session, model::AiConfigAnswer{model::AiConfig{}}});
    sim.deliver_wakes();
    EXPECT_FALSE(app().ai.config);
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Off);
}

TEST_F(Account, AiStatusTransitions) {
    app().account.device_token = base::Secret(TOKEN);
    // Every answer carries the current session, so each one is applied in turn.
    const uint64_t s = app().account.session;
    // The std::expected holds either an answer or an error text.
    auto deliver = [&](std::expected<model::AiConfigAnswer, std::string> answer) {
        app().channels.ai->send(app::AiConfigFetched{s, std::move(answer)});
        sim.deliver_wakes();
    };
    deliver(std::unexpected(std::string("sem conexão")));
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Unavailable) << "an error before any configuration";
    model::AiConfig config;
    config.modelo = "m1";
    deliver(model::AiConfigAnswer{config});
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Ready);
    deliver(std::unexpected(std::string("servidor respondeu 500")));
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Ready) << "ready stays ready through errors";
    ASSERT_TRUE(app().ai.config);
    EXPECT_EQ(app().ai.config->modelo, "m1");
    // A switched-off answer turns Ready into Unavailable, unlike the error above.
    deliver(model::AiConfigAnswer{model::AiSwitchedOff{}});
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Unavailable);
}

TEST_F(Account, BotSwitchedOnWhileSignedOutMakesTheAiUnavailable) {
    // With no device token, the fetch sets Unavailable without sending anything.
    app().requests = {app::request::FetchAiConfig{}};
    step_and_wait();
    EXPECT_EQ(app().ai.ai_status, app::AiStatus::Unavailable);
    EXPECT_TRUE(shell().fake_http().requests().empty());
}

}  // namespace
}  // namespace apptest
