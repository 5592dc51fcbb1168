// The service on real sockets: the body bound and the log lines, seen by cpp-httplib's client, and
// two instances on one PostgreSQL serving the same user.

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "model/account_protocol.h"
#include "pg_cluster.h"
#include "server/listener.h"
#include "service_fixture.h"

namespace server_test {
namespace {

using nlohmann::json;

// One listener on a free port of 127.0.0.1, serving on a thread of its own.
struct Running {
    // Port 0 lets the system pick a free port; the port actually chosen comes back from bind() and
    // is stored in port.
    static server::ListenOptions options(FILE* log) {
        server::ListenOptions o;
        o.port = 0;
        o.threads = 4;
        o.log = log;
        return o;
    }
    server::Listener listener;
    std::thread thread;
    int port = 0;
    // The listener is bound here, before the thread starts, so port is known as soon as the
    // constructor returns. If bind fails, the test is marked failed and port stays 0.
    Running(server::Service& s, FILE* log) : listener(s, options(log)) {
        auto bound = listener.bind();
        EXPECT_TRUE(bound) << (bound ? "" : bound.error());
        port = bound.value_or(0);
        thread = std::thread([this] { listener.run(); });
    }
    // stop() comes before join(), because run() keeps the thread busy serving until the listener
    // is told to stop.
    ~Running() {
        listener.stop();
        thread.join();
    }
    // A new client on each call; the 10-second read timeout keeps a stuck answer from hanging the
    // test.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        return c;
    }
};

server::ServerKey test_key() {
    server::ServerKey key;
    key.bytes.fill(3);
    return key;
}

// Flushes first so lines still buffered in the FILE are read too, then rewinds and reads the whole
// file in 4096-byte pieces.
std::string read_all(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    return out;
}

// Uses SQLite in a fresh temporary folder. The log goes to a tmpfile, which is read after the
// listener's scope ends.
TEST(Listener, BoundsBodiesAndLogsOneLinePerRequestWithoutSecrets) {
    ASSERT_TRUE(server::init_secrets());
    const std::string folder = unique_temp_folder();
    auto db = server::open_sqlite(std::filesystem::path(folder) / "conta.sqlite3");
    ASSERT_TRUE(db);
    ASSERT_TRUE(server::migrate(**db));
    FILE* log = std::tmpfile();
    // The last argument is the service's clock, in whole seconds since the epoch.
    server::Service s{**db, test_key(), {}, [] { return int64_t(std::time(nullptr)); }};
    std::string code;
    {
        Running running(s, log);
        // public_base can only be set once the bound port is known. The "url" in the start answer
        // is built from it, as checked below.
        s.settings.public_base = "http://127.0.0.1:" + std::to_string(running.port);
        auto c = running.client();
        // The parsed "codigo" is kept outside the block so the log can later be searched for it.
        const auto started = c.Post("/api/app/login/iniciar", model::login_start_body(MACHINE), "application/json");
        ASSERT_TRUE(started);
        ASSERT_EQ(started->status, 200);
        code = json::parse(started->body)["codigo"];
        EXPECT_EQ(json::parse(started->body)["url"], s.settings.public_base + "/conta/entrar?codigo=" + code);
        const auto page = c.Get("/conta/entrar?codigo=" + code);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");

        // Refused from its head, and answered although the client was still sending.
        const auto huge = running.client().Post("/api/app/bot/ia", std::string(10 * 1024 * 1024, 'x'), "application/json");
        // On a transport failure the message shows httplib's error name instead of only failing.
        ASSERT_TRUE(huge) << httplib::to_string(huge.error());
        EXPECT_EQ(huge->status, 413);
        EXPECT_EQ(huge->body, model::error_answer("pedido grande demais"));
        EXPECT_EQ(huge->get_header_value("X-Frame-Options"), "DENY");
        // The listener still answers normally after refusing the oversized body. "pendente" is
        // expected because the sign-in was never authorised in a browser.
        const auto after = running.client().Post("/api/app/login/concluir", model::login_complete_body(code, MACHINE),
                                                 "application/json");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->body, R"({"status":"pendente"})");
        const auto missing = running.client().Get("/api/app/nada");
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        EXPECT_EQ(missing->body, R"({"erro":"não encontrado"})");
    }
    // Read once the listener has stopped: a line is written after its answer is sent.
    const std::string lines = read_all(log);
    // The sign-in code must not appear anywhere in the log, although it was sent in a query string
    // and in bodies.
    EXPECT_EQ(lines.find(code), std::string::npos) << lines;
    EXPECT_NE(lines.find(" POST /api/app/login/iniciar 200 "), std::string::npos) << lines;
    // The space right after the path shows that the query string, which held the code, is left out
    // of the line.
    EXPECT_NE(lines.find(" GET /conta/entrar 200 "), std::string::npos) << lines;
    EXPECT_NE(lines.find(" POST /api/app/login/concluir 200 "), std::string::npos) << lines;
    EXPECT_NE(lines.find(" GET /api/app/nada 404 "), std::string::npos) << lines;
    size_t count = 0;
    // Counts newlines. Five requests were made (start, page, the 413, complete, 404), so five
    // lines are expected, including the refused one.
    for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 5u) << lines;
    // Every line carries a request id field and ends with a duration in milliseconds.
    EXPECT_NE(lines.find(" req="), std::string::npos);
    EXPECT_NE(lines.find("ms\n"), std::string::npos);
    std::fclose(log);
    // The database is closed before its folder is removed.
    db->reset();
    std::filesystem::remove_all(folder);
}

// Two instances on one PostgreSQL: the sign-in starts on one, is polled on the other,
// and the limits count across both.
TEST(Listener, TwoInstancesServeOneUser_postgresql) {
    // Both services use separate connections to the same new database, so anything they share must
    // go through PostgreSQL. Skipped when no cluster can be started.
    ASSERT_TRUE(server::init_secrets());
    std::string why;
    ThrowAwayPostgres* cluster = ThrowAwayPostgres::shared(&why);
    if (!cluster) GTEST_SKIP() << why;
    const std::string address = cluster->new_database();
    auto db_a = server::open_postgres(address, 4);
    auto db_b = server::open_postgres(address, 4);
    ASSERT_TRUE(db_a && db_b);
    ASSERT_TRUE(server::migrate(**db_a));
    ASSERT_TRUE(server::migrate(**db_b));
    server::Settings settings;
    settings.public_base = "https://conta.escola.br";
    // With a limit of 4 starts per machine, the start below plus three later ones pass, and the
    // fifth is refused.
    settings.limits.start_per_machine = 4;
    server::Service a{**db_a, test_key(), settings, [] { return int64_t(std::time(nullptr)); }};
    server::Service b{**db_b, test_key(), settings, [] { return int64_t(std::time(nullptr)); }};
    // The account is created through a, yet the sign-in is done through b, so b must see it in the
    // shared database.
    ASSERT_TRUE(server::create_account(a, EMAIL, PASSWORD));
    FILE* log = std::tmpfile();
    // The log outlives both listeners: a request's line is written after its answer is
    // sent, so a client can hold the answer before the line is out.
    {
        Running one(a, log);
        Running two(b, log);

        const auto started = one.client().Post("/api/app/login/iniciar", model::login_start_body(MACHINE), "application/json");
        ASSERT_TRUE(started);
        const std::string code = json::parse(started->body)["codigo"];
        // The browser talks to the second instance.
        httplib::Client browser = two.client();
        const auto form = browser.Get("/conta/entrar?codigo=" + code);
        ASSERT_TRUE(form);
        // Only the "name=value" part before the first ';' is kept, so it can be sent back as a
        // Cookie header.
        std::string cookie = form->get_header_value("Set-Cookie");
        cookie = cookie.substr(0, cookie.find(';'));
        httplib::Headers with_cookie = {{"Cookie", cookie}};
        httplib::Params sign_in = {{"csrf", csrf_of(form->body)}, {"codigo", code}, {"email", EMAIL}, {"senha", PASSWORD}};
        const auto confirm = browser.Post("/conta/entrar", with_cookie, sign_in);
        ASSERT_TRUE(confirm);
        ASSERT_EQ(confirm->status, 200) << confirm->body;
        // The session cookie set by b is then presented to a, which must accept it.
        std::string session = confirm->get_header_value("Set-Cookie");
        session = session.substr(0, session.find(';'));
        // ...and authorises on the first.
        const auto done = one.client().Post("/conta/autorizar", {{"Cookie", session}},
                                            httplib::Params{{"csrf", csrf_of(confirm->body)}, {"codigo", code}, {"decisao", "autorizar"}});
        ASSERT_TRUE(done);
        EXPECT_NE(done->body.find("Pronto — pode voltar ao Lousaviva."), std::string::npos);
        const auto poll = two.client().Post("/api/app/login/concluir", model::login_complete_body(code, MACHINE), "application/json");
        ASSERT_TRUE(poll);
        // value() gives an empty string when "token" is absent, so the check below fails and
        // prints the body.
        const std::string token = json::parse(poll->body).value("token", "");
        ASSERT_TRUE(model::is_device_token(token)) << poll->body;
        // The device body is built by hand from the token that b handed out.
        const std::string device = R"({"produto":"lousaviva","maquina":")" + std::string(MACHINE) + R"(","token":")" + token + R"("})";
        // a accepts the token issued through b: the answer names the missing AI setting, not a
        // missing sign-in.
        EXPECT_EQ(json::parse(one.client().Post("/api/app/bot/ia", device, "application/json")->body)["motivo"],
                  "nenhuma IA configurada para esta conta");
        // Signing out on b must revoke the token for a as well, which the next request checks.
        EXPECT_EQ(two.client().Post("/api/app/sair", device, "application/json")->status, 200);
        EXPECT_EQ(json::parse(one.client().Post("/api/app/bot/ia", device, "application/json")->body)["motivo"],
                  "este computador não está conectado a uma conta — entre de novo");

        // The per-machine limit counts on both: three more starts pass, the fifth in all is refused.
        EXPECT_EQ(two.client().Post("/api/app/login/iniciar", model::login_start_body(MACHINE), "application/json")->status, 200);
        EXPECT_EQ(one.client().Post("/api/app/login/iniciar", model::login_start_body(MACHINE), "application/json")->status, 200);
        EXPECT_EQ(two.client().Post("/api/app/login/iniciar", model::login_start_body(MACHINE), "application/json")->status, 200);
        const auto refused = one.client().Post("/api/app/login/iniciar", model::login_start_body(MACHINE), "application/json");
        EXPECT_EQ(refused->status, 429);
        EXPECT_EQ(refused->body, model::error_answer("muitas tentativas — aguarde alguns minutos"));
    }
    // Closed only after both Running objects have stopped and joined, since each listener writes
    // to this log.
    std::fclose(log);
}

// A database that goes away: the program's requests answer 503 with the error body.
TEST(Listener, UnreachableDatabaseAnswers503_postgresql) {
    ASSERT_TRUE(server::init_secrets());
    std::string why;
    ThrowAwayPostgres* cluster = ThrowAwayPostgres::shared(&why);
    if (!cluster) GTEST_SKIP() << why;
    const std::string address = cluster->new_database();
    // The database is migrated while it is still reachable, so the failure later comes only from
    // losing the connection.
    auto db = server::open_postgres(address, 2);
    ASSERT_TRUE(db);
    ASSERT_TRUE(server::migrate(**db));
    // Every connection to the database is ended from outside and new ones are refused.
    {
        auto killer = server::open_postgres(address, 1);
        ASSERT_TRUE(killer);
        const std::string name = address.substr(14, address.find('?') - 14);
        (*killer)->transact([&](server::Transaction& t) {
            // Blocking new connections first keeps the pool from reconnecting. Then every session
            // on that database except the killer's own is ended.
            t.run("UPDATE pg_database SET datallowconn = false WHERE datname = $1", {name});
            t.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND pid <> pg_backend_pid()",
                  {name});
        });
    }
    server::Service s{**db, test_key(), {}, [] { return int64_t(std::time(nullptr)); }};
    server::Request r;
    r.method = "POST";
    r.path = "/api/app/login/iniciar";
    r.body = model::login_start_body(MACHINE);
    // Calls handle() directly, without a listener, so the 503 comes from the service itself.
    const auto answer = server::handle(s, r);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, model::error_answer("serviço de contas indisponível no momento — tente de novo em instantes"));
}

}  // namespace
}  // namespace server_test
