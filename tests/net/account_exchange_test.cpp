// The account service's requests through the real client against the stand-in service:
// a whole sign-in, the AI configuration it unlocks, the sign-out, and the ways they fail.

#include <gtest/gtest.h>

#include "app/account/account_exchange.h"
#include "app/ai/ai_exchange.h"
#include "net/test_server.h"
#include "platform/http_curl/curl_http_client.h"

namespace {

using platform::CurlHttpClient;
using testing_support::recorded_header;
using testing_support::ServiceKind;
using testing_support::TestServer;
using testing_support::Wire;

// "T0ken_de-teste" is 14 characters plus 29 of 'k', so 43 in all; the malformed-token test drops
// the first character to leave 42, and the client then refuses an authorisation the service
// granted.
const std::string TOKEN = "T0ken_de-teste" + std::string(29, 'k');  // 43 characters
// Sent unchanged as "maquina" in every request body, so the expected bodies below can be built by
// concatenation.
const std::string COMPUTER = "0123456789abcdef0123456789abcdef";

const nlohmann::json AI_ON = {{"ligada", true},        {"endereco", "https://ia.example.com/v1"},
                              {"modelo", "m1"},        {"chave", "sk-da-conta"},
                              {"pensar", true},        {"tempoLimiteSegundos", 25},
                              {"instrucoes", "Avalie."}, {"formato", "JSON."}};

struct AccountExchange : ::testing::Test {
    TestServer server{ServiceKind::Account, Wire::Https};
    CurlHttpClient client{CurlHttpClient::TestTrustAnchor{TestServer::ca_file()}};
    // Written with a trailing "/", as someone self-hosting might.
    model::AccountBase base = model::account_base(server.base() + "/");
};

// The recorded paths are compared with a single leading "/", so the trailing slash in the base
// must not produce a doubled one.
TEST_F(AccountExchange, SignInPollsConfigurationAndSignOut) {
    // With authorize_after 2 the first two polls of login/concluir answer pending and the third
    // authorises; the advertised interval is 1 s.
    server.behave({{"token", TOKEN}, {"authorize_after", 2}, {"interval", 1}, {"ai", AI_ON}});

    const auto start = app::start_login(client, base, COMPUTER);
    ASSERT_TRUE(start) << start.error();
    EXPECT_TRUE(start->url.starts_with(server.base() + "/conta/")) << start->url;
    // The 1 s interval the service advertised comes back as 2 from login_poll_seconds.
    EXPECT_EQ(model::login_poll_seconds(start->intervaloSegundos), 2u);

    // Two pending polls, one for each count in authorize_after.
    for (int poll = 0; poll < 2; ++poll) {
        const auto pending = app::complete_login(client, base, start->codigo, COMPUTER);
        ASSERT_TRUE(pending) << pending.error();
        EXPECT_EQ(pending->state, model::LoginState::Pending);
    }
    const auto done = app::complete_login(client, base, start->codigo, COMPUTER);
    ASSERT_TRUE(done) << done.error();
    ASSERT_EQ(done->state, model::LoginState::Authorized);
    EXPECT_EQ(done->token, base::Secret(TOKEN));

    // The result is a variant; std::get fails unless the service answered with a switched-on
    // configuration, which AI_ON is.
    const auto config = app::fetch_ai_config(client, base, COMPUTER, done->token);
    ASSERT_TRUE(config) << config.error();
    const auto& ai = std::get<model::AiConfig>(*config);
    EXPECT_EQ(ai.endereco, "https://ia.example.com/v1");
    EXPECT_EQ(ai.chave, base::Secret("sk-da-conta"));
    EXPECT_EQ(ai.tempoLimiteSegundos, 25u);

    EXPECT_TRUE(app::sign_out(client, base, COMPUTER, done->token));
    const auto after = app::fetch_ai_config(client, base, COMPUTER, done->token);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "sessão inválida — entre de novo");

    // 7 requests: one login/iniciar, three login/concluir, the configuration fetch, the sign-out
    // and the refused fetch.
    const auto got = server.received();
    ASSERT_EQ(got.size(), 7u);
    // The bodies are compared as exact strings, so key order and spacing are part of what the
    // client must send; the token travels in the body, never in a header.
    const std::pair<const char*, std::string> expected[] = {
        {"/api/app/login/iniciar", R"({"produto":"lousaviva","maquina":")" + COMPUTER + R"(","versao":"1.4.0"})"},
        {"/api/app/login/concluir", R"({"codigo":")" + start->codigo + R"(","maquina":")" + COMPUTER + R"("})"},
        {"/api/app/login/concluir", R"({"codigo":")" + start->codigo + R"(","maquina":")" + COMPUTER + R"("})"},
        {"/api/app/login/concluir", R"({"codigo":")" + start->codigo + R"(","maquina":")" + COMPUTER + R"("})"},
        {"/api/app/bot/ia", R"({"produto":"lousaviva","maquina":")" + COMPUTER + R"(","token":")" + TOKEN + R"("})"},
        {"/api/app/sair", R"({"produto":"lousaviva","maquina":")" + COMPUTER + R"(","token":")" + TOKEN + R"("})"},
        {"/api/app/bot/ia", R"({"produto":"lousaviva","maquina":")" + COMPUTER + R"(","token":")" + TOKEN + R"("})"},
    };
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]["path"], expected[i].first) << i;
        EXPECT_EQ(got[i]["body"], expected[i].second) << i;
        EXPECT_EQ(recorded_header(got[i], "User-Agent"), "Lousaviva/1.4.0");
        EXPECT_EQ(recorded_header(got[i], "Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(recorded_header(got[i], "Authorization"), "");
    }
}

// authorize_after 0 authorises on the first poll; with no "ai" in the behaviour the service
// reports the configuration as switched off, which is a success holding AiSwitchedOff.
TEST_F(AccountExchange, ConfigurationSwitchedOffOrIncomplete) {
    server.behave({{"token", TOKEN}, {"authorize_after", 0}});
    const auto start = app::start_login(client, base, COMPUTER);
    ASSERT_TRUE(start);
    const auto done = app::complete_login(client, base, start->codigo, COMPUTER);
    ASSERT_TRUE(done && done->state == model::LoginState::Authorized);

    const auto off = app::fetch_ai_config(client, base, COMPUTER, done->token);
    ASSERT_TRUE(off) << off.error();
    EXPECT_TRUE(std::holds_alternative<model::AiSwitchedOff>(*off));

    nlohmann::json no_key = AI_ON;
    no_key.erase("chave");
    // behave replaces the whole behaviour, so "token" is given again to keep the session valid.
    server.behave({{"token", TOKEN}, {"ai", no_key}});
    const auto incomplete = app::fetch_ai_config(client, base, COMPUTER, done->token);
    ASSERT_FALSE(incomplete);
    EXPECT_TRUE(incomplete.error().starts_with("resposta inválida do servidor (")) << incomplete.error();
}

// The service authorises with a 42-character token; complete_login still succeeds but reports
// Refused and keeps no token.
TEST_F(AccountExchange, AuthorisationWithAMalformedTokenIsRefused) {
    server.behave({{"token", TOKEN.substr(1)}, {"authorize_after", 0}});
    const auto start = app::start_login(client, base, COMPUTER);
    ASSERT_TRUE(start);
    const auto done = app::complete_login(client, base, start->codigo, COMPUTER);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->state, model::LoginState::Refused);
    EXPECT_TRUE(done->token.empty());
}

// A sign-in page on a host other than the configured base is rejected before anything is opened.
TEST_F(AccountExchange, SignInPageElsewhereIsNotAccepted) {
    server.behave({{"url", "https://conta.example.net/conta/entrar?codigo=1"}});
    const auto start = app::start_login(client, base, COMPUTER);
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error(), "o servidor mandou um endereço de login inesperado");
}

// Only login/iniciar is overridden, so each case fails at the first request and start_login
// returns the shared text.
TEST_F(AccountExchange, ServiceFailuresGiveTheSharedTexts) {
    struct Case {
        nlohmann::json override_;
        const char* text;
    };
    // 503 with a plain body gives the generic outage text, 429 the rate text, a JSON "erro" on 403
    // is shown as is, an HTML body falls back to the status number, and a cut-off JSON body on 200
    // counts as malformed.
    const std::vector<Case> cases = {
        {{{"status", 503}, {"body", "Service Unavailable"}}, "o servidor de contas está fora do ar no momento"},
        {{{"status", 429}}, "muitas tentativas — aguarde alguns minutos"},
        {{{"status", 403}, {"body", R"({"erro":"conta bloqueada"})"}}, "conta bloqueada"},
        {{{"status", 502}, {"body", "<html>"}}, "servidor respondeu 502"},
        {{{"status", 200}, {"body", "{\"codigo\":"}}, "resposta inválida do servidor (JSON malformado)"},
    };
    for (const Case& c : cases) {
        server.behave({{"paths", {{"login/iniciar", c.override_}}}});
        const auto start = app::start_login(client, base, COMPUTER);
        ASSERT_FALSE(start) << c.text;
        EXPECT_EQ(start.error(), c.text);
    }
    // A default client uses the system store, which does not trust the test CA, so the TLS
    // handshake fails and the error is a connection one.
    CurlHttpClient system_store;
    const auto untrusted = app::start_login(system_store, base, COMPUTER);
    ASSERT_FALSE(untrusted);
    EXPECT_TRUE(untrusted.error().starts_with("sem conexão com o servidor (")) << untrusted.error();
}

// The plain-HTTP base from server.base() is accepted and makes the one request counted at the end;
// the localhost name and the user-info form get a refusal in account_base and fail with no
// connection, so the count stays at 1.
TEST(AccountExchangeLocal, RefusedOverrideNeverConnects) {
    TestServer server(ServiceKind::Account, Wire::Http);
    CurlHttpClient client;
    const std::string port = std::to_string(server.port());
    EXPECT_TRUE(app::start_login(client, model::account_base(server.base()), COMPUTER));
    for (const std::string& address : {"http://localhost:" + port, "http://127.0.0.1@localhost:" + port}) {
        const model::AccountBase base = model::account_base(address);
        EXPECT_FALSE(base.refusal.empty());
        const auto start = app::start_login(client, base, COMPUTER);
        ASSERT_FALSE(start);
        EXPECT_TRUE(start.error().starts_with("sem conexão com o servidor (")) << start.error();
    }
    EXPECT_EQ(server.received().size(), 1u);
}

}  // namespace
