// The chat-completions exchange: the exact bytes sent, the limit, and every text that can
// come back from a reply, including the verdict reader's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ai_protocol.h"

namespace {

using model::ReplyKind;
using model::ServiceReply;

// The address ends in "//" and both prompt texts carry surrounding blanks. The request test below
// uses this to show they are trimmed.
model::AiConfig sample_config() {
    model::AiConfig c;
    c.endereco = "https://ia.example.com/v1//";
    c.modelo = "modelo-x";
    c.chave = base::Secret("sk-teste-123");
    c.pensar = true;
    c.tempoLimiteSegundos = 20;
    c.instrucoes = "  Seja prudente.\n";
    c.formato = "\tResponda em JSON. ";
    return c;
}

// A bar without a time is written with an empty hour string in the question.
model::TapeCandle bar(bool timed, int64_t minute, double o, double h, double l, double c) {
    model::TapeCandle b;
    b.has_time = timed;
    b.minute = minute;
    b.open = o, b.high = h, b.low = l, b.close = c;
    return b;
}

TEST(AiQuestion, ExactBytesSortedCompactWholePricesWithPoint) {
    // 20,000 whole days in minutes. Adding 9*60+5 = 545 minutes gives a time shown as "09:05",
    // whatever the day.
    const int64_t day = 20'000 * 1440;
    const std::vector<model::TapeCandle> bars = {
        bar(false, 0, 125480, 125510.25, 125470, 125505),
        bar(true, day + 9 * 60 + 5, 125430, 125500, 125400.5, 125480),
    };
    const model::AiSignal signal{.side = "compra", .setup = "rompimento", .stop = 125395, .target = 125605};
    // Keys are sorted, the JSON is compact and whole prices get ".0". The entry price is the last
    // bar's close, 125480, and horario is the last bar's time. The second argument after the
    // symbol becomes "5 min".
    EXPECT_EQ(model::build_question(bars, "alta", signal, "WINFUT", 5),
              R"({"ativo":"WINFUT","candles":[["",125480.0,125510.25,125470.0,125505.0],)"
              R"(["09:05",125430.0,125500.0,125400.5,125480.0]],"horario":"09:05",)"
              R"j("legenda":"candles: [hora, abertura, maxima, minima, fechamento], do mais antigo ao candle do sinal (o ultimo)",)j"
              R"("sinal":{"alvo":125605.0,"entrada":125480.0,"lado":"compra","setup":"rompimento","stop":125395.0},)"
              R"("tempoGrafico":"5 min","tendencia":"alta"})");
}

TEST(AiQuestion, NoBarsEntersAtZero) {
    const model::AiSignal signal{.side = "venda", .setup = "violinada", .stop = 10.5, .target = 2};
    // With no bars, the candles array is empty, the entry is 0.0 and horario is empty.
    EXPECT_EQ(model::build_question({}, "lateral", signal, "WINFUT", 60),
              R"({"ativo":"WINFUT","candles":[],"horario":"",)"
              R"j("legenda":"candles: [hora, abertura, maxima, minima, fechamento], do mais antigo ao candle do sinal (o ultimo)",)j"
              R"("sinal":{"alvo":2.0,"entrada":0.0,"lado":"venda","setup":"violinada","stop":10.5},)"
              R"("tempoGrafico":"60 min","tendencia":"lateral"})");
}

TEST(AiRequest, BodyHeadersAddressAndLimit) {
    model::AiConfig config = sample_config();
    const auto call = model::ai_call(config, R"({"a":1})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->url, "https://ia.example.com/v1/chat/completions");
    // The system message is the trimmed instrucoes, a blank line, and the trimmed formato. The
    // question goes in as an escaped user string. max_tokens is 300, temperature is 0.2 and
    // pensar=true gives thinking "enabled". The 20 configured seconds become 20,000 ms.
    EXPECT_EQ(call->body,
              R"({"max_tokens":300,"messages":[{"content":"Seja prudente.\n\nResponda em JSON.","role":"system"},)"
              R"({"content":"{\"a\":1}","role":"user"}],"model":"modelo-x","response_format":{"type":"json_object"},)"
              R"("temperature":0.2,"thinking":{"type":"enabled"}})");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Authorization", "Bearer sk-teste-123"},
        {"Content-Type", "application/json; charset=utf-8"},
        {"User-Agent", "Lousaviva/1.4.0"},
    };
    EXPECT_EQ(call->headers, headers);
    EXPECT_EQ(call->timeout_ms, 20'000u);

    config.pensar = false;
    EXPECT_NE(model::ai_request_body(config, "q").find(R"("thinking":{"type":"disabled"})"), std::string::npos);
}

TEST(AiRequest, LimitBoundedToTwoAndSixtySeconds) {
    // The configured limit is clamped to between 2 and 60 seconds. For example, 0 gives 2 and 600
    // gives 60.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {59, 59}, {60, 60}, {600, 60}};
    for (auto [configured, seconds] : cases) {
        model::AiConfig config = sample_config();
        config.tempoLimiteSegundos = configured;
        const auto call = model::ai_call(config, "q");
        ASSERT_TRUE(call);
        EXPECT_EQ(call->timeout_ms, seconds * 1000) << configured;
    }
}

TEST(AiRequest, RefusedAddressOrKeyNeverMakesACall) {
    for (const char* address : {"http://127.0.0.1.example.net", "http://127.0.0.1@example.net", "http://localhost",
                                "ftp://ia.example.com", "ia.example.com", ""}) {
        model::AiConfig config = sample_config();
        config.endereco = address;
        const auto call = model::ai_call(config, "q");
        ASSERT_FALSE(call) << address;
        EXPECT_EQ(call.error(), "sem conexão com a IA");
    }
    model::AiConfig config = sample_config();
    config.endereco = "http://127.0.0.1:8080/";
    EXPECT_TRUE(model::ai_call(config, "q"));
    // A key containing CR LF would add a header line, and ai_call refuses it.
    config.chave = base::Secret("sk\r\nX-Outro: 1");
    EXPECT_FALSE(model::ai_call(config, "q"));
}

// Wraps content JSON in one chat choice. A string content has to be passed already quoted.
std::string chat_body(const std::string& content_json) {
    return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)" + content_json + "}}]}";
}

TEST(AiReply, EveryErrorText) {
    model::AiConfig config = sample_config();
    // The timeout text uses the configured 600, not the 60 the call is clamped to.
    config.tempoLimiteSegundos = 600;
    struct Case {
        ServiceReply reply;
        const char* text;
    };
    // 401 and 403 name the key, 402 the balance and 429 the rate limit. Any other status outside
    // 2xx, 302 and 199 included, is named by its number. An unreadable body reads as unreadable on
    // a 200, but on a 401 the status text wins. A 200 without a choices array or with non-string
    // content is an unreadable provider answer. Empty choices, null content, or content that is
    // not a verdict are out of format.
    const Case cases[] = {
        {{ReplyKind::TimedOut, 0, {}, "Operation timed out"}, "a IA não respondeu em 600 s"},
        {{ReplyKind::NoConnection, 0, {}, "Connection refused"}, "sem conexão com a IA"},
        {{ReplyKind::Answered, 401, "{}", {}}, "a IA recusou a chave"},
        {{ReplyKind::Answered, 403, "", {}}, "a IA recusou a chave"},
        {{ReplyKind::Answered, 402, "", {}}, "sem saldo na conta da IA"},
        {{ReplyKind::Answered, 429, "", {}}, "a IA limitou as chamadas"},
        {{ReplyKind::Answered, 500, "", {}}, "a IA respondeu 500"},
        {{ReplyKind::Answered, 302, "", {}}, "a IA respondeu 302"},
        {{ReplyKind::Answered, 199, "", {}}, "a IA respondeu 199"},
        {{ReplyKind::BodyUnreadable, 200, {}, "too large"}, "resposta ilegível da IA"},
        {{ReplyKind::BodyUnreadable, 401, {}, "too large"}, "a IA recusou a chave"},
        {{ReplyKind::Answered, 200, "<html>", {}}, "resposta ilegível do provedor"},
        {{ReplyKind::Answered, 200, "{}", {}}, "resposta ilegível do provedor"},
        {{ReplyKind::Answered, 200, R"({"choices":{}})", {}}, "resposta ilegível do provedor"},
        {{ReplyKind::Answered, 200, R"({"choices":[{"text":"x"}]})", {}}, "resposta ilegível do provedor"},
        {{ReplyKind::Answered, 200, chat_body("5"), {}}, "resposta ilegível do provedor"},
        {{ReplyKind::Answered, 200, R"({"choices":[]})", {}}, "a IA respondeu fora do formato"},
        {{ReplyKind::Answered, 200, chat_body("null"), {}}, "a IA respondeu fora do formato"},
        {{ReplyKind::Answered, 200, chat_body(R"("sim, aprovo")"), {}}, "a IA respondeu fora do formato"},
        // The account service's relay says why in its own words; a provider's own error
        // body (which may repeat the key) is never shown.
        {{ReplyKind::Answered, 429, R"({"erro":"Limite diário da IA atingido"})", {}}, "Limite diário da IA atingido"},
        {{ReplyKind::Answered, 401, R"({"erro":"  chave da IA\nnão reconhecida "})", {}},
         "chave da IA não reconhecida"},
        {{ReplyKind::Answered, 401, R"({"error":{"message":"Incorrect API key sk-123"}})", {}},
         "a IA recusou a chave"},
        {{ReplyKind::Answered, 502, R"({"erro":""})", {}}, "a IA respondeu 502"},
        {{ReplyKind::Answered, 503, R"({"erro":5})", {}}, "a IA respondeu 503"},
        {{ReplyKind::Answered, 200, R"({"erro":"x"})", {}}, "resposta ilegível do provedor"},
    };
    for (const Case& c : cases) {
        const auto verdict = model::read_ai_reply(config, c.reply);
        ASSERT_FALSE(verdict) << c.text;
        EXPECT_EQ(verdict.error(), c.text);
    }
    // A 201 is accepted. Blanks and a newline around the verdict JSON inside the content do not
    // stop it being read.
    const auto ok = model::read_ai_reply(
        config, {ReplyKind::Answered, 201, chat_body(R"(" {\"aprovar\":false,\"confianca\":12,\"motivo\":\"não\"}\n")"), {}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (model::AiVerdict{false, 12, "não"}));
}

TEST(AiVerdictReader, Table) {
    struct Case {
        const char* content;
        bool ok;
        model::AiVerdict verdict;
    };
    // confianca is rounded to the nearest whole number (87.6 gives 88, 49.5 gives 50) and clamped
    // to 0 to 100 (-5 gives 0, 150.2 gives 100). The motivo is squeezed, extra keys are ignored
    // and a three-item array is accepted. A code fence, a missing or wrongly typed field, or an
    // array of the wrong length are refused.
    const Case cases[] = {
        {R"({"aprovar":true,"confianca":87.6,"motivo":"  tendência   de\talta\n forte "})", true,
         {true, 88, "tendência de alta forte"}},
        {R"([false, 40, "sem volume"])", true, {false, 40, "sem volume"}},
        {R"({"motivo":"x","extra":[1,2],"confianca":49.5,"aprovar":true})", true, {true, 50, "x"}},
        {R"({"aprovar":true,"confianca":-5,"motivo":""})", true, {true, 0, ""}},
        {R"({"aprovar":true,"confianca":150.2,"motivo":"a"})", true, {true, 100, "a"}},
        {"```json\n{\"aprovar\":true,\"confianca\":80,\"motivo\":\"a\"}\n```", false, {}},
        {R"({"aprovar":true,"confianca":80})", false, {}},
        {R"({"aprovar":"sim","confianca":80,"motivo":"a"})", false, {}},
        {R"({"aprovar":true,"confianca":"80","motivo":"a"})", false, {}},
        {R"({"aprovar":true,"confianca":80,"motivo":null})", false, {}},
        {R"([true, 80])", false, {}},
        {R"([true, 80, "a", 1])", false, {}},
        {R"("aprovar")", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const auto v = model::read_verdict(c.content);
        ASSERT_EQ(v.has_value(), c.ok) << c.content;
        if (v) {
            EXPECT_EQ(*v, c.verdict) << c.content;
        } else {
            EXPECT_EQ(v.error(), "a IA respondeu fora do formato");
        }
    }
}

TEST(AiVerdictReader, ReasonCutAtSixtyCharactersNotBytes) {
    const std::string sixty(60, 'a');
    EXPECT_EQ(model::normalise_reason(sixty), sixty);
    // 75 characters are cut to the first 60, followed by an ellipsis.
    EXPECT_EQ(model::normalise_reason(std::string(75, 'b')), std::string(60, 'b') + "…");
    std::string accented;
    for (int i = 0; i < 60; ++i) accented += "ç";
    // Sixty "ç" are 120 bytes but only 60 characters, so they stay whole. One more accented
    // character is enough to cut at 60 characters.
    EXPECT_EQ(model::normalise_reason(accented), accented);
    EXPECT_EQ(model::normalise_reason(accented + "é"), accented + "…");
    // Blanks are squeezed before counting.
    EXPECT_EQ(model::normalise_reason("  " + std::string(30, 'x') + "    " + std::string(29, 'y') + " \n"),
              std::string(30, 'x') + " " + std::string(29, 'y'));
}

// The same helper as in the account tests: a reply that reached the server, with an empty fourth
// field.
ServiceReply answered(int32_t status, std::string body) { return {ReplyKind::Answered, status, std::move(body), {}}; }

TEST(AiConfiguration, RequestBody) {
    // Same keys and order as the sign-out body: produto, maquina, token.
    EXPECT_EQ(model::ai_config_request_body("abc123", base::Secret(std::string(43, 'T'))),
              R"({"produto":"lousaviva","maquina":"abc123","token":")" + std::string(43, 'T') + R"("})");
}

TEST(AiConfiguration, Answers) {
    // "ligada":false gives AiSwitchedOff, whose motivo is empty unless the answer supplies one.
    const auto off = model::read_ai_config_reply(answered(200, R"({"ligada":false})"));
    ASSERT_TRUE(off);
    ASSERT_TRUE(std::holds_alternative<model::AiSwitchedOff>(*off));
    EXPECT_FALSE(std::get<model::AiSwitchedOff>(*off).motivo);
    const auto off_why = model::read_ai_config_reply(answered(200, R"({"ligada":false,"motivo":"plano vencido"})"));
    ASSERT_TRUE(off_why);
    EXPECT_EQ(std::get<model::AiSwitchedOff>(*off_why).motivo, "plano vencido");

    // All seven settings are present, plus an unknown key "novo", which the reader ignores.
    const std::string full =
        R"({"ligada":true,"endereco":"https://ia.example.com/v1","modelo":"m","chave":"k","pensar":false,)"
        R"("tempoLimiteSegundos":30,"instrucoes":"i","formato":"f","novo":1})";
    const auto on = model::read_ai_config_reply(answered(200, full));
    ASSERT_TRUE(on);
    const auto& config = std::get<model::AiConfig>(*on);
    EXPECT_EQ(config.endereco, "https://ia.example.com/v1");
    EXPECT_EQ(config.modelo, "m");
    EXPECT_EQ(config.chave, base::Secret("k"));
    EXPECT_FALSE(config.pensar);
    EXPECT_EQ(config.tempoLimiteSegundos, 30u);
    EXPECT_EQ(config.instrucoes, "i");
    EXPECT_EQ(config.formato, "f");

    // Each of the seven fields missing or mistyped is an error.
    const char* broken[] = {
        R"({"ligada":true,"endereco":"e","modelo":"m","pensar":false,"tempoLimiteSegundos":30,"instrucoes":"i","formato":"f"})",
        R"({"ligada":true,"endereco":"e","modelo":"m","chave":"k","pensar":false,"tempoLimiteSegundos":-1,"instrucoes":"i","formato":"f"})",
        R"({"ligada":true,"endereco":"e","modelo":"m","chave":"k","pensar":false,"tempoLimiteSegundos":2.5,"instrucoes":"i","formato":"f"})",
        R"({"ligada":true,"endereco":"e","modelo":"m","chave":"k","pensar":"não","tempoLimiteSegundos":3,"instrucoes":"i","formato":"f"})",
        R"({"ligada":true,"endereco":1,"modelo":"m","chave":"k","pensar":false,"tempoLimiteSegundos":3,"instrucoes":"i","formato":"f"})",
        R"({"ligada":true,"endereco":"e","chave":"k","pensar":false,"tempoLimiteSegundos":3,"instrucoes":"i","formato":"f"})",
        R"({"ligada":true,"endereco":"e","modelo":"m","chave":"k","pensar":false,"tempoLimiteSegundos":3,"formato":"f"})",
        R"({"ligada":true,"endereco":"e","modelo":"m","chave":"k","pensar":false,"tempoLimiteSegundos":3,"instrucoes":"i"})",
        R"({"ligada":"sim"})",
        R"({})",
        R"([])",
        R"(nada)",
    };
    // These bodies cover a missing chave, a negative or fractional limit, a mistyped pensar or
    // endereco, a missing modelo, instrucoes or formato, a non-boolean ligada, an empty object, an
    // array, and non-JSON. All fail with the invalid-answer prefix.
    for (const char* body : broken) {
        const auto r = model::read_ai_config_reply(answered(200, body));
        ASSERT_FALSE(r) << body;
        EXPECT_TRUE(r.error().starts_with("resposta inválida do servidor (")) << r.error();
    }
    // A failing status with a string "erro" reports that text, as in the shared handling.
    const auto refused = model::read_ai_config_reply(answered(401, R"({"erro":"sessão expirada"})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "sessão expirada");
}

}  // namespace
