// The service's handlers over both backends: the program's sign-in from start to sign-out,
// the codes' life, the AI settings, the abuse limits, and bad input of every kind, each
// refused with its own text and leaving the database as it was.

#include <nlohmann/json.hpp>

#include "model/account_protocol.h"
#include "model/ai_protocol.h"
#include "service_fixture.h"

namespace server_test {
namespace {

using nlohmann::json;

// Wraps a raw service answer as an answered reply carrying its status and body, so the program's
// own model readers parse exactly what the handlers wrote; a change in field names or status codes
// then fails here as it would in the program.
model::ServiceReply as_reply(const server::Response& r) {
    return model::ServiceReply{model::ReplyKind::Answered, r.status, r.body, {}};
}

// Every field gets a distinct value, so the fetched settings can be checked one by one. The
// provider key string is later searched for in the table dump and compared against the key handed
// to the program.
model::AiConfig sample_ai() {
    model::AiConfig c;
    c.endereco = "https://ia.escola.br/v1";
    c.modelo = "modelo-x";
    c.chave = base::Secret("sk-chave-secreta-123");
    c.pensar = true;
    c.tempoLimiteSegundos = 12;
    c.instrucoes = "Avalie o sinal.";
    c.formato = "Responda em JSON.";
    return c;
}

// The whole sign-in as the program sees it, read with the program's own readers.
TEST_P(ServiceTest, SignInFetchesTheAiAndSignsOut) {
    // The body comes from the program's own builder, so this also checks that the handler accepts
    // what the program really sends.
    const auto started = post_json("/api/app/login/iniciar", model::login_start_body(MACHINE));
    // The expected sign-in address below starts with this same public address, followed by the
    // page path and the code.
    const model::AccountBase base{"https://conta.escola.br", {}};
    const auto start = model::read_login_start(base, as_reply(started));
    ASSERT_TRUE(start) << start.error();
    EXPECT_EQ(start->url, "https://conta.escola.br/conta/entrar?codigo=" + start->codigo);
    // The program is told to poll every 3 seconds, and that the code lives 600 seconds, which is
    // ten minutes.
    EXPECT_EQ(start->intervaloSegundos, 3);
    EXPECT_EQ(start->expiraEmSegundos, 600);
    EXPECT_GE(start->codigo.size(), 22u);  // at least 128 bits

    // Each call sends a new "concluir" request and parses it afresh, so successive calls trace the
    // code through pending, authorised and spent.
    const auto poll = [&] {
        return model::read_login_result(as_reply(post_json("/api/app/login/concluir",
                                                           model::login_complete_body(start->codigo, MACHINE))));
    };
    // This check and the one below are two separate polls. Both must succeed while the code is
    // only pending.
    ASSERT_TRUE(poll());
    EXPECT_EQ(poll()->state, model::LoginState::Pending);

    Browser b;
    // Opening the page with the code keeps the service's cookies in `b`. The CSRF value read from
    // this page is then posted back from the same browser.
    const auto form = get(b, "/conta/entrar", {{"codigo", start->codigo}});
    EXPECT_NE(form.body.find("name=\"senha\""), std::string::npos);
    // The e-mail is typed in mixed case with a trailing space, yet the account for EMAIL is found.
    // The service therefore matches e-mails after trimming and lower-casing.
    const auto confirm = post_form(b, "/conta/entrar",
                                   {{"csrf", csrf_of(form.body)}, {"codigo", start->codigo}, {"email", "Prof@Escola.BR "},
                                    {"senha", PASSWORD}});
    ASSERT_EQ(confirm.status, 200) << confirm.body;
    EXPECT_NE(confirm.body.find("Autorizar este computador"), std::string::npos);
    EXPECT_NE(confirm.body.find("Recusar"), std::string::npos);
    // Only the first 8 characters of MACHINE are shown: "abcdef0123…" becomes "abcdef01".
    EXPECT_NE(confirm.body.find("<code>abcdef01</code>"), std::string::npos);  // the computer, shortened
    // This is the version the program sent in its "iniciar" body, echoed on the confirmation page.
    EXPECT_NE(confirm.body.find("1.4.0"), std::string::npos);
    // The short code the program shows for this sign-in stands on the page too.
    EXPECT_NE(confirm.body.find(">" + model::login_check_code(start->codigo) + "<"), std::string::npos);
    // A correct password alone does not authorise the computer; only the later "autorizar" post
    // does.
    EXPECT_EQ(poll()->state, model::LoginState::Pending);  // not before the click

    // The authorisation form needs the CSRF value from the confirmation page, not the one from the
    // first form.
    const auto done = post_form(b, "/conta/autorizar",
                                {{"csrf", csrf_of(confirm.body)}, {"codigo", start->codigo}, {"decisao", "autorizar"}});
    EXPECT_NE(done.body.find("Pronto — pode voltar ao Lousaviva."), std::string::npos);
    const auto authorized = poll();
    ASSERT_TRUE(authorized);
    ASSERT_EQ(authorized->state, model::LoginState::Authorized);
    // This is a reference into `authorized`, which lives to the end of the test, so the token
    // stays valid for every fetch below.
    const base::Secret& token = authorized->token;
    // Once the token has been handed out, the same code reads as refused, so a second poll can
    // never obtain a second token.
    EXPECT_EQ(poll()->state, model::LoginState::Refused);  // single use

    // Signed in, no AI yet: off with a reason; then the account's AI.
    const auto fetch = [&] {
        return model::read_ai_config_reply(
            as_reply(post_json("/api/app/bot/ia", model::ai_config_request_body(MACHINE, token))));
    };
    // The device is signed in, but the account has no AI settings yet. The reply is "off", with
    // the reason text the program shows.
    auto off = fetch();
    ASSERT_TRUE(off);
    ASSERT_TRUE(std::holds_alternative<model::AiSwitchedOff>(*off));
    EXPECT_EQ(std::get<model::AiSwitchedOff>(*off).motivo, "nenhuma IA configurada para esta conta");
    // Writes the AI settings for the account directly, as an administrator would, bypassing any
    // HTTP route.
    server::set_ai(*service_, EMAIL, sample_ai());
    auto on = fetch();
    ASSERT_TRUE(on) << on.error();
    ASSERT_TRUE(std::holds_alternative<model::AiConfig>(*on));
    const auto& config = std::get<model::AiConfig>(*on);
    // The program is sent to the service's relay with a key of its own, never the provider's.
    EXPECT_EQ(config.endereco, "https://conta.escola.br/api/ia/v1");
    EXPECT_TRUE(model::is_device_token(config.chave.reveal_for_wire()));
    EXPECT_NE(config.chave, base::Secret("sk-chave-secreta-123"));
    EXPECT_EQ(config.modelo, "modelo-x");
    EXPECT_TRUE(config.pensar);
    EXPECT_EQ(config.tempoLimiteSegundos, 12u);

    // Nothing secret is kept in clear.
    const std::string stored = dump();
    for (const std::string& secret : {std::string(token.reveal_for_wire()), start->codigo, std::string(PASSWORD),
                                     std::string("sk-chave-secreta-123")})
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret;

    // Signing out uses the same machine and token pair the device was issued for.
    const auto out = post_json("/api/app/sair", model::sign_out_body(MACHINE, token));
    EXPECT_TRUE(model::read_sign_out_reply(as_reply(out)));
    // The same token, fetched after sign-out, now reads as a device that is not connected, with
    // the text telling the user to sign in again.
    auto after = fetch();
    ASSERT_TRUE(after);
    ASSERT_TRUE(std::holds_alternative<model::AiSwitchedOff>(*after));
    EXPECT_EQ(std::get<model::AiSwitchedOff>(*after).motivo,
              "este computador não está conectado a uma conta — entre de novo");
}

TEST_P(ServiceTest, AiSettingsFollowTheAccountTheDefaultAndTheSwitch) {
    const std::string token = sign_in_device();
    // Parses the raw JSON instead of using the program's reader, so the exact field names and
    // shape of each answer are compared.
    const auto answer = [&] { return json::parse(post_json("/api/app/bot/ia", device_body(token)).body); };
    auto fallback = sample_ai();
    fallback.modelo = "padrao";
    // The settings stored under DEFAULT_AI_ACCOUNT are served to an account that has none of its
    // own.
    server::set_ai(*service_, server::DEFAULT_AI_ACCOUNT, fallback);
    EXPECT_EQ(answer().value("modelo", ""), "padrao");
    // The account's own settings take precedence over the default once they exist.
    server::set_ai(*service_, EMAIL, sample_ai());
    EXPECT_EQ(answer().value("modelo", ""), "modelo-x");
    server::switch_ai_off(*service_, EMAIL, "plano vencido");
    // A switched-off account gets exactly these two fields, with the reason given to
    // `switch_ai_off`.
    EXPECT_EQ(answer(), json::parse(R"({"ligada":false,"motivo":"plano vencido"})"));
    // Another account keeps the default.
    add_account("outra@escola.br");
    // This returns true for an existing account. Afterwards the device's fetch reads as switched
    // off.
    EXPECT_TRUE(server::deactivate_account(*service_, EMAIL));
    EXPECT_FALSE(answer().value("ligada", true));
}

// The time of last use is written only once it is a minute old, so that most fetches of
// the AI write nothing; a fetch from another computer with the token moves nothing.
TEST_P(ServiceTest, LastUseMovesInStepsOfAMinute) {
    const std::string token = sign_in_device();
    // This is the sign-in time; it is also the device's first last-use time.
    const int64_t start = now_;
    const auto fetch_and_read = [&](const std::string& machine) {
        post_json("/api/app/bot/ia", device_body(token, machine));
        // The account has a single device, so its first entry is the one whose last-use time is
        // being tracked.
        return server::devices_of(*service_, EMAIL).at(0).ultimo_uso;
    };
    // At exactly 60 seconds the time is not written yet: it moves only once more than 60 seconds
    // have passed.
    now_ += 60;
    EXPECT_EQ(fetch_and_read(MACHINE), start);
    // At 61 seconds a fetch with the token from OTHER_MACHINE is not counted as a use.
    now_ += 1;
    EXPECT_EQ(fetch_and_read(OTHER_MACHINE), start);
    // The same 61 seconds from MACHINE writes the new time, which is the start plus 61.
    EXPECT_EQ(fetch_and_read(MACHINE), start + 61);
    // Only 30 seconds after the last write, so the time stays at the start plus 61.
    now_ += 30;
    EXPECT_EQ(fetch_and_read(MACHINE), start + 61);
}

TEST_P(ServiceTest, CodesLiveTenMinutesServeOneMachineAndOneSignIn) {
    // Expired: the page says so, the poll reads "expirado", and a late authorisation does nothing.
    const std::string old_code = start_code();
    Browser b;
    // The form is fetched while the code is still valid, so its CSRF value is genuine when posted
    // after expiry.
    const auto form = get(b, "/conta/entrar", {{"codigo", old_code}});
    // 601 seconds exceeds the 600-second life, so the code is now expired.
    now_ += 601;
    const auto page = get(b, "/conta/entrar", {{"codigo", old_code}});
    EXPECT_EQ(page.status, 404);
    EXPECT_NE(page.body.find("venceu, já foi usado ou não existe"), std::string::npos);
    EXPECT_EQ(page.body.find("<form"), std::string::npos);
    // Even a form obtained before expiry cannot sign in with the expired code; the post answers
    // 404.
    const auto late = post_form(b, "/conta/entrar",
                                {{"csrf", csrf_of(form.body)}, {"codigo", old_code}, {"email", EMAIL}, {"senha", PASSWORD}});
    EXPECT_EQ(late.status, 404);
    // The body is written by hand, matching the program's "codigo" and "maquina" fields.
    const auto expired = post_json("/api/app/login/concluir", R"({"codigo":")" + old_code + R"(","maquina":")" + MACHINE + R"("})");
    EXPECT_EQ(expired.body, R"({"status":"expirado"})");

    // Another machine cannot learn about or spend the code; unknown codes are unknown.
    const std::string code = start_code();
    const std::string before = dump();
    // Two cases: a real code polled from the wrong machine, and a code that never existed. Both
    // get the same 404 text, so a caller cannot tell a foreign code from a missing one.
    for (const auto& [c, machine] : {std::pair{code, std::string(OTHER_MACHINE)},
                                     std::pair{std::string("naoexiste1234567890abcdef"), std::string(MACHINE)}}) {
        const auto r = post_json("/api/app/login/concluir", R"({"codigo":")" + c + R"(","maquina":")" + machine + R"("})");
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.body, R"({"erro":"código de entrada desconhecido"})");
    }
    // No table changes, so these refused polls leave no row behind.
    EXPECT_EQ(dump(), before);
    // The page route also answers 404 for an unknown code.
    EXPECT_EQ(get(b, "/conta/entrar", {{"codigo", "naoexiste1234567890abcdef"}}).status, 404);

    // Refused in the browser: the program reads a refusal.
    Browser c;
    const auto login = get(c, "/conta/entrar", {{"codigo", code}});
    const auto confirm = post_form(c, "/conta/entrar",
                                   {{"csrf", csrf_of(login.body)}, {"codigo", code}, {"email", EMAIL}, {"senha", PASSWORD}});
    // Refusing still consumes the code.
    const auto refused = post_form(c, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", code}, {"decisao", "recusar"}});
    EXPECT_NE(refused.body.find("recusado"), std::string::npos);
    // After the refusal, the program's poll reads exactly "recusado".
    EXPECT_EQ(post_json("/api/app/login/concluir", R"({"codigo":")" + code + R"(","maquina":")" + MACHINE + R"("})").body,
              R"({"status":"recusado"})");
    // A used code cannot be authorised again.
    const auto again = post_form(c, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", code}, {"decisao", "autorizar"}});
    EXPECT_EQ(again.status, 404);

    // Authorised, but not fetched within the code's life: no token comes out of it.
    const std::string slow = start_code();
    // `c` is still signed in from the sign-in above. It can therefore post the authorisation
    // without giving the password again.
    const auto login_slow = get(c, "/conta/entrar", {{"codigo", slow}});
    const auto authorized = post_form(c, "/conta/autorizar", {{"csrf", csrf_of(login_slow.body)}, {"codigo", slow},
                                                              {"decisao", "autorizar"}});
    EXPECT_EQ(authorized.status, 200);
    // At exactly 600 seconds the code already reads as expired. An authorised code that was never
    // collected yields no token.
    now_ += 600;
    EXPECT_EQ(post_json("/api/app/login/concluir", model::login_complete_body(slow, MACHINE)).body, R"({"status":"expirado"})");
    // No device was registered for the account, because the token was never collected.
    EXPECT_TRUE(server::devices_of(*service_, EMAIL).empty());
}

// Malformed, mistyped, missing, oversized and hostile bodies: each its own text, nothing stored.
TEST_P(ServiceTest, BadRequestsAreRefusedWithTheirTextAndChangeNothing) {
    // The real token lets a case with a valid token be refused for its malformed machine alone.
    const std::string token = sign_in_device();
    const std::string code = start_code();
    const std::string injection = "x'; DROP TABLE usuarios; --";
    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string error;
    };
    // Each case has a path, a body, and the status and error text expected. An empty body counts
    // as malformed JSON. "[1,2]" is valid JSON but not an object. 129 characters is too long for a
    // machine id. A 42-character token is out of format. Both oversized bodies answer 413 rather
    // than a parse error; one is MAX_BODY_BYTES + 1 spaces and the other 10 MiB of braces.
    const std::vector<Case> cases = {
        {"login/iniciar", "{", 400, "pedido inválido: JSON malformado"},
        {"login/iniciar", "[1,2]", 400, "pedido inválido: não é um objeto JSON"},
        {"login/iniciar", "", 400, "pedido inválido: JSON malformado"},
        {"login/iniciar", R"({"produto":"lousaviva","versao":"1.4.0"})", 400, "pedido inválido: falta \"maquina\""},
        {"login/iniciar", R"({"produto":"lousaviva","maquina":7,"versao":"1.4.0"})", 400,
         "pedido inválido: \"maquina\" com tipo errado"},
        {"login/iniciar", R"({"produto":"outro","maquina":"abc","versao":"1.4.0"})", 400, "produto desconhecido"},
        {"login/iniciar", R"({"produto":"lousaviva","maquina":")" + injection + R"(","versao":"1.4.0"})", 400,
         "pedido inválido: \"maquina\" fora do formato"},
        {"login/iniciar", R"({"produto":"lousaviva","maquina":"abc","versao":"1'; SELECT 1; --"})", 400,
         "pedido inválido: \"versao\" fora do formato"},
        {"login/iniciar", R"({"produto":"lousaviva","maquina":")" + std::string(129, 'a') + R"(","versao":"1"})", 400,
         "pedido inválido: \"maquina\" fora do formato"},
        {"login/concluir", R"({"codigo":")" + injection + R"(","maquina":"abc"})", 400,
         "pedido inválido: \"codigo\" fora do formato"},
        {"login/concluir", R"({"codigo":null,"maquina":"abc"})", 400, "pedido inválido: \"codigo\" com tipo errado"},
        {"login/concluir", R"({"codigo":"' OR '1'='1","maquina":"abc"})", 400,
         "pedido inválido: \"codigo\" fora do formato"},
        {"login/concluir", R"({"maquina":"abc"})", 400, "pedido inválido: falta \"codigo\""},
        {"sair", R"({"produto":"lousaviva","maquina":"abc"})", 400, "pedido inválido: falta \"token\""},
        {"sair", R"({"produto":"lousaviva","maquina":"abc","token":")" + injection + R"("})", 400,
         "pedido inválido: \"token\" fora do formato"},
        {"bot/ia", R"({"produto":"lousaviva","maquina":"abc","token":["x"]})", 400,
         "pedido inválido: \"token\" com tipo errado"},
        {"bot/ia", R"({"produto":"lousaviva","maquina":"abc","token":")" + std::string(42, 'A') + R"("})", 400,
         "pedido inválido: \"token\" fora do formato"},
        {"bot/ia", R"({"produto":"lousaviva","maquina":"a;b","token":")" + token + R"("})", 400,
         "pedido inválido: \"maquina\" fora do formato"},
        {"bot/ia", std::string(server::MAX_BODY_BYTES + 1, ' '), 413, "pedido grande demais"},
        {"bot/ia", std::string(10 * 1024 * 1024, '{'), 413, "pedido grande demais"},
        {"nada", "{}", 404, "não encontrado"},
    };
    const std::string before = dump();
    for (const Case& c : cases) {
        const auto r = post_json("/api/app/" + c.path, c.body);
        // Only the first 80 characters are printed, so a failure on the 10 MiB bodies stays
        // readable.
        EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.substr(0, 80);
        // `error_answer` builds the expected JSON from the text, so the body must match byte for
        // byte.
        EXPECT_EQ(r.body, model::error_answer(c.error)) << c.path << " " << c.body.substr(0, 80);
        EXPECT_EQ(r.content_type, "application/json; charset=utf-8");
    }
    EXPECT_EQ(dump(), before);

    // A wrong token reads as signed out and signs nothing out; the right one still works.
    const std::string wrong(43, 'Q');
    // An unknown token reads as signed out rather than as an error.
    EXPECT_EQ(json::parse(post_json("/api/app/bot/ia", device_body(wrong)).body).value("ligada", true), false);
    // Signing out answers 200 whether or not the token matches a device. This holds both for a
    // wrong token and for the right token from another machine.
    EXPECT_EQ(post_json("/api/app/sair", device_body(wrong)).status, 200);
    EXPECT_EQ(post_json("/api/app/sair", device_body(token, OTHER_MACHINE)).status, 200);  // not its machine
    // Neither of those sign-outs removed the device.
    EXPECT_EQ(dump(), before);
    // The right token from MACHINE still works after those sign-outs.
    EXPECT_EQ(json::parse(post_json("/api/app/bot/ia", device_body(token)).body).value("motivo", ""),
              "nenhuma IA configurada para esta conta");
    // The right token from another machine reads as switched off.
    EXPECT_EQ(json::parse(post_json("/api/app/bot/ia", device_body(token, OTHER_MACHINE)).body).value("ligada", true),
              false);
    (void)code;
}

TEST_P(ServiceTest, UnknownPathsAndMethodsAnswerInKindWithTheSafetyHeaders) {
    // One request is reused; the lambda overwrites only the method and path. The body stays empty
    // and the peer is fixed.
    server::Request r;
    r.peer = "192.0.2.1";
    const auto answer = [&](const std::string& method, const std::string& path) {
        r.method = method;
        r.path = path;
        return server::handle(*service_, r);
    };
    // A known API path with the wrong method answers 405 with a JSON error.
    const auto wrong_method = answer("GET", "/api/app/bot/ia");
    EXPECT_EQ(wrong_method.status, 405);
    EXPECT_EQ(wrong_method.body, R"({"erro":"método não permitido"})");
    // A wrong method on a page path also answers 405.
    const auto put = answer("PUT", "/conta/entrar");
    EXPECT_EQ(put.status, 405);
    EXPECT_EQ(answer("DELETE", "/api/app/sair").status, 405);
    EXPECT_EQ(answer("GET", "/api/app/").status, 404);
    // A path climbing out of "/conta" is treated as an unknown page: 404, answered as HTML.
    const auto page = answer("GET", "/conta/../etc/passwd");
    EXPECT_EQ(page.status, 404);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    // This covers API errors, error pages, the account page and the stylesheet alike.
    for (const auto& response : {wrong_method, put, page, answer("GET", "/conta/"), answer("GET", "/conta/estilo.css")}) {
        // Headers go into a map. For a repeated name the map keeps the first value, because its
        // range constructor does not overwrite existing keys.
        std::map<std::string, std::string> h(response.headers.begin(), response.headers.end());
        EXPECT_EQ(h["X-Frame-Options"], "DENY");
        EXPECT_EQ(h["Referrer-Policy"], "no-referrer");
        EXPECT_NE(h["Content-Security-Policy"].find("default-src 'none'"), std::string::npos);
        // With "default-src 'none'" and no script-src, the policy lets no script run.
        EXPECT_EQ(h["Content-Security-Policy"].find("script-src"), std::string::npos);
        EXPECT_EQ(h["Content-Security-Policy"].find("unsafe-inline"), std::string::npos);
    }
    const std::map<std::string, std::string> put_headers(put.headers.begin(), put.headers.end());
    ASSERT_TRUE(put_headers.contains("Allow"));
    // The 405 answer lists the methods the service accepts.
    EXPECT_EQ(put_headers.at("Allow"), "GET, POST");
    const auto css = answer("GET", "/conta/estilo.css");
    EXPECT_EQ(css.content_type, "text/css; charset=utf-8");
    // The stylesheet contains no "<".
    EXPECT_EQ(css.body.find("<"), std::string::npos);
}

TEST_P(ServiceTest, SessionCookieIsHttpOnlyStrictAndSecureUnderHttps) {
    Browser b;
    get(b, "/conta/");
    // The inner `get` runs first, so the CSRF value and the cookies come from the same page.
    const auto signed_in = post_form(b, "/conta/entrar", {{"csrf", csrf_of(get(b, "/conta/").body)}, {"email", EMAIL},
                                                          {"senha", PASSWORD}});
    ASSERT_EQ(signed_in.status, 200);
    std::string cookie;
    for (const auto& [name, value] : signed_in.headers)
        if (name == "Set-Cookie" && value.starts_with("lv_sessao=")) cookie = value;
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_NE(cookie.find("; Path=/conta"), std::string::npos);
    EXPECT_NE(cookie.find("; Secure"), std::string::npos);  // the public address is https
    // Changing the settings takes effect on the next request. With an http public address, no
    // cookie is marked Secure.
    service_->settings.public_base = "http://127.0.0.1:8787";
    Browser plain;
    const auto form = get(plain, "/conta/");
    for (const auto& [name, value] : form.headers) {
        if (name == "Set-Cookie") {
            EXPECT_EQ(value.find("Secure"), std::string::npos);
        }
    }
}

// Forms without their token, or with another browser's, change nothing.
TEST_P(ServiceTest, FormsWithoutTheirCsrfTokenChangeNothing) {
    const std::string token = sign_in_device();
    const std::string code = start_code();
    Browser b;
    // Signing in without a code leads to the account page. That page carries the CSRF value and
    // the device list.
    const auto account = post_form(b, "/conta/entrar", {{"csrf", csrf_of(get(b, "/conta/").body)}, {"email", EMAIL},
                                                        {"senha", PASSWORD}});
    ASSERT_EQ(account.status, 200);
    const std::string good = csrf_of(account.body);
    ASSERT_FALSE(good.empty());
    std::string device_id;
    {
        // The device id is read from the hidden field of the revoke form on the account page.
        const std::string marker = "name=\"dispositivo\" value=\"";
        const size_t at = account.body.find(marker) + marker.size();
        device_id = account.body.substr(at, account.body.find('"', at) - at);
    }
    Browser stranger;
    get(stranger, "/conta/");
    // The second page is read after the stranger already holds cookies, so `foreign` is a real
    // token issued to another browser.
    const std::string foreign = csrf_of(get(stranger, "/conta/").body);
    const std::string before = dump();
    // Three bad cases: no field at all, an arbitrary value, and another browser's token.
    for (const std::string& csrf : {std::string(), std::string("x"), foreign}) {
        const std::vector<std::pair<std::string, std::map<std::string, std::string>>> forms = {
            {"/conta/autorizar", {{"codigo", code}, {"decisao", "autorizar"}}},
            {"/conta/revogar", {{"dispositivo", device_id}}},
            {"/conta/senha", {{"atual", PASSWORD}, {"nova", "outra-senha-1"}, {"confirmacao", "outra-senha-1"}}},
            {"/conta/sair", {}},
        };
        // The map is copied from the const list, so a "csrf" field can be added.
        for (auto [path, fields] : forms) {
            if (!csrf.empty()) fields["csrf"] = csrf;
            const auto r = post_form(b, path, fields);
            // Each of the four forms answers 403 with the expired-form page.
            EXPECT_EQ(r.status, 403) << path;
            EXPECT_NE(r.body.find("Formulário vencido"), std::string::npos);
        }
        // The sign-in form itself, posted from a browser that never got it.
        Browser blank;
        // A browser with no cookies cannot sign in, whatever "csrf" value it posts, even an empty
        // field.
        EXPECT_EQ(post_form(blank, "/conta/entrar", {{"csrf", csrf}, {"email", EMAIL}, {"senha", PASSWORD}}).status, 403);
    }
    // None of the revocation, password change or sign-out took effect.
    EXPECT_EQ(dump(), before);
    // With the token the same forms work.
    EXPECT_EQ(post_form(b, "/conta/revogar", {{"csrf", good}, {"dispositivo", device_id}}).status, 200);
    EXPECT_EQ(json::parse(post_json("/api/app/bot/ia", device_body(token)).body).value("ligada", true), false);
}

// HTML in e-mail fields, and quotes, semicolons and SQL in every form field.
TEST_P(ServiceTest, HostileTextInFormsIsEscapedAndStoredOnlyAsData) {
    const std::string html_email = "<b>prof</b>&\"'@escola.br";
    // An e-mail containing markup and both kinds of quote is accepted as an account name.
    ASSERT_TRUE(server::create_account(*service_, html_email, PASSWORD));
    // The expected escaping: "<", ">", "&", the double quote and the single quote become &lt;,
    // &gt;, &amp;, &quot; and &#39;.
    const std::string escaped = "&lt;b&gt;prof&lt;/b&gt;&amp;&quot;&#39;@escola.br";
    const std::string code = start_code();

    Browser b;
    const auto form = get(b, "/conta/entrar", {{"codigo", code}});
    // A failed sign-in shows the e-mail as typed, escaped.
    const auto wrong = post_form(b, "/conta/entrar",
                                 {{"csrf", csrf_of(form.body)}, {"codigo", code}, {"email", html_email}, {"senha", "errada-123"}});
    // A wrong password answers 401 and shows the e-mail back, escaped.
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("e-mail ou senha incorretos"), std::string::npos);
    EXPECT_NE(wrong.body.find(escaped), std::string::npos);
    const auto confirm = post_form(b, "/conta/entrar",
                                   {{"csrf", csrf_of(form.body)}, {"codigo", code}, {"email", html_email}, {"senha", PASSWORD}});
    ASSERT_EQ(confirm.status, 200);
    const auto done = post_form(b, "/conta/autorizar", {{"csrf", csrf_of(confirm.body)}, {"codigo", code}, {"decisao", "autorizar"}});
    const auto page = get(b, "/conta/");
    // No page shows the raw tag or the raw quote sequence before the "@".
    for (const auto* body : {&wrong.body, &confirm.body, &done.body, &page.body}) {
        EXPECT_EQ(body->find("<b>"), std::string::npos);
        EXPECT_EQ(body->find("\"'@"), std::string::npos);
    }
    EXPECT_NE(page.body.find(escaped), std::string::npos);

    const std::string injection = "'; DELETE FROM usuarios; --";
    const std::string before_tables = dump();
    EXPECT_EQ(get(b, "/conta/entrar", {{"codigo", injection}}).status, 404);
    // An unknown device or code answers 404, the same as any missing row.
    EXPECT_EQ(post_form(b, "/conta/revogar", {{"csrf", csrf_of(page.body)}, {"dispositivo", injection}}).status, 404);
    EXPECT_EQ(post_form(b, "/conta/autorizar", {{"csrf", csrf_of(page.body)}, {"codigo", injection}, {"decisao", "autorizar"}})
                  .status,
              404);
    // A known code with an unknown decision answers 400 rather than 404.
    EXPECT_EQ(post_form(b, "/conta/autorizar", {{"csrf", csrf_of(page.body)}, {"codigo", code}, {"decisao", injection}}).status,
              400);
    // The injected text only ever reached lookups; no table changed.
    EXPECT_EQ(dump(), before_tables);
    Browser other;
    const auto login = get(other, "/conta/");
    const auto hostile = post_form(other, "/conta/entrar", {{"csrf", csrf_of(login.body)}, {"email", injection + "@x.y"},
                                                            {"senha", injection}});
    // The injected e-mail and password fail as ordinary wrong credentials, and both accounts still
    // exist.
    EXPECT_EQ(hostile.status, 401);
    EXPECT_TRUE(server::account_exists(*service_, EMAIL));
    EXPECT_TRUE(server::account_exists(*service_, html_email));
}

TEST_P(ServiceTest, AccountPageRevokesChangesThePasswordAndSignsOut) {
    const std::string token = sign_in_device();
    Browser b;
    auto page = post_form(b, "/conta/entrar", {{"csrf", csrf_of(get(b, "/conta/").body)}, {"email", EMAIL}, {"senha", PASSWORD}});
    ASSERT_NE(page.body.find("Computadores conectados"), std::string::npos);
    const auto devices = server::devices_of(*service_, EMAIL);
    ASSERT_EQ(devices.size(), 1u);
    // The revoke form's value is the id stored for the device.
    EXPECT_NE(page.body.find("value=\"" + devices[0].id + "\""), std::string::npos);
    const std::string csrf = csrf_of(page.body);

    // The new password and its confirmation differ, so the request is refused before anything else
    // happens.
    const auto mismatch = post_form(b, "/conta/senha", {{"csrf", csrf}, {"atual", PASSWORD}, {"nova", "nova-senha-1"},
                                                         {"confirmacao", "nova-senha-2"}});
    EXPECT_EQ(mismatch.status, 400);
    EXPECT_NE(mismatch.body.find("não conferem"), std::string::npos);
    // A wrong current password is refused with 401. Both refusals leave the password unchanged, so
    // PASSWORD still works below.
    const auto wrong = post_form(b, "/conta/senha", {{"csrf", csrf}, {"atual", "errada-errada"}, {"nova", "nova-senha-1"},
                                                      {"confirmacao", "nova-senha-1"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("a senha atual não confere"), std::string::npos);

    const auto revoked = post_form(b, "/conta/revogar", {{"csrf", csrf}, {"dispositivo", devices[0].id}});
    EXPECT_NE(revoked.body.find("Computador desconectado."), std::string::npos);
    // After revocation the device token reads as switched off.
    EXPECT_EQ(json::parse(post_json("/api/app/bot/ia", device_body(token)).body).value("ligada", true), false);

    const auto changed = post_form(b, "/conta/senha", {{"csrf", csrf}, {"atual", PASSWORD}, {"nova", "nova-senha-1"},
                                                        {"confirmacao", "nova-senha-1"}});
    EXPECT_NE(changed.body.find("Senha trocada"), std::string::npos);
    // A password change removes the session cookie from the browser, signing it out.
    EXPECT_FALSE(b.cookies.contains("lv_sessao"));
    Browser c;
    // The old password no longer works.
    const auto old = post_form(c, "/conta/entrar", {{"csrf", csrf_of(get(c, "/conta/").body)}, {"email", EMAIL}, {"senha", PASSWORD}});
    EXPECT_EQ(old.status, 401);
    page = post_form(c, "/conta/entrar", {{"csrf", csrf_of(get(c, "/conta/").body)}, {"email", EMAIL}, {"senha", "nova-senha-1"}});
    EXPECT_EQ(page.status, 200);
    const auto out = post_form(c, "/conta/sair", {{"csrf", csrf_of(page.body)}});
    EXPECT_NE(out.body.find("Você saiu"), std::string::npos);
    // After signing out, the account page shows the sign-in form again.
    EXPECT_NE(get(c, "/conta/").body.find("name=\"senha\""), std::string::npos);  // the sign-in form again
}

// Every limit answers 429 with the program's text, and lives in the database: a second
// service over the same database sees the same counts.
TEST_P(ServiceTest, AbuseLimitsAnswer429AndAreSharedThroughTheDatabase) {
    // Small limits let each one be reached in a few requests.
    service_->settings.limits.password_per_account = 2;
    service_->settings.limits.start_per_machine = 3;
    service_->settings.limits.polls_per_code = 4;
    // `twin` is copied after the limits are set, so it has the same limits. It sees the counts
    // below only if they are read from the database.
    server::Service twin = *service_;
    const std::string limited = model::error_answer("muitas tentativas — aguarde alguns minutos");

    // Three starts from the default peer use up the 3 allowed for MACHINE.
    for (int i = 0; i < 3; ++i) start_code();
    const auto start = [&](server::Service& s, const std::string& peer) {
        server::Request r;
        r.method = "POST";
        r.path = "/api/app/login/iniciar";
        r.body = model::login_start_body(MACHINE);
        r.peer = peer;
        return server::handle(s, r);
    };
    // The fourth start, on `twin` and from another address, is refused: the count is kept per
    // machine, not per address.
    auto fourth = start(twin, "198.51.100.7");
    EXPECT_EQ(fourth.status, 429);
    EXPECT_EQ(fourth.body, limited);
    // Advancing by one whole window starts a new count.
    now_ += service_->settings.limits.window_seconds;  // a new window
    EXPECT_EQ(start(twin, "198.51.100.7").status, 200);

    // Uses OTHER_MACHINE, so MACHINE's start count is not touched.
    const std::string code = start_code(OTHER_MACHINE);
    // Four polls are allowed for one code; the fifth gets the limit text.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(post_json("/api/app/login/concluir", model::login_complete_body(code, OTHER_MACHINE)).status, 200);
    EXPECT_EQ(post_json("/api/app/login/concluir", model::login_complete_body(code, OTHER_MACHINE)).body, limited);

    Browser b;
    // Two wrong passwords use up the 2 allowed for the account.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(post_form(b, "/conta/entrar", {{"csrf", csrf_of(get(b, "/conta/").body)}, {"email", EMAIL}, {"senha", "x"}})
                      .status,
                  401);
    // Now even the right password waits.
    const auto blocked = post_form(b, "/conta/entrar", {{"csrf", csrf_of(get(b, "/conta/").body)}, {"email", EMAIL},
                                                        {"senha", PASSWORD}});
    EXPECT_EQ(blocked.status, 429);
    EXPECT_NE(blocked.body.find("muitas tentativas — aguarde alguns minutos"), std::string::npos);
    // No session cookie is set while the account is blocked.
    EXPECT_FALSE(b.cookies.contains("lv_sessao"));

    // Per address: another account from the same address (two failures counted there).
    service_->settings.limits.password_per_address = 2;
    add_account("b@escola.br");
    Browser same_address;
    const auto third = post_form(same_address, "/conta/entrar", {{"csrf", csrf_of(get(same_address, "/conta/").body)},
                                                                 {"email", "b@escola.br"}, {"senha", PASSWORD}});
    EXPECT_EQ(third.status, 429);
}

// Each test runs once for each backend, named after it. The fixture skips PostgreSQL where it is
// not installed.
INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace server_test
