/*
 * Server side of accounts: password checks with attempt counters, a sign-in flow for a computer by
 * one-time code, browser sessions, device tokens and per-account AI settings, all kept in SQL
 * tables. A program starts with start_login, which stores only the hash of a random code. A
 * signed-in browser session (sign_in, session_email) approves or refuses the code with
 * decide_code, and the program's polls through complete_login spend an approved code into a device
 * token. Devices then fetch their AI configuration through ai_answer_for, which also stamps their
 * last use, and purge_expired clears old codes, counters and sessions and ends idle devices.
 * Attempts are counted in the leaky buckets of the limites table, and codes, sessions and device
 * tokens are stored only as their hashes.
 */
#include "server/accounts.h"

#include <pwquality.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "server/ai_relay.h"

namespace server {

namespace {

// The states of a row in codigos: a code starts pending, a browser makes it authorised or refused,
// and complete_login turns an authorised one into used when it makes the device.
constexpr std::string_view PENDING = "pendente";
constexpr std::string_view AUTHORIZED = "autorizado";
constexpr std::string_view REFUSED = "recusado";
constexpr std::string_view USED = "usado";

// One text for an unknown e-mail, a malformed e-mail and a wrong password, so the answer does not
// tell which accounts exist.
const std::string WRONG_LOGIN = "e-mail ou senha incorretos";
const std::string NOT_SIGNED_IN = "este computador não está conectado a uma conta — entre de novo";

// HTTP 429 with the shared text, the answer for every attempt refused by a full bucket.
Refusal too_many() { return {429, std::string(model::TOO_MANY_ATTEMPTS_TEXT)}; }

// A leaky bucket under `key` in the counters table: it holds `capacity` attempts and
// empties at `capacity` per window. Levels are kept in thousandths of an attempt.
struct Bucket {
    std::string key;
    // Attempts the bucket holds; 0 or less makes admit refuse every attempt, and admit_alone
    // refuses below 1 as well.
    int64_t capacity = 1;
    bool growing_delay = false;  // after a few failures, each one makes the next wait longer
};
// One attempt in the level's units, so leaking by fractions of an attempt stays in integer
// arithmetic: capacity 5 over 60 s leaks about 83 thousandths per second.
constexpr int64_t UNIT = 1000;

// At least one second, because the window divides in leaked, delay_after and the expiry
// computations.
int64_t window_of(const Service& s) { return std::max<int64_t>(s.settings.limits.window_seconds, 1); }

// What a bucket holds now: what it held, less what leaked out since it was written.
int64_t leaked(int64_t level, int64_t updated, int64_t now, int64_t capacity, int64_t window) {
    // Clamped so a clock that went back leaks nothing and a row older than a window is empty.
    // Example: level 3000, capacity 5, window 60, written 24 s ago gives 3000 − 24·5·1000/60 =
    // 1000.
    const int64_t elapsed = std::clamp<int64_t>(now - updated, 0, window);
    return std::max<int64_t>(0, level - elapsed * capacity * UNIT / window);
}

// The wait after `failures` recent failures: none for the first two, then 2, 4, 8… seconds,
// never longer than the bucket takes to let one attempt out.
int64_t delay_after(int64_t failures, int64_t capacity, int64_t window) {
    // Example with capacity 5 and window 60 (step 12): 3 failures wait 2 s, 4 wait 4, 5 wait 8, 6
    // or more wait 12; the shift is held to 30 so that many failures cannot overflow it.
    if (failures <= 2) return 0;
    const int64_t step = std::max<int64_t>(window / std::max<int64_t>(capacity, 1), 1);
    return std::min<int64_t>(int64_t(1) << std::min<int64_t>(failures - 2, 30), step);
}

// Counts one attempt in every bucket, or none when one of them is full or still making
// the caller wait: a refused attempt writes nothing. True when the attempt may go on.
bool admit(Transaction& t, Service& s, const std::vector<Bucket>& buckets) {
    const int64_t now = s.now();
    const int64_t window = window_of(s);
    // Advisory locks taken this way last until the transaction ends; the keys are sorted so two
    // attempts that share keys take them in one order and neither holds a lock the other is
    // waiting for.
    if (s.db.is_postgres()) {
        // Attempts under one key wait for each other, so that none is counted twice or lost.
        std::vector<std::string> keys;
        for (const Bucket& b : buckets) keys.push_back(b.key);
        std::sort(keys.begin(), keys.end());
        for (const std::string& key : keys) t.run("SELECT pg_advisory_xact_lock(74052, hashtext($1))", {key});
    }
    // Every bucket is read and checked before any is written, so a refusal by a later bucket
    // leaves the earlier ones as they were.
    std::vector<int64_t> levels;
    for (const Bucket& b : buckets) {
        const Rows rows = t.run("SELECT nivel, atualizado FROM limites WHERE chave = $1", {b.key});
        const int64_t level = rows.empty() ? 0 : leaked(rows[0].integer(0), rows[0].integer(1), now, b.capacity, window);
        // Refused when one more attempt would pass capacity: at capacity 5 a leaked level of 4200
        // would reach 5200 and is refused, while 4000 reaches exactly 5000 and passes.
        if (level + UNIT > b.capacity * UNIT) return false;
        // The failure count is the current level rounded to whole attempts, and the wait runs from
        // the last counted attempt, the row's atualizado; a key with no row never waits.
        if (b.growing_delay && !rows.empty() &&
            now < rows[0].integer(1) + delay_after((level + UNIT / 2) / UNIT, b.capacity, window))
            return false;
        levels.push_back(level);
    }
    for (size_t i = 0; i < buckets.size(); ++i) {
        const Bucket& b = buckets[i];
        const int64_t level = levels[i] + UNIT;
        const int64_t rate = b.capacity * UNIT;
        // expira is when the new level will have leaked out, rounded up: level 2000, capacity 5,
        // window 60 gives now + 24, and purge_expired deletes the row after that.
        const int64_t empty_at = now + (level * window + rate - 1) / rate;
        t.run("INSERT INTO limites (chave, nivel, atualizado, expira) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (chave) DO UPDATE SET nivel = excluded.nivel, atualizado = excluded.atualizado, "
              "expira = excluded.expira",
              {b.key, level, now, empty_at});
    }
    return true;
}

// `admit` for one bucket without a delay, in one statement of its own and no
// transaction (the frequent polls): the row is written only when the attempt fits.
bool admit_alone(Service& s, const Bucket& b) {
    const int64_t now = s.now();
    const int64_t window = window_of(s);
    const int64_t full = b.capacity * UNIT;
    // The stored row's leaked level by the same rule as leaked: a row older than a window is
    // empty, otherwise it loses elapsed·full/window and never goes below zero. $5 is the window,
    // $6 the full level, excluded.atualizado the new time.
    const std::string leaked_sql =
        "(CASE WHEN excluded.atualizado - limites.atualizado >= $5 THEN 0 "
        "WHEN limites.nivel - (excluded.atualizado - limites.atualizado) * $6 / $5 > 0 "
        "THEN limites.nivel - (excluded.atualizado - limites.atualizado) * $6 / $5 ELSE 0 END)";
    // A new key is inserted holding one attempt; an existing one is updated only when its leaked
    // level plus one attempt fits, and only then does RETURNING give a row. When the WHERE fails
    // nothing is written and no row comes back, which is the refusal.
    const std::string sql =
        "INSERT INTO limites (chave, nivel, atualizado, expira) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (chave) DO UPDATE SET nivel = " + leaked_sql + " + $2, atualizado = excluded.atualizado, "
        "expira = excluded.atualizado + ((" + leaked_sql + " + $2) * $5 + $6 - 1) / $6 "
        "WHERE " + leaked_sql + " + $2 <= $6 RETURNING nivel";
    // With capacity below 1 nothing can fit; returning here also keeps a zero full out of the
    // divisions in the statement.
    if (full < UNIT) return false;
    // $2 is one attempt and $4 the expiry of a fresh row holding it: capacity 30 and window 60
    // give now + (60000 + 29999) / 30000 = now + 2.
    return !s.db.run(sql, {b.key, UNIT, now, now + (UNIT * window + full - 1) / full, window, full}).empty();
}

// Separate prefixes keep the two password counters apart in limites; the pair counter is the one
// given the growing delay.
std::string pair_key(const std::string& email, std::string_view peer) {
    return "senha-conta-endereco:" + email + "|" + std::string(peer);
}
std::string address_key(std::string_view peer) { return "senha-endereco:" + std::string(peer); }

// A hash with the service's own parameters, for the comparison made when no account
// exists, so that an unknown e-mail takes as long as a wrong password.
const std::string& decoy_hash() {
    // Hashed once, on first use, and kept for the life of the process.
    static const std::string hash = hash_password("senha que não abre nenhuma conta").value_or("");
    return hash;
}

// Password check with its counters: the attempt is counted before the check, per account
// and per address, in one transaction; the slow hash comparison runs after it.
std::expected<void, Refusal> check_password(Service& s, const std::string& email, std::string_view password,
                                            std::string_view peer) {
    bool admitted = false;
    std::optional<std::string> stored;
    // The attempt is counted before the slow comparison, so that attempts sent at once
    // cannot all pass; the count is taken back when the password is right.
    s.db.transact([&](Transaction& t) {
        // Per account-and-address with the growing delay and per address without it; both are
        // counted or neither.
        admitted = admit(t, s,
                         {{pair_key(email, peer), s.settings.limits.password_per_account, true},
                          {address_key(peer), s.settings.limits.password_per_address, false}});
        if (!admitted) return;
        // Only active accounts are read, so a deactivated one fails exactly like an unknown
        // e-mail.
        const Rows rows = t.run("SELECT senha FROM usuarios WHERE email = $1 AND ativo = 1", {email});
        if (!rows.empty()) stored = rows[0].text(0);
    });
    if (!admitted) return std::unexpected(too_many());
    // The comparison runs first, against the decoy when no account was found, and only after it
    // does a missing account make the result false.
    const bool ok = password_matches(stored ? *stored : decoy_hash(), password) && stored;
    if (!ok) return std::unexpected(Refusal{401, WRONG_LOGIN});
    // After a right password the pair counter is deleted and the address counter loses one
    // attempt, so the address's other failures stay counted.
    s.db.transact([&](Transaction& t) {
        t.run("DELETE FROM limites WHERE chave = $1", {pair_key(email, peer)});
        t.run("UPDATE limites SET nivel = CASE WHEN nivel > $2 THEN nivel - $2 ELSE 0 END WHERE chave = $1",
              {address_key(peer), UNIT});
    });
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
    // 254 bytes, counted after the trim.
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

// Gives a Portuguese text for the first problem found, or nothing when the password is accepted.
std::optional<std::string> password_problem(std::string_view password, std::string_view email) {
    size_t characters = 0;
    // Counts code points: each byte that is not a UTF-8 continuation byte starts one, so "ação" is
    // 6 bytes and 4 characters.
    for (char c : password) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters < 10) return "a senha precisa de pelo menos 10 caracteres";
    // This upper limit is in bytes, not characters.
    if (password.size() > 1024) return "a senha pode ter no máximo 1024 caracteres";
    // Checked before the C-string calls below, which would stop at the first null and judge only
    // what comes before it.
    if (password.find('\0') != std::string_view::npos) return "a senha não pode ter o caractere nulo";
    // libpwquality with the system's settings (/etc/security/pwquality.conf) and the
    // cracklib dictionary; its own texts are English, so each refusal is told here.
    static std::mutex guard;  // cracklib keeps its dictionary in shared state
    std::lock_guard lock(guard);
    pwquality_settings_t* settings = pwquality_default_settings();
    // Without settings the password is not judged any further and is accepted.
    if (!settings) return std::nullopt;
    // A null path reads the library's default configuration; the minimum length is then forced to
    // 10, matching the check above whatever that file says.
    pwquality_read_config(settings, nullptr, nullptr);
    pwquality_set_int_value(settings, PWQ_SETTING_MIN_LENGTH, 10);
    const std::string text(password);
    // The part of the e-mail before '@', or the whole text when it has none, passed as the user
    // name so the password may not contain it.
    const std::string user(email.substr(0, email.find('@')));
    // The auxiliary text of a dictionary refusal is cracklib's own static text: read, never freed.
    void* aux = nullptr;
    int score = pwquality_check(settings, text.c_str(), nullptr, user.empty() ? nullptr : user.c_str(), &aux);
    // The check runs again without the dictionary only when cracklib reports an auxiliary text
    // that speaks of loading a dictionary.
    if (score == PWQ_ERROR_CRACKLIB_CHECK && aux) {
        const std::string why = static_cast<const char*>(aux);
        // No dictionary installed: judged without one rather than refusing every password.
        if (why.find("dictionary") != std::string::npos && why.find("load") != std::string::npos) {
            pwquality_set_int_value(settings, PWQ_SETTING_DICT_CHECK, 0);
            score = pwquality_check(settings, text.c_str(), nullptr, user.empty() ? nullptr : user.c_str(), nullptr);
        }
    }
    pwquality_free_settings(settings);
    // Non-negative is a quality score and accepted; negatives are libpwquality error codes, each
    // given a Portuguese text below.
    if (score >= 0) return std::nullopt;
    switch (score) {
        case PWQ_ERROR_CRACKLIB_CHECK:
            return "a senha é fácil de adivinhar (parece uma palavra de dicionário ou uma sequência comum): "
                   "escolha outra, de preferência uma frase com várias palavras";
        case PWQ_ERROR_USER_CHECK:
            return "a senha não pode conter o nome do e-mail da conta";
        case PWQ_ERROR_PALINDROME:
            return "a senha não pode ser igual de trás para frente";
        case PWQ_ERROR_MIN_LENGTH:
            return "a senha precisa de pelo menos 10 caracteres";
        case PWQ_ERROR_MIN_CLASSES:
        case PWQ_ERROR_MIN_DIGITS:
        case PWQ_ERROR_MIN_UPPERS:
        case PWQ_ERROR_MIN_LOWERS:
        case PWQ_ERROR_MIN_OTHERS:
            return "a senha precisa misturar mais tipos de caracteres (minúsculas, maiúsculas, números, sinais)";
        case PWQ_ERROR_MAX_CONSECUTIVE:
        case PWQ_ERROR_MAX_CLASS_REPEAT:
        case PWQ_ERROR_MAX_SEQUENCE:
            return "a senha repete caracteres ou segue uma sequência (como 1234 ou abcd): escolha outra";
        case PWQ_ERROR_BAD_WORDS:
            return "a senha contém uma palavra proibida: escolha outra";
        default:
            return "a senha é fraca demais: escolha outra, de preferência uma frase com várias palavras";
    }
}

// The first 16 characters of the key's signature over the e-mail under the label "conta-id": under
// one key the same e-mail always gives the same id, and events carry this id rather than the
// address.
std::string account_id(const ServerKey& key, std::string_view email) {
    return sign(key, "conta-id", email).substr(0, 16);
}

void record(Service& s, const EventSource& source, std::string_view event, std::string_view email,
            const EventFields& extra) {
    if (!s.events) return;
    // Events with no account carry an empty id.
    s.events->write(event, source, email.empty() ? std::string() : account_id(s.key, email), extra, s.now());
}

std::expected<model::LoginStart, Refusal> start_login(Service& s, const model::LoginStartRequest& r,
                                                      std::string_view peer) {
    // Only its hash is stored; the clear code goes back to the program once, both as codigo and
    // inside the URL a browser opens.
    const std::string code = random_urlsafe(24);
    bool admitted = false;
    const int64_t now = s.now();
    s.db.transact([&](Transaction& t) {
        // Counted per machine and per address with no growing delay; when refused, admit has
        // written nothing and no code is made.
        admitted = admit(t, s,
                         {{"iniciar-maquina:" + r.maquina, s.settings.limits.start_per_machine},
                          {"iniciar-endereco:" + std::string(peer), s.settings.limits.start_per_address}});
        if (!admitted) return;
        // The row starts pending with no e-mail; decide_code fills in the e-mail and the deciding
        // address.
        t.run("INSERT INTO codigos (hash, maquina, versao, criado, expira, estado, email, endereco) "
              "VALUES ($1, $2, $3, $4, $5, $6, NULL, $7)",
              {secret_hash(code), r.maquina, r.versao, now, now + s.settings.code_life_seconds, std::string(PENDING),
               std::string(peer)});
    });
    if (!admitted) return std::unexpected(too_many());
    model::LoginStart out;
    out.codigo = code;
    out.url = s.settings.public_base + "/conta/entrar?codigo=" + code;
    out.intervaloSegundos = s.settings.poll_interval_seconds;
    out.expiraEmSegundos = s.settings.code_life_seconds;
    return out;
}

// Answers one poll from the computer that started the code: expired, pending, refused, or
// authorised with a new device token.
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
    // Counted only after the machine matches, so polls naming another computer do not use up this
    // code's allowance.
    if (!admit_alone(s, {"consulta-codigo:" + hash, s.settings.limits.polls_per_code})) return std::unexpected(too_many());
    const std::string& state = rows[0].text(1);
    // Expiry is checked before the state, so an authorised code past its end answers expired; any
    // other state, such as used, answers expired too.
    if (rows[0].integer(2) <= now) return LoginPoll{model::LOGIN_EXPIRED, {}, {}, {}};
    if (state == PENDING) return LoginPoll{model::LOGIN_PENDING, {}, {}, {}};
    if (state == REFUSED) return LoginPoll{model::LOGIN_REFUSED, {}, {}, {}};
    if (state != AUTHORIZED) return LoginPoll{model::LOGIN_EXPIRED, {}, {}, {}};
    // Stays refused when the update below returns nothing: another poll spent the code first, or
    // the account was deactivated after authorising it.
    LoginPoll out{model::LOGIN_REFUSED, {}, {}, {}};
    s.db.transact([&](Transaction& t) {
        // The code is spent in the same transaction that makes the device; the update checks
        // the state again, so two polls cannot both spend it.
        const Rows spent = t.run(
            "UPDATE codigos SET estado = $2 WHERE hash = $1 AND estado = $3 AND email IN "
            "(SELECT email FROM usuarios WHERE ativo = 1) RETURNING email",
            {hash, std::string(USED), std::string(AUTHORIZED)});
        if (spent.empty()) return;
        const std::string email = spent[0].text(0);
        // A new sign-in from a computer replaces the device it had in this account.
        std::vector<std::string> old;
        // Only this account's active devices on the same machine are replaced; its devices on
        // other computers stay.
        for (const Row& row : t.run("SELECT id FROM dispositivos WHERE email = $1 AND maquina = $2 AND revogado = 0",
                                    {email, r.maquina}))
            old.push_back(row.text(0));
        std::vector<std::string> replaced = end_devices(t, now, old);
        // The clear token leaves only in the answer and the table holds its hash; versao and the
        // requesting address come from the code row read at the start, the authorising one from
        // autorizado_de.
        std::string token = new_device_token();
        // The devices it replaces end with their AI relay keys.
        t.run("INSERT INTO dispositivos (id, token_hash, email, maquina, versao, criado, ultimo_uso, revogado, "
              "pedido_de, autorizado_de) VALUES ($1, $2, $3, $4, $5, $6, $6, 0, $7, $8)",
              {new_device_id(), secret_hash(token), email, r.maquina, rows[0].text(4), now, rows[0].text(5),
               rows[0].text(6)});
        out = LoginPoll{model::LOGIN_AUTHORIZED, std::move(token), email, std::move(replaced)};
    });
    return out;
}

// Ends the active device whose token hash and machine both match; when none does, ended is empty
// and email stays empty.
SignedOut sign_out_device(Service& s, const model::DeviceRequest& r) {
    const std::string hash = secret_hash(r.token.reveal_for_wire());
    SignedOut out;
    s.db.transact([&](Transaction& t) {
        std::vector<std::string> ids;
        for (const Row& row : t.run("SELECT id, email FROM dispositivos WHERE token_hash = $1 AND maquina = $2 "
                                    "AND revogado = 0",
                                    {hash, r.maquina})) {
            ids.push_back(row.text(0));
            out.email = row.text(1);
        }
        out.ended = end_devices(t, s.now(), ids);
    });
    return out;
}

// Answers a device's AI fetch: a switched-off answer with a reason, or a configuration that points
// at the service's relay.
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
        "WHERE d.token_hash = $1 AND d.revogado = 0 AND u.ativo = 1 AND d.ultimo_uso > $3",
        {hash, std::string(DEFAULT_AI_ACCOUNT), now - s.settings.device_idle_seconds});
    // Idle devices are filtered in the query itself by last use older than device_idle_seconds, so
    // they get the same not-signed-in answer as a revoked or unknown token.
    if (found.empty() || !same_secret(found[0].text(1), r.maquina)) return model::ai_switched_off_answer(NOT_SIGNED_IN);
    const Row& row = found[0];
    // The time of last use moves in steps, so most fetches write nothing.
    if (row.integer(2) < now - s.settings.device_use_step_seconds)
        s.db.run("UPDATE dispositivos SET ultimo_uso = $2 WHERE id = $1 AND ultimo_uso < $3",
                 {row.text(0), now, now - s.settings.device_use_step_seconds});
    // The account's own AI when it has one, else the default.
    const size_t c = row.is_null(3) ? 12 : 3;
    // Columns from c: ligada, motivo, endereco, modelo, chave_selada, pensar, tempo, instrucoes,
    // formato; c is 3 for the account's own row and 12 for the default's, so with neither row this
    // sees the default's null.
    if (row.is_null(c)) return model::ai_switched_off_answer("nenhuma IA configurada para esta conta");
    // Switched off: the stored reason when there is one, else a general text; the sealed key is
    // not opened in this case.
    if (row.integer(c) == 0)
        return model::ai_switched_off_answer(row.text(c + 1).empty() ? "IA desligada para esta conta"
                                                                     : row.text(c + 1));
    // The sealed key is only tested here; the device never receives it, and the stored address at
    // c + 2 is not sent either.
    if (!unseal(s.key, row.text(c + 4)))
        return model::ai_switched_off_answer("a configuração de IA desta conta não pôde ser lida no servidor");
    // The provider's key stays here: the program calls the service's relay, with a key of
    // this device alone, which each fetch replaces.
    model::AiConfig config;
    config.endereco = relay_address(s);
    config.modelo = row.text(c + 3);
    config.chave = base::Secret(new_relay_key(s, row.text(0)));
    config.pensar = row.integer(c + 5) != 0;
    // Clamped into 0..UINT32_MAX, so a negative stored time becomes 0.
    config.tempoLimiteSegundos = uint32_t(std::clamp<int64_t>(row.integer(c + 6), 0, UINT32_MAX));
    config.instrucoes = row.text(c + 7);
    config.formato = row.text(c + 8);
    return model::ai_config_answer(config);
}

// The length cap keeps overlong input from being hashed; only pending codes not yet expired are
// found.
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
    // A malformed e-mail gets the wrong-login answer without counting an attempt.
    if (!email) return std::unexpected(Refusal{401, WRONG_LOGIN});
    if (auto ok = check_password(s, *email, password, peer); !ok) return std::unexpected(ok.error());
    // 32 random bytes: the browser keeps the clear value, the table its hash, and usado starts at
    // the creation time.
    std::string session = random_urlsafe(32);
    const int64_t now = s.now();
    s.db.transact([&](Transaction& t) {
        t.run("INSERT INTO sessoes (hash, email, criado, expira, usado) VALUES ($1, $2, $3, $4, $3)",
              {secret_hash(session), *email, now, now + s.settings.session_life_seconds});
    });
    return session;
}

std::optional<std::string> session_email(Service& s, std::string_view session) {
    // Nothing when the session is unknown, expired, idle longer than session_idle_seconds or
    // belongs to a deactivated account.
    if (session.empty() || session.size() > 128) return std::nullopt;
    const int64_t now = s.now();
    const std::string hash = secret_hash(session);
    const Rows rows = s.db.run(
        "SELECT s.email, s.usado FROM sessoes s JOIN usuarios u ON u.email = s.email "
        "WHERE s.hash = $1 AND s.expira > $2 AND s.usado > $3 AND u.ativo = 1",
        {hash, now, now - s.settings.session_idle_seconds});
    if (rows.empty()) return std::nullopt;
    // The time of last use moves in steps of a minute, so most pages write nothing.
    if (rows[0].integer(1) < now - 60) s.db.run("UPDATE sessoes SET usado = $2 WHERE hash = $1", {hash, now});
    return rows[0].text(0);
}

void end_session(Service& s, std::string_view session) {
    // Deleting an unknown hash does nothing.
    s.db.transact([&](Transaction& t) { t.run("DELETE FROM sessoes WHERE hash = $1", {secret_hash(session)}); });
}

// Only a pending, unexpired code can be decided, and only once: the state guard in the WHERE makes
// a second decision, or one on an expired code, return false. Whether the account is active is
// checked later, when complete_login spends the code.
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
                                             std::string_view fresh, std::string_view peer, bool end_devices) {
    // The new password is judged before the current one is checked, so a weak new password costs
    // no counted attempt.
    if (auto problem = password_problem(fresh, email)) return std::unexpected(Refusal{400, *problem});
    if (auto ok = check_password(s, std::string(email), current, peer); !ok) {
        // Only the 401 is reworded; a 429 from the counters passes through unchanged.
        if (ok.error().status == 401) return std::unexpected(Refusal{401, "a senha atual não confere"});
        return std::unexpected(ok.error());
    }
    // set_account_password judges and hashes the new password again, deletes every session of the
    // account and, when asked, ends its devices.
    auto done = set_account_password(s, email, fresh, end_devices);
    if (!done) return std::unexpected(Refusal{400, done.error()});
    return {};
}

std::vector<Device> devices_of(Service& s, std::string_view email) {
    std::vector<Device> out;
    s.db.transact([&](Transaction& t) {
        // revogado is 0 while active and the revocation time after, so the ordering puts active
        // devices first, then latest use, with id breaking ties.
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
        // Scoped by e-mail, so an account can end only its own devices; false when the id is
        // unknown, another account's or already ended.
        const Rows rows = t.run("SELECT id FROM dispositivos WHERE id = $1 AND email = $2 AND revogado = 0",
                                {std::string(device_id), std::string(email)});
        if (!rows.empty()) done = !end_devices(t, s.now(), {rows[0].text(0)}).empty();
    });
    return done;
}

// Ends each listed device still active, stamping revogado with now; only ids this call ended are
// returned, so a repeated id or one already revoked is left out.
std::vector<std::string> end_devices(Transaction& t, int64_t now, const std::vector<std::string>& ids) {
    std::vector<std::string> ended;
    for (const std::string& id : ids)
        if (!t.run("UPDATE dispositivos SET revogado = $2 WHERE id = $1 AND revogado = 0 RETURNING id", {id, now}).empty())
            ended.push_back(id);
    return ended;
}

namespace {
// Every device of the account still in use.
std::vector<std::string> active_devices(Transaction& t, const std::string& email) {
    std::vector<std::string> ids;
    for (const Row& row : t.run("SELECT id FROM dispositivos WHERE email = $1 AND revogado = 0", {email}))
        ids.push_back(row.text(0));
    return ids;
}
}  // namespace

// Removes old codes, empty counters and finished sessions and ends idle devices in one
// transaction, then records an event for each device it ended.
void purge_expired(Service& s) {
    const int64_t now = s.now();
    std::vector<std::pair<std::string, std::string>> idle;  // device, account
    s.db.transact([&](Transaction& t) {
        // Codes are kept a day past their end, so that a late poll still reads "expirado".
        t.run("DELETE FROM codigos WHERE expira < $1", {now - 86400});
        // A counter past its expira has leaked empty, so deleting it changes no later decision.
        t.run("DELETE FROM limites WHERE expira <= $1", {now});
        // Sessions go when past their end or idle, the same rule session_email applies when
        // reading them.
        t.run("DELETE FROM sessoes WHERE expira <= $1 OR usado <= $2", {now, now - s.settings.session_idle_seconds});
        std::vector<std::string> ids;
        std::map<std::string, std::string> owner;
        for (const Row& row : t.run("SELECT id, email FROM dispositivos WHERE revogado = 0 AND ultimo_uso <= $1",
                                    {now - s.settings.device_idle_seconds})) {
            ids.push_back(row.text(0));
            owner[row.text(0)] = row.text(1);
        }
        for (const std::string& id : end_devices(t, now, ids)) idle.emplace_back(id, owner[id]);
    });
    // Events are written after the transaction, only for the ids end_devices actually ended, each
    // with the owner read in the same query.
    for (const auto& [id, email] : idle)
        record(s, {"servico", "-"}, "dispositivo_revogado", email, {{"dispositivo", id}, {"motivo", "sem uso"}});
}

// Counts deactivated accounts too, since no ativo filter is applied.
bool account_exists(Service& s, std::string_view email) {
    bool found = false;
    s.db.transact([&](Transaction& t) {
        found = !t.run("SELECT email FROM usuarios WHERE email = $1", {std::string(email)}).empty();
    });
    return found;
}

// The e-mail is stored as given; ON CONFLICT makes a second account with the same e-mail fail
// without writing, including when the first was deactivated.
std::expected<void, std::string> create_account(Service& s, std::string_view email, std::string_view password) {
    if (auto problem = password_problem(password, email)) return std::unexpected(*problem);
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

// Returns how many devices were ended, 0 unless end_devices_too is set.
std::expected<size_t, std::string> set_account_password(Service& s, std::string_view email, std::string_view password,
                                                        bool end_devices_too) {
    if (auto problem = password_problem(password, email)) return std::unexpected(*problem);
    auto hash = hash_password(password);
    if (!hash) return std::unexpected(hash.error());
    bool found = false;
    size_t ended = 0;
    const std::string account(email);
    s.db.transact([&](Transaction& t) {
        found = !t.run("UPDATE usuarios SET senha = $2 WHERE email = $1 RETURNING email", {account, *hash}).empty();
        if (!found) return;
        // A new password ends every browser session of the account.
        t.run("DELETE FROM sessoes WHERE email = $1", {account});
        if (end_devices_too) ended = end_devices(t, s.now(), active_devices(t, account)).size();
    });
    if (!found) return std::unexpected("não existe conta com o e-mail " + account);
    return ended;
}

// The account row stays with ativo = 0; every session is deleted, every active device ended, and
// the count of ended devices returned.
std::expected<size_t, std::string> deactivate_account(Service& s, std::string_view email) {
    bool found = false;
    size_t ended = 0;
    const std::string account(email);
    s.db.transact([&](Transaction& t) {
        found = !t.run("UPDATE usuarios SET ativo = 0 WHERE email = $1 RETURNING email", {account}).empty();
        if (!found) return;
        t.run("DELETE FROM sessoes WHERE email = $1", {account});
        ended = end_devices(t, s.now(), active_devices(t, account)).size();
    });
    if (!found) return std::unexpected("não existe conta com o e-mail " + account);
    return ended;
}

void set_ai(Service& s, std::string_view account, const model::AiConfig& config, int64_t daily_limit) {
    // The provider key is sealed with the server key before the transaction and stored only in
    // sealed form; ai_answer_for only tests that it opens.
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

// Keeps the account's other AI settings when a row exists; with ligada = 0, ai_answer_for answers
// with motivo before reading any other column, and this row of the account's own hides the default
// one.
void switch_ai_off(Service& s, std::string_view account, std::string_view motivo) {
    s.db.transact([&](Transaction& t) {
        t.run("INSERT INTO ia (conta, ligada, motivo, atualizado) VALUES ($1, 0, $2, $3) "
              "ON CONFLICT (conta) DO UPDATE SET ligada = 0, motivo = excluded.motivo, atualizado = excluded.atualizado",
              {std::string(account), std::string(motivo), s.now()});
    });
}

}  // namespace server
