#include "server/accounts.h"

#include <algorithm>

#include "server/ai_relay.h"

namespace server {

namespace {

constexpr std::string_view PENDING = "pendente";
constexpr std::string_view AUTHORIZED = "autorizado";
constexpr std::string_view REFUSED = "recusado";
constexpr std::string_view USED = "usado";

const std::string WRONG_LOGIN = "e-mail ou senha incorretos";
const std::string NOT_SIGNED_IN = "este computador não está conectado a uma conta — entre de novo";

Refusal too_many() { return {429, std::string(model::TOO_MANY_ATTEMPTS_TEXT)}; }

// Counts one more event under `key` in the current window; true when that passes `limit`.
// `t` is a transaction, or the database itself when the count stands alone.
template <class Statements>
bool count_over(Statements& t, const Service& s, const std::string& key, int64_t limit) {
    const int64_t window = s.now() / std::max<int64_t>(s.settings.limits.window_seconds, 1);
    const Rows rows = t.run(
        "INSERT INTO limites (chave, janela, contagem) VALUES ($1, $2, 1) "
        "ON CONFLICT (chave) DO UPDATE SET "
        "contagem = CASE WHEN limites.janela = excluded.janela THEN limites.contagem + 1 ELSE 1 END, "
        "janela = excluded.janela RETURNING contagem",
        {key, window});
    return !rows.empty() && rows[0].integer(0) > limit;
}

// A hash with the service's own parameters, for the comparison made when no account
// exists, so that an unknown e-mail takes as long as a wrong password.
const std::string& decoy_hash() {
    static const std::string hash = hash_password("senha que não abre nenhuma conta").value_or("");
    return hash;
}

// Password check with its counters: the attempt is counted before the check, per account
// and per address, in one transaction; the slow hash comparison runs after it.
std::expected<void, Refusal> check_password(Service& s, const std::string& email, std::string_view password,
                                            std::string_view peer) {
    bool limited = false;
    std::optional<std::string> stored;
    s.db.transact([&](Transaction& t) {
        const bool by_account = count_over(t, s, "senha-conta:" + email, s.settings.limits.password_per_account);
        const bool by_address =
            count_over(t, s, "senha-endereco:" + std::string(peer), s.settings.limits.password_per_address);
        limited = by_account || by_address;
        if (limited) return;
        const Rows rows = t.run("SELECT senha FROM usuarios WHERE email = $1 AND ativo = 1", {email});
        if (!rows.empty()) stored = rows[0].text(0);
    });
    if (limited) return std::unexpected(too_many());
    const bool ok = password_matches(stored ? *stored : decoy_hash(), password) && stored;
    if (!ok) return std::unexpected(Refusal{401, WRONG_LOGIN});
    return {};
}

std::string new_device_id() {
    // 9 random bytes: 12 characters, short enough to type in "revogar".
    return random_urlsafe(9);
}

}  // namespace

std::expected<std::string, std::string> normalise_email(std::string_view text) {
    text = model::trim_blanks(text);
    if (text.empty()) return std::unexpected("informe o e-mail");
    if (text.size() > 254) return std::unexpected("e-mail longo demais");
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return std::unexpected("o e-mail não pode ter espaços nem caracteres de controle");
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    const size_t at = out.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == out.size() || out.find('@', at + 1) != std::string::npos)
        return std::unexpected("e-mail inválido: use o formato nome@dominio");
    return out;
}

std::optional<std::string> password_problem(std::string_view password) {
    if (password.size() < 8) return "a senha precisa de pelo menos 8 caracteres";
    if (password.size() > 1024) return "a senha pode ter no máximo 1024 caracteres";
    return std::nullopt;
}

std::expected<model::LoginStart, Refusal> start_login(Service& s, const model::LoginStartRequest& r,
                                                      std::string_view peer) {
    const std::string code = random_urlsafe(24);
    bool limited = false;
    const int64_t now = s.now();
    s.db.transact([&](Transaction& t) {
        const bool by_machine = count_over(t, s, "iniciar-maquina:" + r.maquina, s.settings.limits.start_per_machine);
        const bool by_address =
            count_over(t, s, "iniciar-endereco:" + std::string(peer), s.settings.limits.start_per_address);
        limited = by_machine || by_address;
        if (limited) return;
        // Codes are kept a day past their end, so that a late poll still reads "expirado".
        t.run("DELETE FROM codigos WHERE expira < $1", {now - 86400});
        // Counters of windows that have passed count nothing any more.
        t.run("DELETE FROM limites WHERE janela < $1",
              {now / std::max<int64_t>(s.settings.limits.window_seconds, 1) - 1});
        t.run("INSERT INTO codigos (hash, maquina, versao, criado, expira, estado, email, endereco) "
              "VALUES ($1, $2, $3, $4, $5, $6, NULL, $7)",
              {secret_hash(code), r.maquina, r.versao, now, now + s.settings.code_life_seconds, std::string(PENDING),
               std::string(peer)});
    });
    if (limited) return std::unexpected(too_many());
    model::LoginStart out;
    out.codigo = code;
    out.url = s.settings.public_base + "/conta/entrar?codigo=" + code;
    out.intervaloSegundos = s.settings.poll_interval_seconds;
    out.expiraEmSegundos = s.settings.code_life_seconds;
    return out;
}

std::expected<LoginPoll, Refusal> complete_login(Service& s, const model::LoginCompleteRequest& r) {
    const std::string hash = secret_hash(r.codigo);
    const int64_t now = s.now();
    // The poll that finds the code still waiting (nearly all of them) reads it and counts
    // itself, each a statement of its own; only spending an authorised code needs a transaction.
    const Rows rows = s.db.run(
        "SELECT maquina, estado, expira, email, versao, endereco, autorizado_de FROM codigos WHERE hash = $1", {hash});
    // A code started by another computer is answered as if it did not exist.
    if (rows.empty() || !same_secret(rows[0].text(0), r.maquina))
        return std::unexpected(Refusal{404, "código de entrada desconhecido"});
    if (count_over(s.db, s, "consulta-codigo:" + hash, s.settings.limits.polls_per_code))
        return std::unexpected(too_many());
    const std::string& state = rows[0].text(1);
    if (rows[0].integer(2) <= now) return LoginPoll{model::LOGIN_EXPIRED, {}};
    if (state == PENDING) return LoginPoll{model::LOGIN_PENDING, {}};
    if (state == REFUSED) return LoginPoll{model::LOGIN_REFUSED, {}};
    if (state != AUTHORIZED) return LoginPoll{model::LOGIN_EXPIRED, {}};
    LoginPoll out{model::LOGIN_REFUSED, {}};
    s.db.transact([&](Transaction& t) {
        // The code is spent in the same transaction that makes the device; the update checks
        // the state again, so two polls cannot both spend it.
        const Rows spent = t.run(
            "UPDATE codigos SET estado = $2 WHERE hash = $1 AND estado = $3 AND email IN "
            "(SELECT email FROM usuarios WHERE ativo = 1) RETURNING email",
            {hash, std::string(USED), std::string(AUTHORIZED)});
        if (spent.empty()) return;
        std::string token = new_device_token();
        // A computer holds one sign-in: a new one ends the devices it had before, with
        // their AI relay keys.
        t.run("UPDATE dispositivos SET revogado = $2 WHERE maquina = $1 AND revogado = 0", {r.maquina, now});
        t.run("INSERT INTO dispositivos (id, token_hash, email, maquina, versao, criado, ultimo_uso, revogado, "
              "pedido_de, autorizado_de) VALUES ($1, $2, $3, $4, $5, $6, $6, 0, $7, $8)",
              {new_device_id(), secret_hash(token), spent[0].text(0), r.maquina, rows[0].text(4), now,
               rows[0].text(5), rows[0].text(6)});
        out = LoginPoll{model::LOGIN_AUTHORIZED, std::move(token)};
    });
    return out;
}

void sign_out_device(Service& s, const model::DeviceRequest& r) {
    const std::string hash = secret_hash(r.token.reveal_for_wire());
    s.db.transact([&](Transaction& t) {
        t.run("UPDATE dispositivos SET revogado = $3 WHERE token_hash = $1 AND maquina = $2 AND revogado = 0",
              {hash, r.maquina, s.now()});
    });
}

std::string ai_answer_for(Service& s, const model::DeviceRequest& r) {
    const std::string hash = secret_hash(r.token.reveal_for_wire());
    const int64_t now = s.now();
    // The device, its account, the account's own AI and the default one, in one read.
    const Rows found = s.db.run(
        "SELECT d.id, d.maquina, d.ultimo_uso, "
        "o.ligada, o.motivo, o.endereco, o.modelo, o.chave_selada, o.pensar, o.tempo, o.instrucoes, o.formato, "
        "p.ligada, p.motivo, p.endereco, p.modelo, p.chave_selada, p.pensar, p.tempo, p.instrucoes, p.formato "
        "FROM dispositivos d JOIN usuarios u ON u.email = d.email "
        "LEFT JOIN ia o ON o.conta = d.email LEFT JOIN ia p ON p.conta = $2 "
        "WHERE d.token_hash = $1 AND d.revogado = 0 AND u.ativo = 1",
        {hash, std::string(DEFAULT_AI_ACCOUNT)});
    if (found.empty() || !same_secret(found[0].text(1), r.maquina)) return model::ai_switched_off_answer(NOT_SIGNED_IN);
    const Row& row = found[0];
    // The time of last use moves in steps, so most fetches write nothing.
    if (row.integer(2) < now - s.settings.device_use_step_seconds)
        s.db.run("UPDATE dispositivos SET ultimo_uso = $2 WHERE id = $1 AND ultimo_uso < $3",
                 {row.text(0), now, now - s.settings.device_use_step_seconds});
    // The account's own AI when it has one, else the default.
    const size_t c = row.is_null(3) ? 12 : 3;
    if (row.is_null(c)) return model::ai_switched_off_answer("nenhuma IA configurada para esta conta");
    if (row.integer(c) == 0)
        return model::ai_switched_off_answer(row.text(c + 1).empty() ? "IA desligada para esta conta"
                                                                     : row.text(c + 1));
    if (!unseal(s.key, row.text(c + 4)))
        return model::ai_switched_off_answer("a configuração de IA desta conta não pôde ser lida no servidor");
    // The provider's key stays here: the program calls the service's relay, with a key of
    // this device alone, which each fetch replaces.
    model::AiConfig config;
    config.endereco = relay_address(s);
    config.modelo = row.text(c + 3);
    config.chave = base::Secret(new_relay_key(s, row.text(0)));
    config.pensar = row.integer(c + 5) != 0;
    config.tempoLimiteSegundos = uint32_t(std::clamp<int64_t>(row.integer(c + 6), 0, UINT32_MAX));
    config.instrucoes = row.text(c + 7);
    config.formato = row.text(c + 8);
    return model::ai_config_answer(config);
}

std::optional<CodeRequest> pending_code(Service& s, std::string_view code) {
    if (code.empty() || code.size() > 128) return std::nullopt;
    const Rows rows = s.db.run(
        "SELECT maquina, versao, endereco, criado FROM codigos WHERE hash = $1 AND estado = $2 AND expira > $3",
        {secret_hash(code), std::string(PENDING), s.now()});
    if (rows.empty()) return std::nullopt;
    return CodeRequest{rows[0].text(0), rows[0].text(1), rows[0].text(2), rows[0].integer(3)};
}

std::expected<std::string, Refusal> sign_in(Service& s, std::string_view email_text, std::string_view password,
                                            std::string_view peer) {
    auto email = normalise_email(email_text);
    if (!email) return std::unexpected(Refusal{401, WRONG_LOGIN});
    if (auto ok = check_password(s, *email, password, peer); !ok) return std::unexpected(ok.error());
    std::string session = random_urlsafe(32);
    const int64_t now = s.now();
    s.db.transact([&](Transaction& t) {
        t.run("DELETE FROM sessoes WHERE expira < $1", {now});
        t.run("INSERT INTO sessoes (hash, email, criado, expira) VALUES ($1, $2, $3, $4)",
              {secret_hash(session), *email, now, now + s.settings.session_life_seconds});
    });
    return session;
}

std::optional<std::string> session_email(Service& s, std::string_view session) {
    if (session.empty() || session.size() > 128) return std::nullopt;
    const Rows rows = s.db.run(
        "SELECT s.email FROM sessoes s JOIN usuarios u ON u.email = s.email "
        "WHERE s.hash = $1 AND s.expira > $2 AND u.ativo = 1",
        {secret_hash(session), s.now()});
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);
}

void end_session(Service& s, std::string_view session) {
    s.db.transact([&](Transaction& t) { t.run("DELETE FROM sessoes WHERE hash = $1", {secret_hash(session)}); });
}

bool decide_code(Service& s, std::string_view code, std::string_view email, bool authorize, std::string_view peer) {
    bool done = false;
    s.db.transact([&](Transaction& t) {
        const Rows rows = t.run(
            "UPDATE codigos SET estado = $2, email = $3, autorizado_de = $6 "
            "WHERE hash = $1 AND estado = $4 AND expira > $5 RETURNING hash",
            {secret_hash(code), std::string(authorize ? AUTHORIZED : REFUSED), std::string(email), std::string(PENDING),
             s.now(), std::string(peer)});
        done = !rows.empty();
    });
    return done;
}

std::expected<void, Refusal> change_password(Service& s, std::string_view email, std::string_view current,
                                             std::string_view fresh, std::string_view peer) {
    if (auto problem = password_problem(fresh)) return std::unexpected(Refusal{400, *problem});
    if (auto ok = check_password(s, std::string(email), current, peer); !ok) {
        if (ok.error().status == 401) return std::unexpected(Refusal{401, "a senha atual não confere"});
        return std::unexpected(ok.error());
    }
    auto done = set_account_password(s, email, fresh);
    if (!done) return std::unexpected(Refusal{400, done.error()});
    return {};
}

std::vector<Device> devices_of(Service& s, std::string_view email) {
    std::vector<Device> out;
    s.db.transact([&](Transaction& t) {
        const Rows rows = t.run(
            "SELECT id, maquina, versao, criado, ultimo_uso, revogado, pedido_de, autorizado_de FROM dispositivos "
            "WHERE email = $1 ORDER BY revogado, ultimo_uso DESC, id",
            {std::string(email)});
        for (const Row& r : rows)
            out.push_back({r.text(0), r.text(1), r.text(2), r.integer(3), r.integer(4), r.integer(5), r.text(6),
                           r.text(7)});
    });
    return out;
}

bool revoke_device(Service& s, std::string_view email, std::string_view device_id) {
    bool done = false;
    s.db.transact([&](Transaction& t) {
        done = !t.run("UPDATE dispositivos SET revogado = $3 WHERE id = $1 AND email = $2 AND revogado = 0 RETURNING id",
                      {std::string(device_id), std::string(email), s.now()})
                    .empty();
    });
    return done;
}

bool account_exists(Service& s, std::string_view email) {
    bool found = false;
    s.db.transact([&](Transaction& t) {
        found = !t.run("SELECT email FROM usuarios WHERE email = $1", {std::string(email)}).empty();
    });
    return found;
}

std::expected<void, std::string> create_account(Service& s, std::string_view email, std::string_view password) {
    if (auto problem = password_problem(password)) return std::unexpected(*problem);
    auto hash = hash_password(password);
    if (!hash) return std::unexpected(hash.error());
    bool created = false;
    s.db.transact([&](Transaction& t) {
        created = !t.run("INSERT INTO usuarios (email, senha, ativo, criado) VALUES ($1, $2, 1, $3) "
                         "ON CONFLICT (email) DO NOTHING RETURNING email",
                         {std::string(email), *hash, s.now()})
                       .empty();
    });
    if (!created) return std::unexpected("já existe uma conta com o e-mail " + std::string(email));
    return {};
}

std::expected<void, std::string> set_account_password(Service& s, std::string_view email, std::string_view password) {
    if (auto problem = password_problem(password)) return std::unexpected(*problem);
    auto hash = hash_password(password);
    if (!hash) return std::unexpected(hash.error());
    bool found = false;
    s.db.transact([&](Transaction& t) {
        found = !t.run("UPDATE usuarios SET senha = $2 WHERE email = $1 RETURNING email", {std::string(email), *hash})
                     .empty();
        // A new password ends every browser session of the account.
        if (found) t.run("DELETE FROM sessoes WHERE email = $1", {std::string(email)});
    });
    if (!found) return std::unexpected("não existe conta com o e-mail " + std::string(email));
    return {};
}

std::expected<void, std::string> deactivate_account(Service& s, std::string_view email) {
    bool found = false;
    s.db.transact([&](Transaction& t) {
        found = !t.run("UPDATE usuarios SET ativo = 0 WHERE email = $1 RETURNING email", {std::string(email)}).empty();
        if (found) t.run("DELETE FROM sessoes WHERE email = $1", {std::string(email)});
    });
    if (!found) return std::unexpected("não existe conta com o e-mail " + std::string(email));
    return {};
}

void set_ai(Service& s, std::string_view account, const model::AiConfig& config, int64_t daily_limit) {
    const std::string sealed = seal(s.key, config.chave.reveal_for_wire());
    s.db.transact([&](Transaction& t) {
        t.run("INSERT INTO ia (conta, ligada, motivo, endereco, modelo, chave_selada, pensar, tempo, instrucoes, "
              "formato, atualizado, limite_diario) VALUES ($1, 1, '', $2, $3, $4, $5, $6, $7, $8, $9, $10) "
              "ON CONFLICT (conta) DO UPDATE SET ligada = 1, motivo = '', endereco = excluded.endereco, "
              "modelo = excluded.modelo, chave_selada = excluded.chave_selada, pensar = excluded.pensar, "
              "tempo = excluded.tempo, instrucoes = excluded.instrucoes, formato = excluded.formato, "
              "atualizado = excluded.atualizado, limite_diario = excluded.limite_diario",
              {std::string(account), config.endereco, config.modelo, sealed, int64_t(config.pensar ? 1 : 0),
               int64_t(config.tempoLimiteSegundos), config.instrucoes, config.formato, s.now(), daily_limit});
    });
}

void switch_ai_off(Service& s, std::string_view account, std::string_view motivo) {
    s.db.transact([&](Transaction& t) {
        t.run("INSERT INTO ia (conta, ligada, motivo, atualizado) VALUES ($1, 0, $2, $3) "
              "ON CONFLICT (conta) DO UPDATE SET ligada = 0, motivo = excluded.motivo, atualizado = excluded.atualizado",
              {std::string(account), std::string(motivo), s.now()});
    });
}

}  // namespace server
