#include "server/database.h"

#include <charconv>

namespace server {

const std::string& Row::text(size_t i) const {
    static const std::string empty;
    const auto& cell = cells.at(i);
    return cell ? *cell : empty;
}

int64_t Row::integer(size_t i) const {
    const std::string& t = text(i);
    int64_t value = 0;
    std::from_chars(t.data(), t.data() + t.size(), value);
    return value;
}

namespace {

// The schema, one step per entry; a step once released never changes.
constexpr std::string_view MIGRATIONS[] = {
    // 1: accounts, devices, sign-in codes, browser sessions, AI settings, counters.
    R"(CREATE TABLE usuarios (
        email TEXT PRIMARY KEY,
        senha TEXT NOT NULL,
        ativo BIGINT NOT NULL,
        criado BIGINT NOT NULL);
    CREATE TABLE dispositivos (
        id TEXT PRIMARY KEY,
        token_hash TEXT NOT NULL UNIQUE,
        email TEXT NOT NULL REFERENCES usuarios(email),
        maquina TEXT NOT NULL,
        versao TEXT NOT NULL,
        criado BIGINT NOT NULL,
        ultimo_uso BIGINT NOT NULL,
        revogado BIGINT NOT NULL);
    CREATE INDEX dispositivos_email ON dispositivos(email);
    CREATE TABLE codigos (
        hash TEXT PRIMARY KEY,
        maquina TEXT NOT NULL,
        versao TEXT NOT NULL,
        criado BIGINT NOT NULL,
        expira BIGINT NOT NULL,
        estado TEXT NOT NULL,
        email TEXT);
    CREATE INDEX codigos_expira ON codigos(expira);
    CREATE TABLE sessoes (
        hash TEXT PRIMARY KEY,
        email TEXT NOT NULL REFERENCES usuarios(email),
        criado BIGINT NOT NULL,
        expira BIGINT NOT NULL);
    CREATE TABLE ia (
        conta TEXT PRIMARY KEY,
        ligada BIGINT NOT NULL,
        motivo TEXT NOT NULL,
        endereco TEXT,
        modelo TEXT,
        chave_selada TEXT,
        pensar BIGINT,
        tempo BIGINT,
        instrucoes TEXT,
        formato TEXT,
        atualizado BIGINT NOT NULL);
    CREATE TABLE limites (
        chave TEXT PRIMARY KEY,
        janela BIGINT NOT NULL,
        contagem BIGINT NOT NULL);)",
    // 2: counters as leaky buckets that say when they are empty again; the last use of a
    // browser session, which ends after a while unused; devices looked up by computer.
    R"(DROP TABLE limites;
    CREATE TABLE limites (
        chave TEXT PRIMARY KEY,
        nivel BIGINT NOT NULL,
        atualizado BIGINT NOT NULL,
        expira BIGINT NOT NULL);
    CREATE INDEX limites_expira ON limites(expira);
    ALTER TABLE sessoes ADD COLUMN usado BIGINT NOT NULL DEFAULT 0;
    CREATE INDEX sessoes_expira ON sessoes(expira);
    CREATE INDEX dispositivos_maquina ON dispositivos(email, maquina);)",
    // 3: where each sign-in came from and who authorised it, the AI relay's key on the
    // device it belongs to (it ends with the device), and the AI's use per account and day.
    R"(ALTER TABLE codigos ADD COLUMN endereco TEXT;
    ALTER TABLE codigos ADD COLUMN autorizado_de TEXT;
    ALTER TABLE dispositivos ADD COLUMN pedido_de TEXT;
    ALTER TABLE dispositivos ADD COLUMN autorizado_de TEXT;
    ALTER TABLE dispositivos ADD COLUMN chave_ia_hash TEXT;
    CREATE UNIQUE INDEX dispositivos_chave_ia ON dispositivos(chave_ia_hash);
    ALTER TABLE ia ADD COLUMN limite_diario BIGINT;
    CREATE TABLE ia_uso (
        conta TEXT NOT NULL,
        dia BIGINT NOT NULL,
        contagem BIGINT NOT NULL,
        PRIMARY KEY (conta, dia));)",
};

// Statements of one migration, split at ";" (the schema holds no ";" inside a statement).
std::vector<std::string> statements(std::string_view script) {
    std::vector<std::string> out;
    while (!script.empty()) {
        const size_t end = script.find(';');
        std::string_view part = script.substr(0, end);
        if (part.find_first_not_of(" \n\t\r") != std::string_view::npos) out.emplace_back(part);
        if (end == std::string_view::npos) break;
        script.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

std::expected<void, std::string> migrate(Database& db) {
    try {
        db.transact([&](Transaction& t) {
            // Several instances may start at once on one PostgreSQL: one migrates, the others wait.
            if (db.is_postgres()) t.run("SELECT pg_advisory_xact_lock(7405220128)");
            t.run("CREATE TABLE IF NOT EXISTS migracoes (numero BIGINT PRIMARY KEY, aplicada BIGINT NOT NULL)");
            const Rows done = t.run("SELECT COALESCE(MAX(numero), 0) FROM migracoes");
            const int64_t current = done.empty() ? 0 : done[0].integer(0);
            const int64_t known = int64_t(std::size(MIGRATIONS));
            if (current > known)
                throw DatabaseError("o banco tem a migração " + std::to_string(current) +
                                    ", mais nova que este programa (" + std::to_string(known) + ")");
            for (int64_t n = current + 1; n <= known; ++n) {
                for (const std::string& sql : statements(MIGRATIONS[n - 1])) t.run(sql);
                t.run("INSERT INTO migracoes (numero, aplicada) VALUES ($1, $2)",
                      {n, int64_t(std::time(nullptr))});
            }
        });
    } catch (const DatabaseError& e) {
        return std::unexpected(std::string("migração do banco falhou: ") + e.what());
    }
    return {};
}

}  // namespace server
