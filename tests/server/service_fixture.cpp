/*
 * Shared fixture for the service tests, which call server::handle directly with built Request
 * values and never open a socket. SetUp opens either a fresh SQLite file in a temporary folder or
 * a new database on a shared throwaway PostgreSQL cluster. It then migrates it and builds a
 * Service whose clock reads now_, so tests move time by changing that field. Browser holds a peer
 * address and a cookie jar that get and post_form send and update on every call. sign_in_device
 * chains the device flow: start a code, open the sign-in form with it, sign in, authorise, then
 * poll for the token.
 */
#include "service_fixture.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "pg_cluster.h"

namespace server_test {

// mkdtemp fills in the XXXXXX in place. On failure the result is empty, and TearDown then removes
// nothing.
std::string unique_temp_folder() {
    char folder[] = "/tmp/lv-conta-teste-XXXXXX";
    if (!mkdtemp(folder)) return {};
    return folder;
}

// "sqlite" opens a file in the folder, and any other name opens PostgreSQL. When the cluster is
// unavailable this returns null without a test failure, so SetUp can skip instead.
std::unique_ptr<server::Database> open_backend(const std::string& backend, const std::filesystem::path& folder) {
    if (backend == "sqlite") {
        auto db = server::open_sqlite(folder / "conta.sqlite3");
        EXPECT_TRUE(db) << (db ? "" : db.error());
        return db ? std::move(*db) : nullptr;
    }
    std::string why;
    ThrowAwayPostgres* cluster = ThrowAwayPostgres::shared(&why);
    if (!cluster) return nullptr;
    auto db = server::open_postgres(cluster->new_database(), 4);
    EXPECT_TRUE(db) << (db ? "" : db.error());
    return db ? std::move(*db) : nullptr;
}

// The static local is computed on first use and shared by every test and backend. value() is taken
// with no check of failure.
const std::string& fixture_password_hash() {
    static const std::string hash = server::hash_password(PASSWORD).value();
    return hash;
}

// Joins the jar as "a=1; b=2", in the map's order by name.
std::string Browser::cookie_header() const {
    std::string out;
    for (const auto& [name, value] : cookies) {
        if (!out.empty()) out += "; ";
        out += name + "=" + value;
    }
    return out;
}

// For "lv_sessao=abc; HttpOnly" the name is lv_sessao and the value abc. With no ';', npos makes
// substr run to the end. A Max-Age=0 anywhere in the value deletes the cookie instead.
void Browser::keep_cookies(const server::Response& r) {
    for (const auto& [name, value] : r.headers) {
        if (name != "Set-Cookie") continue;
        const size_t eq = value.find('=');
        const size_t end = value.find(';');
        const std::string cookie = value.substr(0, eq);
        const std::string content = value.substr(eq + 1, end - eq - 1);
        if (value.find("Max-Age=0") != std::string::npos) cookies.erase(cookie);
        else cookies[cookie] = content;
    }
}

// Returns the value attribute of the first csrf field on the page, or empty when there is none.
std::string csrf_of(const std::string& page) {
    const std::string marker = "name=\"csrf\" value=\"";
    const size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    const size_t start = at + marker.size();
    return page.substr(start, page.find('"', start) - start);
}

// When PostgreSQL cannot be opened, shared() is called again only to fetch the reason for the
// skip. The clock lambda captures this, so each read of the time sees the current now_.
void ServiceTest::SetUp() {
    ASSERT_TRUE(server::init_secrets());
    folder_ = unique_temp_folder();
    db_ = open_backend(GetParam(), folder_);
    if (!db_ && GetParam() == "postgresql") {
        std::string why;
        ThrowAwayPostgres::shared(&why);
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(db_);
    ASSERT_TRUE(server::migrate(*db_));
    server::ServerKey key;
    key.bytes.fill(7);
    server::Settings settings;
    settings.public_base = "https://conta.escola.br";
    service_ = std::make_unique<server::Service>(server::Service{*db_, key, settings, [this] { return now_; }});
    add_account(EMAIL);
}

// The service, built over *db_, is released before the database. The error_code form of remove_all
// keeps cleanup from throwing.
void ServiceTest::TearDown() {
    service_.reset();
    db_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void ServiceTest::add_account(const std::string& email) {
    db_->transact([&](server::Transaction& t) {
        t.run("INSERT INTO usuarios (email, senha, ativo, criado) VALUES ($1, $2, 1, $3)",
              {email, fixture_password_hash(), now_});
    });
}

// Sends no cookies, so a device request never carries a browser session.
server::Response ServiceTest::post_json(const std::string& path, const std::string& body, const std::string& peer) {
    server::Request r;
    r.method = "POST";
    r.path = path;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.body = body;
    r.peer = peer;
    return server::handle(*service_, r);
}

server::Response ServiceTest::get(Browser& b, const std::string& path, const std::map<std::string, std::string>& query) {
    server::Request r;
    r.method = "GET";
    r.path = path;
    r.query = query;
    r.headers = {{"Cookie", b.cookie_header()}};
    r.peer = b.peer;
    server::Response out = server::handle(*service_, r);
    b.keep_cookies(out);
    return out;
}

namespace {
// Keeps only letters, digits and "-_.~" and percent-encodes every other byte in uppercase hex. A
// space becomes %20, not '+', and "a@b" becomes "a%40b". Each byte of a UTF-8 character is encoded
// separately.
std::string form_encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}
}  // namespace

// Fields go into the body in the map's order, sorted by name.
server::Response ServiceTest::post_form(Browser& b, const std::string& path,
                                        const std::map<std::string, std::string>& fields) {
    server::Request r;
    r.method = "POST";
    r.path = path;
    r.headers = {{"Cookie", b.cookie_header()}, {"Content-Type", "application/x-www-form-urlencoded"}};
    for (const auto& [name, value] : fields) {
        if (!r.body.empty()) r.body += "&";
        r.body += form_encode(name) + "=" + form_encode(value);
    }
    r.peer = b.peer;
    server::Response out = server::handle(*service_, r);
    b.keep_cookies(out);
    return out;
}

// Writes every table with rows ordered by their first column, so two dumps of the same data
// compare equal. Tests compare a dump before and after to show that a refused request wrote
// nothing.
std::string ServiceTest::dump() {
    std::string out;
    db_->transact([&](server::Transaction& t) {
        for (const char* table : {"usuarios", "dispositivos", "codigos", "sessoes", "ia", "limites", "migracoes"}) {
            out += std::string("# ") + table + "\n";
            for (const auto& row : t.run(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
                for (const auto& cell : row.cells) out += (cell ? *cell : "NULL") + "|";
                out += "\n";
            }
        }
    });
    return out;
}

// Returns the codigo of the answer, or empty when it is missing.
std::string ServiceTest::start_code(const std::string& machine) {
    const auto r = post_json("/api/app/login/iniciar",
                             R"({"produto":"lousaviva","maquina":")" + machine + R"(","versao":"1.4.0"})");
    EXPECT_EQ(r.status, 200) << r.body;
    return nlohmann::json::parse(r.body).value("codigo", "");
}

std::string ServiceTest::device_body(const std::string& token, const std::string& machine) {
    return R"({"produto":"lousaviva","maquina":")" + machine + R"(","token":")" + token + R"("})";
}

// Each step uses EXPECT rather than ASSERT, so a broken step still reaches the end and returns an
// empty token.
std::string ServiceTest::sign_in_device(const std::string& machine) {
    const std::string code = start_code(machine);
    Browser b;
    const auto form = get(b, "/conta/entrar", {{"codigo", code}});
    const auto confirm = post_form(b, "/conta/entrar",
                                   {{"csrf", csrf_of(form.body)}, {"codigo", code}, {"email", EMAIL}, {"senha", PASSWORD}});
    EXPECT_EQ(confirm.status, 200) << confirm.body;
    const auto done = post_form(b, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", code}, {"decisao", "autorizar"}});
    EXPECT_EQ(done.status, 200) << done.body;
    const auto poll = post_json("/api/app/login/concluir", R"({"codigo":")" + code + R"(","maquina":")" + machine + R"("})");
    const auto answer = nlohmann::json::parse(poll.body);
    EXPECT_EQ(answer.value("status", ""), "autorizado") << poll.body;
    return answer.value("token", "");
}

}  // namespace server_test
