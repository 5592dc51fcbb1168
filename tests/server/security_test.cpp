// The service against the attacks of someone without an account, over both backends:
// sign-in limits that never lock a teacher out, device tokens that end, refused requests
// that write nothing, the timer's purge, the security events, and the smaller settings
// (password strength, idle sessions, the time zone of the pages).

#include <nlohmann/json.hpp>

#include "server/edge.h"
#include "server/pages.h"
#include "service_fixture.h"

namespace server_test {
namespace {

using nlohmann::json;

class AccountSecurity : public ServiceTest {
protected:
    // The sign-in form of the site, from `b`'s address.
    server::Response site_sign_in(Browser& b, const std::string& email, const std::string& password) {
        const auto form = get(b, "/conta/");
        return post_form(b, "/conta/entrar", {{"csrf", csrf_of(form.body)}, {"email", email}, {"senha", password}});
    }
    // The device is signed in (the account has no AI, so "bot/ia" says so, not "signed out").
    bool token_works(const std::string& token, const std::string& machine = MACHINE) {
        return json::parse(post_json("/api/app/bot/ia", device_body(token, machine)).body).value("motivo", "") ==
               "nenhuma IA configurada para esta conta";
    }
    int64_t rows_in(const std::string& table) {
        return db_->run("SELECT COUNT(*) FROM " + table).at(0).integer(0);
    }
};

// Ten wrong passwords from an attacker's address used to lock the account for everyone,
// the right password included. Now the attacker's address waits; the teacher's does not.
TEST_P(AccountSecurity, AnyoneCouldLockATeacherOut) {
    Browser attacker;
    attacker.peer = "203.0.113.66";
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const int status = site_sign_in(attacker, EMAIL, "chute-" + std::to_string(i)).status;
        EXPECT_TRUE(status == 401 || status == 429) << status;
        refused += status == 429;
        now_ += 1;
    }
    EXPECT_GT(refused, 25);  // the growing delay and the bucket hold the attacker back
    EXPECT_EQ(site_sign_in(attacker, EMAIL, PASSWORD).status, 429);  // even with the password

    Browser teacher;
    teacher.peer = "198.51.100.23";
    const auto in = site_sign_in(teacher, EMAIL, PASSWORD);
    EXPECT_EQ(in.status, 200) << in.body;
    EXPECT_TRUE(teacher.cookies.contains("lv_sessao"));
}

// Fixed windows gave a full allowance on each side of a window's edge: 20 guesses in
// two seconds. A leaky bucket lets one more attempt out only as it empties.
TEST_P(AccountSecurity, FixedWindowsGaveTwiceTheGuessesAtTheirEdge) {
    service_->settings.limits.password_per_account = 100;  // only the address bucket here
    service_->settings.limits.password_per_address = 10;
    const int64_t window = service_->settings.limits.window_seconds;
    now_ = (now_ / window + 1) * window - 1;  // one second before a fixed window would end
    Browser b;
    b.peer = "203.0.113.9";
    int admitted = 0;
    for (int i = 0; i < 10; ++i) admitted += site_sign_in(b, "a" + std::to_string(i) + "@x.br", "errada-123").status == 401;
    now_ += 2;  // across the edge
    for (int i = 0; i < 10; ++i) admitted += site_sign_in(b, "b" + std::to_string(i) + "@x.br", "errada-123").status == 401;
    EXPECT_EQ(admitted, 10);
    now_ += window / 10 + 1;  // one attempt's worth has leaked out
    EXPECT_EQ(site_sign_in(b, "c@x.br", "errada-123").status, 401);
    EXPECT_EQ(site_sign_in(b, "d@x.br", "errada-123").status, 429);
}

// After a few failures from one address on one account, each failure makes the next
// attempt wait longer (2, 4, 8… seconds); a right password from there then resets it.
TEST_P(AccountSecurity, FailuresFromOneAddressWaitLongerEachTime) {
    Browser b;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(site_sign_in(b, EMAIL, "errada-123").status, 401);
    EXPECT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 429);  // 2 s to wait
    now_ += 2;
    EXPECT_EQ(site_sign_in(b, EMAIL, "errada-123").status, 401);
    now_ += 3;
    EXPECT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 429);  // 4 s now
    now_ += 1;
    EXPECT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 200);
    Browser again;
    EXPECT_EQ(site_sign_in(again, EMAIL, "errada-123").status, 401);  // counting starts over
    EXPECT_EQ(site_sign_in(again, EMAIL, "errada-123").status, 401);
}

// Every refused sign-in, start and poll used to insert or update a row keyed by the
// attacker's e-mail or machine: refused requests now leave the database as it was.
TEST_P(AccountSecurity, RefusedRequestsGrewTheDatabase) {
    service_->settings.limits.password_per_account = 2;
    service_->settings.limits.password_per_address = 3;
    service_->settings.limits.start_per_address = 2;
    service_->settings.limits.polls_per_code = 1;
    Browser b;
    b.peer = "192.0.2.20";  // the address post_json uses too
    for (int i = 0; i < 3; ++i) site_sign_in(b, "x" + std::to_string(i) + "@escola.br", "errada-123");
    const std::string code = start_code();
    start_code(OTHER_MACHINE);
    post_json("/api/app/login/concluir", model::login_complete_body(code, MACHINE));
    const std::string before = dump();
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(site_sign_in(b, "outro" + n + "@escola.br", "errada-123").status, 429);
        EXPECT_EQ(post_json("/api/app/login/iniciar",
                            R"({"produto":"lousaviva","maquina":"maquina)" + n + R"(","versao":"1.4.0"})")
                      .status,
                  429);
        EXPECT_EQ(post_json("/api/app/login/concluir", model::login_complete_body(code, MACHINE)).status, 429);
    }
    EXPECT_EQ(dump(), before);
    // Once the bucket has emptied, the poll goes through again (and is counted again).
    now_ += service_->settings.limits.window_seconds;
    EXPECT_EQ(post_json("/api/app/login/concluir", model::login_complete_body(code, MACHINE)).status, 200);
    EXPECT_EQ(post_json("/api/app/login/concluir", model::login_complete_body(code, MACHINE)).status, 429);
}

// Expired codes, emptied counters and ended sessions are removed by the purge alone,
// with no sign-in to set it off; rows still in force stay.
TEST_P(AccountSecurity, OldRowsWereOnlyPurgedByAnAcceptedStart) {
    start_code();
    Browser b;
    site_sign_in(b, EMAIL, "errada-123");
    ASSERT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 200);
    ASSERT_GT(rows_in("limites"), 0);
    server::purge_expired(*service_);
    EXPECT_EQ(rows_in("codigos"), 1);
    EXPECT_EQ(rows_in("sessoes"), 1);
    now_ += 86400 + 601;
    server::purge_expired(*service_);
    EXPECT_EQ(rows_in("codigos"), 0);
    EXPECT_EQ(rows_in("limites"), 0);
    EXPECT_EQ(rows_in("sessoes"), 0);
}

// A token never ended: a second sign-in from the same computer left the first working
// (and two entries on the account page), and a device unused for years still worked.
TEST_P(AccountSecurity, DeviceTokensNeverEnded) {
    const std::string first = sign_in_device();
    const std::string other = sign_in_device(OTHER_MACHINE);
    const std::string second = sign_in_device();
    EXPECT_FALSE(token_works(first));
    EXPECT_TRUE(token_works(second));
    EXPECT_TRUE(token_works(other, OTHER_MACHINE));
    Browser b;
    const auto page = site_sign_in(b, EMAIL, PASSWORD);
    size_t listed = 0;
    for (size_t at = page.body.find("<code>abcdef01</code>"); at != std::string::npos;
         at = page.body.find("<code>abcdef01</code>", at + 1))
        ++listed;
    EXPECT_EQ(listed, 1u);

    // 180 days without use: ended, whether or not the purge has run yet.
    now_ += 179 * 86400;
    EXPECT_TRUE(token_works(second));  // and this use moves its last use
    now_ += 180 * 86400 + 1;
    EXPECT_FALSE(token_works(second));
    server::purge_expired(*service_);
    for (const auto& d : server::devices_of(*service_, EMAIL)) EXPECT_NE(d.revogado, 0) << d.id;
}

// A password change on the site left every computer and every other browser signed in.
TEST_P(AccountSecurity, PasswordChangeOnTheSiteEndsOtherSessionsAndOffersToEndDevices) {
    for (bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect);
        const std::string password = disconnect ? "cavalo-bateria-grampo" : "outra-frase-longa 7";
        const std::string current = PASSWORD;
        db_->run("UPDATE usuarios SET senha = $1", {fixture_password_hash()});
        const std::string token = sign_in_device();
        Browser thief;
        thief.peer = "203.0.113.5";
        ASSERT_EQ(site_sign_in(thief, EMAIL, current).status, 200);
        Browser owner;
        const auto page = site_sign_in(owner, EMAIL, current);
        ASSERT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("name=\"desconectar\" value=\"sim\" checked"), std::string::npos);
        std::map<std::string, std::string> fields = {
            {"csrf", csrf_of(page.body)}, {"atual", current}, {"nova", password}, {"confirmacao", password}};
        if (disconnect) fields["desconectar"] = "sim";
        const auto changed = post_form(owner, "/conta/senha", fields);
        ASSERT_EQ(changed.status, 200) << changed.body;
        // The other browser's session is gone on the server, not only the cookie here.
        const auto stolen = get(thief, "/conta/");
        EXPECT_NE(stolen.body.find("name=\"senha\""), std::string::npos);
        EXPECT_EQ(stolen.body.find("Computadores conectados"), std::string::npos);
        EXPECT_EQ(token_works(token), !disconnect);
    }
}

// Deactivating ends every device; an authorised code of the account is not handed out
// as a success afterwards.
TEST_P(AccountSecurity, DeactivatedAccountsCodeIsNotSpentAsASuccess) {
    const std::string token = sign_in_device(OTHER_MACHINE);
    const std::string code = start_code();
    Browser b;
    const auto form = get(b, "/conta/entrar", {{"codigo", code}});
    const auto confirm = post_form(b, "/conta/entrar",
                                   {{"csrf", csrf_of(form.body)}, {"codigo", code}, {"email", EMAIL}, {"senha", PASSWORD}});
    ASSERT_EQ(post_form(b, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", code}, {"decisao", "autorizar"}})
                  .status,
              200);
    const auto ended = server::deactivate_account(*service_, EMAIL);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, 1u);
    for (int i = 0; i < 2; ++i) {
        const auto poll = post_json("/api/app/login/concluir", model::login_complete_body(code, MACHINE));
        EXPECT_EQ(poll.status, 200);
        EXPECT_EQ(poll.body, R"({"status":"recusado"})");
    }
    EXPECT_TRUE(server::devices_of(*service_, EMAIL).size() == 1 && server::devices_of(*service_, EMAIL)[0].revogado);
    EXPECT_FALSE(token_works(token, OTHER_MACHINE));
}

// A browser session used to last 12 hours however long it sat unused.
TEST_P(AccountSecurity, BrowserSessionsHadNoIdleLimit) {
    Browser b;
    ASSERT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 200);
    for (int i = 0; i < 5; ++i) {  // in use: it lasts
        now_ += 29 * 60;
        EXPECT_NE(get(b, "/conta/").body.find("Computadores conectados"), std::string::npos) << i;
    }
    now_ += 30 * 60 + 1;
    EXPECT_NE(get(b, "/conta/").body.find("name=\"senha\""), std::string::npos);
    EXPECT_EQ(get(b, "/conta/").body.find("Computadores conectados"), std::string::npos);
}

// Any eight characters were a password: "12345678" was taken.
TEST_P(AccountSecurity, AnyEightCharactersWereAPassword) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"12345678", "pelo menos 10 caracteres"},
        {"abcdefghi", "pelo menos 10 caracteres"},
        {"1234567890", "fácil de adivinhar"},
        {"password123", "fácil de adivinhar"},
        {"prof12345678", "nome do e-mail"},
    };
    for (const auto& [password, why] : refused) {
        const auto problem = server::password_problem(password, EMAIL);
        ASSERT_TRUE(problem) << password;
        EXPECT_NE(problem->find(why), std::string::npos) << password << ": " << *problem;
        const auto made = server::create_account(*service_, "nova@escola.br", password);
        EXPECT_FALSE(made) << password;
    }
    for (const char* password : {"cavalo-bateria-grampo", "lousa-Viva 2026!", "ação-régua-giz9"})
        EXPECT_FALSE(server::password_problem(password, EMAIL)) << password << ": " << *server::password_problem(password, EMAIL);
}

// The account page showed times in UTC; they are in the service's zone, with its name.
TEST_P(AccountSecurity, PagesShowedTimesInUtc) {
    ASSERT_TRUE(server::use_time_zone("America/Sao_Paulo"));
    sign_in_device();
    now_ += 3600;
    Browser b;
    const auto page = site_sign_in(b, EMAIL, PASSWORD);
    // 1 800 000 000 is 2027-01-15 08:00 UTC, 05:00 in São Paulo.
    EXPECT_NE(page.body.find("15/01/2027 05:00 (horário de America/Sao_Paulo)"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("UTC"), std::string::npos);
    for (const char* zone : {"../../etc/passwd", "/etc/localtime", "Lua/Base", ""})
        EXPECT_FALSE(server::use_time_zone(zone)) << zone;
}

// The sign-in form's CSRF check holds also for a browser already signed in; Secure and
// HSTS follow the request's HTTPS even when the public address is plain http.
TEST_P(AccountSecurity, CsrfWithASessionAndSecureFollowHttps) {
    Browser b;
    ASSERT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 200);
    const std::string before = dump();
    for (const char* csrf : {"", "forjado"}) {
        const auto r = post_form(b, "/conta/entrar", {{"csrf", csrf}, {"email", EMAIL}, {"senha", PASSWORD}});
        EXPECT_EQ(r.status, 403) << csrf;
    }
    EXPECT_EQ(dump(), before);

    service_->settings.public_base = "http://127.0.0.1:8787";
    for (bool https : {false, true}) {
        server::Request r;
        r.method = "GET";
        r.path = "/conta/";
        r.peer = "192.0.2.1";
        r.https = https;
        const auto answer = server::handle(*service_, r);
        std::string cookie, hsts;
        for (const auto& [name, value] : answer.headers) {
            if (name == "Set-Cookie") cookie = value;
            if (name == "Strict-Transport-Security") hsts = value;
        }
        ASSERT_FALSE(cookie.empty());
        EXPECT_EQ(cookie.find("; Secure") != std::string::npos, https);
        EXPECT_EQ(!hsts.empty(), https);
    }
}

// A transaction whose work throws is rolled back and the connection serves the next one.
TEST_P(AccountSecurity, AFailedStatementDoesNotStopTheService) {
    EXPECT_THROW(db_->transact([](server::Transaction& t) {
        t.run("INSERT INTO usuarios (email, senha, ativo, criado) VALUES ('meio@x.br', 'h', 1, 1)");
        t.run("INSERT INTO tabela_que_nao_existe VALUES (1)");
    }),
                 server::DatabaseError);
    EXPECT_THROW(db_->transact([](server::Transaction& t) {
        t.run("INSERT INTO usuarios (email, senha, ativo, criado) VALUES ('meio2@x.br', 'h', 1, 1)");
        throw std::runtime_error("a work that fails");
    }),
                 std::runtime_error);
    EXPECT_FALSE(server::account_exists(*service_, "meio@x.br"));
    EXPECT_FALSE(server::account_exists(*service_, "meio2@x.br"));
    Browser b;
    EXPECT_EQ(site_sign_in(b, EMAIL, PASSWORD).status, 200);
    EXPECT_TRUE(server::create_account(*service_, "depois@escola.br", "cavalo-bateria-grampo"));
}

// One JSON line per security event, with time, address, account id and request id, and
// never the e-mail, password, token or code.
TEST_P(AccountSecurity, NothingRecordedSecurityEvents) {
    FILE* file = std::tmpfile();
    server::SecurityLog events(file);
    service_->events = &events;
    const auto send_form = [&](Browser& b, const std::string& path, std::map<std::string, std::string> fields,
                               const std::string& id) {
        server::Request r;
        r.method = "POST";
        r.path = path;
        r.id = id;
        r.peer = b.peer;
        r.headers = {{"Cookie", b.cookie_header()}};
        for (const auto& [name, value] : fields) r.body += (r.body.empty() ? "" : "&") + name + "=" + value;
        const auto out = server::handle(*service_, r);
        b.keep_cookies(out);
        return out;
    };
    Browser b;
    b.peer = "198.51.100.4";
    std::string csrf = csrf_of(get(b, "/conta/").body);
    send_form(b, "/conta/entrar", {{"csrf", csrf}, {"email", "prof%40escola.br"}, {"senha", "errada"}}, "r-1");
    for (int i = 0; i < 3; ++i)  // the third waits: its delay has begun
        send_form(b, "/conta/entrar", {{"csrf", csrf}, {"email", "prof%40escola.br"}, {"senha", "errada"}}, "r-2");
    now_ += 10;
    const std::string code = start_code();
    const auto confirm = send_form(b, "/conta/entrar",
                                   {{"csrf", csrf}, {"codigo", code}, {"email", "prof%40escola.br"}, {"senha", PASSWORD}}, "r-3");
    send_form(b, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", code}, {"decisao", "autorizar"}}, "r-4");
    const std::string token = json::parse(post_json("/api/app/login/concluir", model::login_complete_body(code, MACHINE)).body)
                                  .value("token", "");
    const std::string refused_code = start_code();
    send_form(b, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", refused_code}, {"decisao", "recusar"}}, "r-5");
    const auto device = server::devices_of(*service_, EMAIL).at(0).id;
    send_form(b, "/conta/revogar", {{"csrf", csrf_of(confirm.body)}, {"dispositivo", device}}, "r-6");
    const std::string later = sign_in_device(OTHER_MACHINE);
    post_json("/api/app/sair", device_body(later, OTHER_MACHINE));
    send_form(b, "/conta/senha",
              {{"csrf", csrf_of(confirm.body)}, {"atual", PASSWORD}, {"nova", "cavalo-bateria-grampo"},
               {"confirmacao", "cavalo-bateria-grampo"}, {"desconectar", "sim"}},
              "r-7");
    service_->events = nullptr;

    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    std::vector<json> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(json::parse(text.substr(at, end - at)));
    std::vector<std::string> kinds;
    for (const json& l : lines) kinds.push_back(l.value("evento", ""));
    EXPECT_EQ(kinds, (std::vector<std::string>{"entrada_falhou", "entrada_falhou", "entrada_falhou", "entrada_limitada",
                                                "entrada_aceita", "codigo_autorizado", "dispositivo_conectado",
                                                "codigo_recusado", "dispositivo_revogado", "entrada_aceita",
                                                "codigo_autorizado", "dispositivo_conectado", "dispositivo_revogado",
                                                "senha_trocada"}));
    EXPECT_EQ(lines[12].value("motivo", ""), "saiu pelo programa");
    const std::string id = server::account_id(service_->key, EMAIL);
    for (const json& l : lines) {
        EXPECT_EQ(l.value("conta", ""), id) << l;
        EXPECT_FALSE(l.value("hora", "").empty()) << l;
        EXPECT_FALSE(l.value("endereco", "").empty()) << l;
        EXPECT_FALSE(l.value("pedido", "").empty()) << l;
    }
    EXPECT_EQ(lines[0].value("endereco", ""), "198.51.100.4");
    EXPECT_EQ(lines[0].value("pedido", ""), "r-1");
    EXPECT_EQ(lines[0].value("hora", ""), "2027-01-15T08:00:00Z");
    for (const std::string& secret : {std::string(EMAIL), std::string(PASSWORD), std::string("cavalo-bateria-grampo"), token,
                                     code, refused_code, later})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountSecurity, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// The address a request is counted under: the proxy's last X-Forwarded-For entry, and
// only when the connection comes from a proxy named as trusted.
TEST(ClientAddress, ProxyHeaderWasTrustedFromAnyPeer) {
    const std::vector<std::string> trusted = {"127.0.0.1", "::1"};
    struct Case {
        std::string peer;
        std::string forwarded;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"127.0.0.1", "1.2.3.4, 198.51.100.7", "198.51.100.7"},  // the client's own entry is not believed
        {"::ffff:127.0.0.1", "9.9.9.9,198.51.100.8", "198.51.100.8"},
        {"::1", "2001:db8::5", "2001:db8::5"},
        {"203.0.113.1", "198.51.100.7", "203.0.113.1"},  // not a trusted proxy: its own address
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "1.2.3.4, nao-e-endereco", "127.0.0.1"},
        {"127.0.0.1", "1.2.3.4, 198.51.100.7\r\nX: y", "127.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::client_address(c.peer, c.forwarded, trusted), c.address) << c.peer << " / " << c.forwarded;
    EXPECT_EQ(server::client_address("127.0.0.1", "198.51.100.7", {}), "127.0.0.1");
    std::string why;
    EXPECT_EQ(server::parse_proxy_list("127.0.0.1, ::1", &why), trusted);
    EXPECT_TRUE(server::parse_proxy_list("127.0.0.1,proxy.local", &why).empty());
    EXPECT_NE(why.find("proxy.local"), std::string::npos);
}

}  // namespace
}  // namespace server_test
