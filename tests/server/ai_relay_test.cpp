// The AI relay over both backends, against the stand-in chat service over HTTPS: the
// program's own request goes through with the provider's key, which the program never
// sees; device keys end with their device; the daily limit; provider failures in the
// service's words only. And the sign-in page's defences against a phished sign-in.

#include <nlohmann/json.hpp>

#include "model/account_protocol.h"
#include "model/ai_protocol.h"
#include "net/test_server.h"
#include "server/ai_relay.h"
#include "server/pages.h"
#include "service_fixture.h"

namespace server_test {
namespace {

using nlohmann::json;
using testing_support::ServiceKind;
using testing_support::TestServer;
using testing_support::Wire;

const std::string PROVIDER_KEY = "sk-provedor-da-escola-0123456789";

model::ServiceReply as_reply(const server::Response& r) {
    return model::ServiceReply{model::ReplyKind::Answered, r.status, r.body, {}};
}

class RelayTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        chat_ = std::make_unique<TestServer>(ServiceKind::Chat, Wire::Https);
        chat_->behave({{"key", PROVIDER_KEY}});
        service_->settings.ai_authorities = TestServer::ca_file();
        set_provider(200);
    }

    void set_provider(int64_t daily_limit, uint32_t seconds = 12) {
        model::AiConfig c;
        c.endereco = chat_->base() + "/v1";
        c.modelo = "modelo-x";
        c.chave = base::Secret(PROVIDER_KEY);
        c.tempoLimiteSegundos = seconds;
        c.instrucoes = "Avalie o sinal.";
        c.formato = "Responda em JSON.";
        server::set_ai(*service_, EMAIL, c, daily_limit);
    }

    // What "bot/ia" gives the program.
    model::AiConfig fetch(const std::string& token, const std::string& machine = MACHINE) {
        const auto answer = model::read_ai_config_reply(as_reply(post_json("/api/app/bot/ia", device_body(token, machine))));
        EXPECT_TRUE(answer && std::holds_alternative<model::AiConfig>(*answer));
        if (!answer || !std::holds_alternative<model::AiConfig>(*answer)) return {};
        return std::get<model::AiConfig>(*answer);
    }

    // The program's own call, as it would send it, handed to the service.
    server::Response ask(const model::AiConfig& config) {
        const auto call = model::ai_call(config, R"({"sinal":"compra"})");
        EXPECT_TRUE(call) << (call ? "" : call.error());
        if (!call) return {};
        const std::string prefix = service_->settings.public_base;
        EXPECT_TRUE(call->url.starts_with(prefix)) << call->url;
        server::Request r;
        r.method = "POST";
        r.path = call->url.substr(prefix.size());
        r.headers = call->headers;
        r.body = call->body;
        r.peer = "192.0.2.20";
        return server::handle(*service_, r);
    }

    std::string verdict_or_error(const model::AiConfig& config, const server::Response& r) {
        const auto verdict = model::read_ai_reply(config, as_reply(r));
        return verdict ? "aprovar " + std::to_string(verdict->confidence) : verdict.error();
    }

    std::unique_ptr<TestServer> chat_;
};

// The program's request reaches the provider with the provider's key, and the answer
// comes back to be read as the provider's own; the program holds only its device key.
TEST_P(RelayTest, CarriesTheProgramsCallWithTheProvidersKey) {
    const std::string token = sign_in_device();
    const model::AiConfig config = fetch(token);
    EXPECT_EQ(config.endereco, "https://conta.escola.br/api/ia/v1");
    EXPECT_TRUE(model::is_device_token(config.chave.reveal_for_wire()));
    EXPECT_NE(config.chave.reveal_for_wire(), PROVIDER_KEY);
    EXPECT_EQ(config.modelo, "modelo-x");

    const auto answer = ask(config);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(verdict_or_error(config, answer), "aprovar 87");
    const auto seen = chat_->received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(testing_support::recorded_header(seen[0], "Authorization"), "Bearer " + PROVIDER_KEY);
    EXPECT_EQ(seen[0].value("path", ""), "/v1/chat/completions");
    EXPECT_EQ(json::parse(seen[0].value("body", "{}")).value("model", ""), "modelo-x");

    // Nothing the program is given or the database keeps holds the provider's key or the
    // device's key in clear.
    EXPECT_EQ(post_json("/api/app/bot/ia", device_body(token)).body.find(PROVIDER_KEY), std::string::npos);
    const std::string stored = dump();
    EXPECT_EQ(stored.find(PROVIDER_KEY), std::string::npos);
}

// What the provider says on failure never comes through: its text may repeat the key.
TEST_P(RelayTest, ProviderFailuresAnswerInTheServicesWordsOnly) {
    const std::string token = sign_in_device();
    const model::AiConfig config = fetch(token);
    struct Case {
        json behaviour;
        int status;
        std::string shown;  // as the bot reports it inside "IA indisponível (…)"
    };
    const std::string leaky = R"({"error":{"message":"Incorrect API key provided: )" + PROVIDER_KEY + R"("}})";
    const Case cases[] = {
        {{{"key", PROVIDER_KEY}, {"status", 500}, {"body", leaky}}, 502, "o provedor da IA respondeu 500"},
        {{{"key", "sk-outra"}}, 502, "o provedor da IA recusou a chave do serviço"},
        {{{"key", PROVIDER_KEY}, {"status", 429}, {"body", leaky}}, 503, "o provedor da IA limitou as chamadas"},
        {{{"key", PROVIDER_KEY}, {"pad_bytes", 2 * 1024 * 1024}}, 502, "resposta grande demais da IA"},
    };
    for (const Case& c : cases) {
        chat_->behave(c.behaviour);
        const auto answer = ask(config);
        EXPECT_EQ(answer.status, c.status) << c.behaviour.dump();
        EXPECT_EQ(answer.body.find(PROVIDER_KEY), std::string::npos);
        EXPECT_EQ(verdict_or_error(config, answer), c.shown) << c.behaviour.dump();
    }
    // Another model than the configured one is not relayed.
    model::AiConfig other = config;
    other.modelo = "modelo-caro";
    const size_t before = chat_->received().size();
    const auto refused = ask(other);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(verdict_or_error(other, refused), "modelo diferente do configurado para esta conta");
    EXPECT_EQ(chat_->received().size(), before);
}

TEST_P(RelayTest, ProviderTooSlowEndsBeforeTheProgramGivesUp) {
    set_provider(200, 2);
    const std::string token = sign_in_device();
    const model::AiConfig config = fetch(token);
    chat_->behave({{"key", PROVIDER_KEY}, {"delay_ms", 4000}});
    const auto answer = ask(config);
    EXPECT_EQ(answer.status, 504);
    EXPECT_EQ(verdict_or_error(config, answer), "a IA não respondeu a tempo");
}

// A device's key ends with the device: revoked on the account page, replaced by a new
// sign-in of the same computer, or replaced by the device's next fetch.
TEST_P(RelayTest, DeviceKeysEndWithTheirDevice) {
    const std::string token = sign_in_device();
    const model::AiConfig first = fetch(token);
    EXPECT_EQ(ask(first).status, 200);

    const model::AiConfig second = fetch(token);
    EXPECT_EQ(ask(first).status, 401) << "a new fetch replaces the key";
    EXPECT_EQ(verdict_or_error(first, ask(first)), "chave da IA não reconhecida — entre na conta de novo");
    EXPECT_EQ(ask(second).status, 200);

    // A new sign-in from the same computer ends the old device and its key at once.
    const std::string again = sign_in_device();
    EXPECT_EQ(ask(second).status, 401);
    const model::AiConfig third = fetch(again);
    EXPECT_EQ(ask(third).status, 200);
    const auto old = model::read_ai_config_reply(as_reply(post_json("/api/app/bot/ia", device_body(token))));
    EXPECT_TRUE(old && std::holds_alternative<model::AiSwitchedOff>(*old)) << "the old token fetches nothing";

    // Revoked: 401 on the next call, with no wait.
    const auto devices = server::devices_of(*service_, EMAIL);
    ASSERT_FALSE(devices.empty());
    ASSERT_TRUE(server::revoke_device(*service_, EMAIL, devices.front().id));
    EXPECT_EQ(ask(third).status, 401);

    // No key, or not of the key's form.
    model::AiConfig forged = third;
    forged.chave = base::Secret("x");
    EXPECT_EQ(ask(forged).status, 401);
    forged.chave = base::Secret(std::string(43, 'A'));
    EXPECT_EQ(ask(forged).status, 401);
}

TEST_P(RelayTest, DailyLimitPerAccountAnswers429UntilTheNextDay) {
    set_provider(2);
    const std::string token = sign_in_device();
    const model::AiConfig config = fetch(token);
    EXPECT_EQ(ask(config).status, 200);
    EXPECT_EQ(ask(config).status, 200);
    const auto over = ask(config);
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(verdict_or_error(config, over), "Limite diário da IA atingido");
    EXPECT_EQ(chat_->received().size(), 2u);

    const auto use = server::ai_use(*service_, EMAIL);
    ASSERT_EQ(use.size(), 1u);
    EXPECT_EQ(use[0].contagem, 2);
    EXPECT_EQ(use[0].dia, server::day_of(now_));
    Browser b;
    const auto form = get(b, "/conta/");
    const auto page = post_form(b, "/conta/entrar", {{"csrf", csrf_of(form.body)}, {"email", EMAIL}, {"senha", PASSWORD}});
    EXPECT_NE(page.body.find("Uso da IA hoje: 2 de 2 pedidos"), std::string::npos) << page.body;

    now_ += 86400;
    EXPECT_EQ(fetch(token).chave.reveal_for_wire().size(), 43u);
    EXPECT_EQ(ask(fetch(token)).status, 200);
    EXPECT_EQ(server::ai_use(*service_).size(), 2u);
}

// An attacker starts a sign-in from elsewhere and sends its page to a teacher: the page
// says where and when it was asked for, warns that it was not this browser, and shows a
// code the teacher's own program does not show.
TEST_P(RelayTest, PhishedSignInShowsItsOriginAndAnotherCode) {
    const auto started = post_json("/api/app/login/iniciar", model::login_start_body(OTHER_MACHINE), "203.0.113.9");
    const std::string phished = json::parse(started.body).value("codigo", "");
    now_ += 70;
    const std::string own = start_code(MACHINE);  // the teacher's own program, at 192.0.2.20

    Browser teacher;
    teacher.peer = "192.0.2.20";
    const auto form = get(teacher, "/conta/entrar", {{"codigo", phished}});
    const auto page = post_form(teacher, "/conta/entrar",
                                {{"csrf", csrf_of(form.body)}, {"codigo", phished}, {"email", EMAIL}, {"senha", PASSWORD}});
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find(">" + model::login_check_code(phished) + "<"), std::string::npos);
    EXPECT_NE(model::login_check_code(phished), model::login_check_code(own));
    EXPECT_NE(page.body.find("Confira se o Lousaviva do seu computador mostra este mesmo código agora. "
                             "Só autorize se você acabou de clicar em Entrar no Lousaviva."),
              std::string::npos);
    EXPECT_NE(page.body.find("Pedido há 1 minuto, do endereço 203.0.113.9."), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("id=\"outro-endereco\""), std::string::npos);
    EXPECT_NE(page.body.find("deste navegador (192.0.2.20)"), std::string::npos);

    // The teacher's own sign-in: the same code as the program's, and no warning.
    const auto mine = get(teacher, "/conta/entrar", {{"codigo", own}});
    EXPECT_NE(mine.body.find(">" + model::login_check_code(own) + "<"), std::string::npos);
    EXPECT_NE(mine.body.find("Pedido há menos de 1 minuto, do endereço 192.0.2.20."), std::string::npos) << mine.body;
    EXPECT_EQ(mine.body.find("outro-endereco"), std::string::npos);

    // Authorised anyway: the account page names where it was asked from and authorised.
    post_form(teacher, "/conta/autorizar", {{"csrf", csrf_of(page.body)}, {"codigo", phished}, {"decisao", "autorizar"}});
    const auto taken = post_json("/api/app/login/concluir", model::login_complete_body(phished, OTHER_MACHINE),
                                 "203.0.113.9");
    EXPECT_EQ(json::parse(taken.body).value("status", ""), "autorizado") << taken.body;
    const auto account = get(teacher, "/conta/");
    EXPECT_NE(account.body.find("Autorizado do endereço 192.0.2.20 · pedido do endereço 203.0.113.9"),
              std::string::npos)
        << account.body;
}

TEST(Pages, HowLongAgoInWords) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "há menos de 1 minuto"}, {59, "há menos de 1 minuto"}, {60, "há 1 minuto"}, {119, "há 1 minuto"},
        {120, "há 2 minutos"},       {3599, "há 59 minutos"},      {3600, "há 1 hora"},  {7200, "há 2 horas"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(server::ago(seconds), text) << seconds;
}

INSTANTIATE_TEST_SUITE_P(Backends, RelayTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace server_test
