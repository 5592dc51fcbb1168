// One AI question through the real client against the stand-in chat-completions service:
// what arrives on the wire, and every way the exchange can end.

#include <gtest/gtest.h>

#include <vector>

#include "app/ai/ai_exchange.h"
#include "net/test_server.h"
#include "platform/http_curl/curl_http_client.h"

namespace {

using platform::CurlHttpClient;
using testing_support::recorded_header;
using testing_support::ServiceKind;
using testing_support::TestServer;
using testing_support::Wire;

// endereco ends in "/v1/"; the request path recorded below is "/v1/chat/completions", so joining
// must not double the slash.
model::AiConfig config_for(const std::string& base) {
    model::AiConfig c;
    c.endereco = base + "/v1/";
    c.modelo = "modelo-teste";
    c.chave = base::Secret("sk-chave-secreta-1");
    c.pensar = false;
    c.tempoLimiteSegundos = 10;
    c.instrucoes = "Avalie.";
    c.formato = "Em JSON.";
    return c;
}

// One bar with a time: minute is 20000 days of 1440 minutes plus 10 × 60 + 30 = 630, which the
// question shows as "10:30" both for the candle and for "horario".
std::string one_bar_question() {
    model::TapeCandle bar;
    bar.has_time = true;
    bar.minute = 20'000 * 1440 + 10 * 60 + 30;
    bar.open = 100, bar.high = 110.5, bar.low = 95, bar.close = 105;
    // The body below shows the close, 105, as "entrada", and the 15 becomes "tempoGrafico" "15
    // min".
    return model::build_question(std::span(&bar, 1), "baixa", {.side = "venda", .setup = "violinada", .stop = 112, .target = 5},
                                 "WINFUT", 15);
}

struct AiExchange : ::testing::Test {
    TestServer server{ServiceKind::Chat, Wire::Https};
    CurlHttpClient client{CurlHttpClient::TestTrustAnchor{TestServer::ca_file()}};
    model::AiConfig config = config_for(server.base());

    // Every call sends the same question with the fixture's current config, so a test changes
    // config before asking.
    std::expected<model::AiVerdict, std::string> ask() { return app::ask_ai(client, config, one_bar_question()); }
};

TEST_F(AiExchange, ExactBytesAndHeadersOnTheWire) {
    const auto verdict = ask();
    ASSERT_TRUE(verdict) << verdict.error();
    EXPECT_EQ(*verdict, (model::AiVerdict{true, 87, "tendência a favor do sinal"}));

    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["path"], "/v1/chat/completions");
    // Keys appear in sorted order; the system message is instrucoes and formato joined by a blank
    // line, the question goes as a JSON string in the user message, and "pensar" false becomes
    // thinking disabled.
    EXPECT_EQ(got[0]["body"],
              R"j({"max_tokens":300,"messages":[{"content":"Avalie.\n\nEm JSON.","role":"system"},)j"
              R"j({"content":"{\"ativo\":\"WINFUT\",\"candles\":[[\"10:30\",100.0,110.5,95.0,105.0]],\"horario\":\"10:30\",)j"
              R"j(\"legenda\":\"candles: [hora, abertura, maxima, minima, fechamento], do mais antigo ao candle do sinal (o ultimo)\",)j"
              R"j(\"sinal\":{\"alvo\":5.0,\"entrada\":105.0,\"lado\":\"venda\",\"setup\":\"violinada\",\"stop\":112.0},)j"
              R"j(\"tempoGrafico\":\"15 min\",\"tendencia\":\"baixa\"}","role":"user"}],"model":"modelo-teste",)j"
              R"j("response_format":{"type":"json_object"},"temperature":0.2,"thinking":{"type":"disabled"}})j");
    // The account key travels only as a Bearer token in this header.
    EXPECT_EQ(recorded_header(got[0], "Authorization"), "Bearer sk-chave-secreta-1");
    EXPECT_EQ(recorded_header(got[0], "User-Agent"), "Lousaviva/1.4.0");
    EXPECT_EQ(recorded_header(got[0], "Content-Type"), "application/json; charset=utf-8");
}

TEST_F(AiExchange, SlowServerGivesTheConfiguredSecondsInTheText) {
    config.tempoLimiteSegundos = 1;  // waited as 2 s, reported as configured
    server.behave({{"delay_ms", 3500}});
    const auto verdict = ask();
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error(), "a IA não respondeu em 1 s");
}

// A wrong key, 402, 429 and other statuses each map to their own text; a body with no completion
// is illegible from the provider, a fenced JSON reply is out of format, and 1,300,000 padding
// bytes give an illegible answer whether or not Content-Length is sent.
TEST_F(AiExchange, StatusesAndBodiesThatAreNoVerdict) {
    struct Case {
        nlohmann::json behaviour;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{{"key", "outra-chave"}}, "a IA recusou a chave"},
        {{{"status", 402}, {"body", R"({"error":{"message":"no credit"}})"}}, "sem saldo na conta da IA"},
        {{{"status", 429}}, "a IA limitou as chamadas"},
        {{{"status", 500}, {"body", "erro interno"}}, "a IA respondeu 500"},
        {{{"body", R"({"ok":true,"resultado":"aprovado"})"}}, "resposta ilegível do provedor"},
        {{{"body", "<html>gateway</html>"}}, "resposta ilegível do provedor"},
        {{{"content", "```json\n{\"aprovar\":true,\"confianca\":90,\"motivo\":\"ok\"}\n```"}},
         "a IA respondeu fora do formato"},
        {{{"pad_bytes", 1'300'000}}, "resposta ilegível da IA"},
        {{{"pad_bytes", 1'300'000}, {"no_length", true}}, "resposta ilegível da IA"},
    };
    for (const Case& c : cases) {
        server.behave(c.behaviour);
        const auto verdict = ask();
        ASSERT_FALSE(verdict) << c.text;
        EXPECT_EQ(verdict.error(), c.text);
    }
    // A reply given as an array is still read: 33.4 becomes 33 and the reason is trimmed with its
    // inner runs of spaces collapsed to one.
    server.behave({{"content", R"([false, 33.4, "  contra   a tendência "])"}});
    EXPECT_EQ(ask(), (model::AiVerdict{false, 33, "contra a tendência"}));
}

// The system store does not trust the test CA, so the failure is reported as no connection.
TEST_F(AiExchange, UntrustedCertificateIsNoConnection) {
    CurlHttpClient system_store;
    const auto verdict = app::ask_ai(system_store, config, "{}");
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error(), "sem conexão com a IA");
}

// Plain HTTP to the server's own base is answered; every other form in the list fails, and the
// request count staying at 1 shows none of them connected.
TEST(AiExchangeLocal, PlainHttpOnlyToThisComputerByItsAddress) {
    TestServer server(ServiceKind::Chat, Wire::Http);
    CurlHttpClient client;
    const std::string port = std::to_string(server.port());
    model::AiConfig config = config_for(server.base());
    EXPECT_TRUE(app::ask_ai(client, config, "{}"));
    ASSERT_EQ(server.received().size(), 1u);

    // Each of these would reach the same server if it were tried.
    for (const std::string& address : {"http://127.0.0.1.example.net:" + port, "http://127.0.0.1@localhost:" + port,
                                      "http://127.0.0.1:" + port + "@localhost:" + port, "http://localhost:" + port,
                                      "ftp://127.0.0.1:" + port, "http://[::1]:" + port, "127.0.0.1:" + port}) {
        config.endereco = address;
        const auto verdict = app::ask_ai(client, config, "{}");
        ASSERT_FALSE(verdict) << address;
        EXPECT_EQ(verdict.error(), "sem conexão com a IA");
    }
    EXPECT_EQ(server.received().size(), 1u);
}

}  // namespace
