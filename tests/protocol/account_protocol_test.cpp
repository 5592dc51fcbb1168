// The account service's requests, the answer handling they share, the sign-in's rules
// (the page to open, the poll interval, the token's form) and the computer identifier.

#include <gtest/gtest.h>

#include <string>

#include "model/account_protocol.h"

namespace {

using model::ReplyKind;
using model::ServiceReply;

// Mixes upper- and lower-case letters, digits, '-' and '_', so every character kind a token may
// hold is accepted in the checks below. The refused variants are derived from it: one character
// shorter or longer, or ending in '+', '/' or '='.
const std::string TOKEN = "abcDEF012-_" + std::string(32, 'x');  // 43 characters

// Builds a reply that reached the service, with the given status and body and an empty fourth
// field. The transport-failure cases below fill that field instead, with the text that ends up in
// parentheses.
ServiceReply answered(int32_t status, std::string body) { return {ReplyKind::Answered, status, std::move(body), {}}; }

// The bodies are compared as exact strings, so reordering the keys or adding whitespace fails the
// test. produto comes before maquina, which comes before versao, and codigo comes before maquina.
TEST(AccountRequests, BodiesInTheServiceKeyOrder) {
    EXPECT_EQ(model::login_start_body("id1"), R"({"produto":"lousaviva","maquina":"id1","versao":"1.4.0"})");
    EXPECT_EQ(model::login_complete_body("C0D", "id1"), R"({"codigo":"C0D","maquina":"id1"})");
    EXPECT_EQ(model::sign_out_body("id1", base::Secret(TOKEN)),
              R"({"produto":"lousaviva","maquina":"id1","token":")" + TOKEN + R"("})");
    // Outside text is escaped, never spliced in.
    EXPECT_EQ(model::login_complete_body("a\"b", "id1"), R"({"codigo":"a\"b","maquina":"id1"})");
}

TEST(AccountRequests, BaseAddressAndOverride) {
    const model::AccountBase maker = model::account_base(std::nullopt);
    EXPECT_EQ(maker.base, "https://conta.lousaviva.com.br");
    const auto call = model::account_call(maker, "login/iniciar", "{}");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->url, "https://conta.lousaviva.com.br/api/app/login/iniciar");
    EXPECT_EQ(call->timeout_ms, 15'000u);
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json; charset=utf-8"}, {"User-Agent", "Lousaviva/1.4.0"}};
    EXPECT_EQ(call->headers, headers);

    const model::AccountBase local = model::account_base("http://127.0.0.1:8123//");
    EXPECT_EQ(local.base, "http://127.0.0.1:8123");
    EXPECT_EQ(model::account_call(local, "bot/ia", "{}")->url, "http://127.0.0.1:8123/api/app/bot/ia");

    // A refused override is not replaced by the maker's address.
    EXPECT_EQ(model::account_base("").base, maker.base);
    // Refused are plain http to a host that is not the loopback, an address whose real host after
    // '@' is not the loopback, a bare word, and "/". Each gives an empty base and a refusal naming
    // the environment variable. account_call on that base then fails with the no-connection text
    // instead of building a call.
    for (const char* refused : {"http://conta.example.net", "http://127.0.0.1@conta.example.net", "conta", "/"}) {
        const model::AccountBase base = model::account_base(refused);
        EXPECT_EQ(base.base, "") << refused;
        EXPECT_NE(base.refusal.find("LOUSAVIVA_CONTA_URL"), std::string::npos);
        const auto failed = model::account_call(base, "sair", "{}");
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with("sem conexão com o servidor (")) << failed.error();
    }
}

TEST(AccountAnswers, SharedHandlingTexts) {
    struct Case {
        ServiceReply reply;
        const char* text;
    };
    // The order of precedence shown is this. Transport failures and unreadable bodies get their
    // own texts. A string "erro" field wins over the status. A 429 without one gets the wait text
    // and a 503 the outage text. Any other failing status, including one whose "erro" is not a
    // string, is named by its number. A 200 is checked for malformed JSON and then for a
    // non-object.
    const Case cases[] = {
        {{ReplyKind::TimedOut, 0, {}, "Operation timed out"}, "sem conexão com o servidor (Operation timed out)"},
        {{ReplyKind::NoConnection, 0, {}, "Connection refused"}, "sem conexão com o servidor (Connection refused)"},
        {{ReplyKind::BodyUnreadable, 200, {}, "cortada"}, "resposta ilegível (cortada)"},
        {answered(400, R"({"erro":"código desconhecido"})"), "código desconhecido"},
        {answered(429, R"({"erro":"devagar"})"), "devagar"},
        {answered(429, "Too Many Requests"), "muitas tentativas — aguarde alguns minutos"},
        {answered(503, ""), "o servidor de contas está fora do ar no momento"},
        {answered(500, R"({"erro":5})"), "servidor respondeu 500"},
        {answered(404, "<html>"), "servidor respondeu 404"},
        {answered(200, "<html>"), "resposta inválida do servidor (JSON malformado)"},
        {answered(200, "[1]"), "resposta inválida do servidor (não é um objeto JSON)"},
    };
    // Each case goes through read_login_start because the start reader uses the shared handling
    // before its own checks.
    for (const Case& c : cases) {
        const auto start = model::read_login_start(model::account_base(std::nullopt), c.reply);
        ASSERT_FALSE(start) << c.text;
        EXPECT_EQ(start.error(), c.text);
    }
    // An empty 204 counts as a successful sign-out. A 500 still gets the shared status text.
    EXPECT_TRUE(model::read_sign_out_reply(answered(204, "")));
    EXPECT_EQ(model::read_sign_out_reply(answered(500, "")).error(), "servidor respondeu 500");
}

TEST(SignIn, StartAnswerAndThePageRule) {
    const model::AccountBase base = model::account_base("https://conta.example.com/");
    const auto page = [&](const std::string& url) {
        return model::read_login_start(
            base, answered(200, R"({"codigo":"K1","url":")" + url + R"(","intervaloSegundos":3,"expiraEmSegundos":600})"));
    };
    const auto ok = page("https://conta.example.com/conta/entrar?codigo=K1");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->codigo, "K1");
    EXPECT_EQ(ok->url, "https://conta.example.com/conta/entrar?codigo=K1");
    EXPECT_EQ(ok->intervaloSegundos, 3);
    EXPECT_EQ(ok->expiraEmSegundos, 600);

    for (const char* elsewhere : {"https://evil.example/conta/entrar", "https://conta.example.com.evil.net/conta/x",
                                  "https://conta.example.com/contas/x", "https://conta.example.com/", "file:///c:/x",
                                  "https://conta.example.com/conta/x y"}) {
        const auto r = page(elsewhere);
        ASSERT_FALSE(r) << elsewhere;
        EXPECT_EQ(r.error(), "o servidor mandou um endereço de login inesperado");
    }
    // The answer lacks expiraEmSegundos, so it fails as an invalid answer before the page rule is
    // applied.
    const auto missing = model::read_login_start(base, answered(200, R"({"codigo":"K1","url":"x","intervaloSegundos":3})"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("resposta inválida do servidor ("));
    // An interval of 2.5 is refused because both second counts must be whole numbers.
    const auto fractional = model::read_login_start(
        base, answered(200, R"({"codigo":"K1","url":"x","intervaloSegundos":2.5,"expiraEmSegundos":9})"));
    EXPECT_FALSE(fractional);
}

TEST(SignIn, PollIntervalBounded) {
    // The service's interval is clamped to between 2 and 30 seconds. For example, -5 and 0 both
    // give 2, and 60 gives 30.
    const std::pair<int64_t, uint32_t> cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 3}, {30, 30}, {60, 30}};
    for (auto [interval, seconds] : cases) EXPECT_EQ(model::login_poll_seconds(interval), seconds) << interval;
}

TEST(SignIn, CompletionAnswers) {
    struct Case {
        const char* body;
        model::LoginState state;
    };
    const std::string good = R"({"status":"autorizado","token":")" + TOKEN + R"("})";
    const std::string short_token = R"({"status":"autorizado","token":")" + TOKEN.substr(1) + R"("})";
    // This token has the full 43 characters, but it ends in '+', which the token form does not
    // allow.
    const std::string plus_token = R"({"status":"autorizado","token":")" + TOKEN.substr(1) + R"(+"})";
    const Case cases[] = {
        {R"({"status":"pendente"})", model::LoginState::Pending},
        {good.c_str(), model::LoginState::Authorized},
        {R"({"status":"autorizado"})", model::LoginState::Refused},
        {R"({"status":"autorizado","token":null})", model::LoginState::Refused},
        {short_token.c_str(), model::LoginState::Refused},
        {plus_token.c_str(), model::LoginState::Refused},
        {R"({"status":"recusado"})", model::LoginState::Refused},
        {R"({"status":"expirado","token":"x"})", model::LoginState::Refused},
    };
    for (const Case& c : cases) {
        const auto r = model::read_login_result(answered(200, c.body));
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->state, c.state) << c.body;
        // Every state except Authorized carries an empty token. The expired case shows that a
        // token sent with a refusing status is dropped.
        EXPECT_EQ(r->token.empty(), c.state != model::LoginState::Authorized) << c.body;
    }
    EXPECT_EQ(model::read_login_result(answered(200, good))->token, base::Secret(TOKEN));
    // A missing status, or a token of the wrong type, makes the whole answer an error rather than
    // a Refused state.
    EXPECT_FALSE(model::read_login_result(answered(200, R"({"token":"x"})")));
    EXPECT_FALSE(model::read_login_result(answered(200, R"({"status":"autorizado","token":5})")));
}

TEST(DeviceToken, FileContents) {
    struct Case {
        std::string contents;
        bool signed_in;
    };
    // Blanks and line endings around the token are trimmed. The rest must be exactly the
    // 43-character form. A blank inside it, a character outside the allowed set, or an empty file
    // all mean the device is not signed in.
    const Case cases[] = {
        {TOKEN, true},
        {TOKEN + "\n", true},
        {"  " + TOKEN + " \r\n", true},
        {TOKEN.substr(1), false},
        {TOKEN + "x", false},
        {TOKEN.substr(1) + "+", false},
        {TOKEN.substr(1) + "/", false},
        {TOKEN.substr(1) + "=", false},
        {TOKEN.substr(0, 20) + " " + TOKEN.substr(21), false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto token = model::device_token_from_file(c.contents);
        EXPECT_EQ(token.has_value(), c.signed_in) << c.contents;
        if (token) {
            EXPECT_EQ(*token, base::Secret(TOKEN));
        }
    }
}

// The identifier is 32 lowercase hex digits and the same input always gives the same result.
// Changing the input changes the result, and the identity's first group does not appear in it.
TEST(ComputerId, StableHexThatHidesTheIdentity) {
    const std::string identity = "4c4c4544-0042-3510-8052-b4c04f564433";
    const std::string id = model::computer_id_from_identity(identity);
    EXPECT_EQ(id, model::computer_id_from_identity(identity));
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(id, model::computer_id_from_identity(identity + "x"));
    EXPECT_EQ(id.find("4c4c4544"), std::string::npos);
}

// Both ends derive the same short code from the sign-in code; the values were worked out
// apart from this code (Python's hashlib, first 40 bits in groups of 5).
TEST(CheckCode, SameShortCodeFromTheSignInCodeOnBothEnds) {
    // The expected values were computed outside this code. The first 40 bits split into eight
    // 5-bit groups, which gives the eight letters around the dash.
    EXPECT_EQ(model::login_check_code("abc"), "ZK6B-PR6R");
    EXPECT_EQ(model::login_check_code(""), "6Q2N-JSW2");
    for (const char* code : {"a", "b", "Xy_9-kLmN0pQrStUvWxYz0123456789abcd"}) {
        const std::string shown = model::login_check_code(code);
        ASSERT_EQ(shown.size(), 9u) << code;
        EXPECT_EQ(shown[4], '-') << shown;
        for (size_t i : {0, 1, 2, 3, 5, 6, 7, 8})
            EXPECT_NE(model::CHECK_CODE_ALPHABET.find(shown[i]), std::string_view::npos) << shown;
    }
    EXPECT_NE(model::login_check_code("a"), model::login_check_code("b"));
    // The alphabet leaves out I, O, 0 and 1.
    EXPECT_EQ(model::CHECK_CODE_ALPHABET.find_first_of("IO01"), std::string_view::npos);
}

// The service's side: what the program sends, the service reads; what the service
// answers, the program reads.
TEST(ServiceSide, ReadsTheProgramsRequestsAndAnswersWhatItReads) {
    // Each request the program builds is read back by the service-side readers, which shows both
    // ends agree on keys and formats.
    const std::string token(43, 'T');
    const auto start = model::read_login_start_request(model::login_start_body("abc123"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->maquina, "abc123");
    EXPECT_EQ(start->versao, "1.4.0");
    const auto complete = model::read_login_complete_request(model::login_complete_body("K1-_x", "abc123"));
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->codigo, "K1-_x");
    const auto device = model::read_device_request(model::sign_out_body("abc123", base::Secret(token)));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->token, base::Secret(token));

    // The base is built directly with an empty refusal. The answer's url satisfies the page rule
    // for that base, so the round trip passes.
    const model::AccountBase base{"https://conta.escola.br", {}};
    model::LoginStart answer{"K1", "https://conta.escola.br/conta/entrar?codigo=K1", 3, 600};
    const auto read = model::read_login_start(base, answered(200, model::login_start_answer(answer)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->url, answer.url);
    EXPECT_EQ(read->expiraEmSegundos, 600);
    const base::Secret secret(token);
    EXPECT_EQ(model::read_login_result(answered(200, model::login_result_answer(model::LOGIN_AUTHORIZED, &secret)))->token,
              secret);
    EXPECT_EQ(model::read_login_result(answered(200, model::login_result_answer(model::LOGIN_PENDING)))->state,
              model::LoginState::Pending);
    // Refused and expired answers read as Refused even when login_result_answer is given a token.
    for (const auto status : {model::LOGIN_REFUSED, model::LOGIN_EXPIRED})
        EXPECT_EQ(model::read_login_result(answered(200, model::login_result_answer(status, &secret)))->state,
                  model::LoginState::Refused);
    // The quotes and angle brackets survive error_answer and the shared reader unchanged, so the
    // text is escaped, not cut.
    EXPECT_EQ(model::read_sign_out_reply(answered(400, model::error_answer("código \"x\" <b>"))).error(),
              "código \"x\" <b>");
}

TEST(ServiceSide, RequestFaultsAreNamed) {
    // Each text names the first fault found and the field it concerns: malformed JSON, a
    // non-object, a missing field, a wrong type, or a value out of format. An empty maquina and
    // one with a space are both out of format.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "pedido inválido: JSON malformado"},
        {"null", "pedido inválido: não é um objeto JSON"},
        {R"({"maquina":"a","versao":"1"})", "pedido inválido: falta \"produto\""},
        {R"({"produto":1,"maquina":"a","versao":"1"})", "pedido inválido: \"produto\" com tipo errado"},
        {R"({"produto":"lousaviva","maquina":"","versao":"1"})", "pedido inválido: \"maquina\" fora do formato"},
        {R"({"produto":"lousaviva","maquina":"a b","versao":"1"})", "pedido inválido: \"maquina\" fora do formato"},
        {R"({"produto":"lousaviva","maquina":"a","versao":true})", "pedido inválido: \"versao\" com tipo errado"},
    };
    for (const auto& [body, text] : cases) EXPECT_EQ(model::read_login_start_request(body).error(), text) << body;
}

}  // namespace
