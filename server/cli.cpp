/*
 * Runs the lousaviva-conta command line: it parses the arguments, checks each option against the
 * command it belongs to, and then either serves or runs one administrative command. parse splits
 * the arguments into positional words, value options and flags. command_name and check_options
 * match these against value_options before anything is opened. Serving opens storage and the event
 * log, then binds the listener and runs it, with a signal-waiting thread and a periodic purge
 * thread beside it. Administration checks all of its input, reads any password, then opens storage
 * and makes one account-service call. The exit status is 0 on success, 1 on a runtime failure and
 * 2 on a usage error.
 */
#include "server/cli.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "model/web_address.h"
#include "server/edge.h"
#include "server/ai_relay.h"
#include "server/listener.h"
#include "server/pages.h"

namespace server {

namespace {

// The defaults printed here (port 8787, 32 threads, purge every 60 s, 16 AI calls, and others) are
// written separately from the fallbacks passed to number_option in serve, so a change to one has
// to be repeated in the other.
constexpr std::string_view HELP = R"(lousaviva-conta — serviço de contas do Lousaviva

Uso:
  lousaviva-conta [--porta N] [--dados PASTA] [--banco postgresql://… | --banco-arquivo ARQUIVO]
                  [--endereco-publico URL] [--certificado ARQUIVO --chave ARQUIVO]
      Serve as contas. Sem certificado, serve HTTP só em 127.0.0.1 (uso local ou
      atrás de um proxy com TLS); com --certificado e --chave, serve HTTPS.
      Para com SIGTERM ou Ctrl+C.

  lousaviva-conta usuario criar EMAIL        cria uma conta (senha lida da entrada padrão)
  lousaviva-conta usuario senha EMAIL [--manter-dispositivos]
      troca a senha (lida da entrada padrão); desconecta todos os computadores da
      conta, a menos que se dê --manter-dispositivos
  lousaviva-conta usuario desativar EMAIL    desativa a conta
  lousaviva-conta dispositivos EMAIL         lista os computadores da conta
  lousaviva-conta revogar EMAIL DISPOSITIVO  desconecta um computador
  lousaviva-conta ia definir (EMAIL | --padrao) --endereco URL --modelo NOME
        --chave-arquivo ARQUIVO --pensar sim|nao --tempo SEGUNDOS
        --instrucoes-arquivo ARQUIVO --formato-arquivo ARQUIVO [--limite-diario N]
      define a IA da conta (ou, com --padrao, a de toda conta sem IA própria).
      A chave do provedor fica selada no servidor: o programa recebe o endereço
      do próprio serviço (/api/ia/v1) e uma chave só daquele computador, e o
      serviço repassa as chamadas ao provedor. --limite-diario: chamadas por
      conta e por dia (UTC), padrão 200
  lousaviva-conta ia desligar (EMAIL | --padrao) --motivo TEXTO
      desliga a IA da conta, com o motivo que o programa mostra
  lousaviva-conta ia uso [EMAIL]
      chamadas à IA por conta e por dia (UTC)
  lousaviva-conta eventos [--conta EMAIL] [--desde DATA]
      mostra os eventos de segurança (uma linha JSON cada), de uma conta e a partir de
      DATA (AAAA-MM-DD ou AAAA-MM-DDTHH:MM, no fuso do serviço) quando dados

A senha de uma conta precisa de pelo menos 10 caracteres e passa pelo teste de força
do libpwquality (palavras de dicionário, sequências e o nome do e-mail são recusados).

Opções comuns:
  --dados PASTA   pasta dos dados (padrão: $XDG_DATA_HOME/lousaviva-conta ou
                  ~/.local/share/lousaviva-conta); guarda a chave do servidor e o
                  banco SQLite
  --banco URL     usa PostgreSQL (postgresql://…) em vez do SQLite da pasta; a senha
                  do banco não deve ir aqui (apareceria em ps): use PGPASSFILE ou
                  --banco-arquivo
  --banco-arquivo ARQUIVO
                  lê o endereço postgresql://… (com a senha) deste arquivo, que só o
                  dono pode ler (modo 0600)
  --eventos ARQUIVO
                  registro dos eventos de segurança (padrão: eventos.log na pasta dos
                  dados)
  --fuso ZONA     fuso horário das datas mostradas (padrão America/Sao_Paulo)

Opções do serviço:
  --porta N                   porta (padrão 8787; 0 escolhe uma livre)
  --endereco-publico URL      endereço pelo qual os usuários chegam ao serviço
                              (padrão http://127.0.0.1:PORTA)
  --tarefas N                 tarefas que atendem pedidos (padrão 32)
  --proxy-confiavel ENDERECOS atrás de um proxy nestes endereços IP (separados por
                              vírgula, como 127.0.0.1): o endereço do cliente de uma
                              conexão vinda deles é o último que o proxy acrescentou a
                              X-Forwarded-For; de qualquer outro, vale o da conexão
  --limite-senha-conta N      tentativas de senha por conta e endereço na janela,
                              com espera crescente depois da terceira falha (padrão 10)
  --prazo-pedido SEGUNDOS     tempo para um pedido chegar inteiro (padrão 10)
  --conexoes-por-endereco N   conexões lidas ao mesmo tempo de um mesmo endereço
                              (padrão 32; até 8 vezes isso esperam a vez; não vale
                              para o proxy confiável)
  --conexoes N                conexões abertas ao todo (padrão 1000)
  --limite-senha-endereco N   tentativas de senha por endereço na janela (padrão 30)
  --limite-iniciar-maquina N  pedidos de entrada por computador na janela (padrão 10)
  --limite-iniciar-endereco N pedidos de entrada por endereço na janela (padrão 60)
  --limite-consultas-codigo N consultas por pedido de entrada (padrão 300)
  --janela-limites SEGUNDOS   janela de contagem dos limites, que esvaziam aos poucos
                              ao longo dela (padrão 900)
  --limpeza SEGUNDOS          intervalo da limpeza de códigos, contadores e sessões
                              vencidos (padrão 60)
  --ca-ia ARQUIVO             autoridades certificadoras (PEM) aceitas no endereço
                              do provedor da IA (padrão: as do sistema)
  --ia-simultaneas N          chamadas à IA esperando o provedor ao mesmo tempo
                              (padrão 16; as demais recebem 503)
)";

// Options that take a value, and the commands each belongs to ("" = serving).
const std::map<std::string, std::set<std::string>>& value_options() {
    // "*" allows an option with every command and "" only when serving; two-word keys such as "ia
    // definir" match what command_name returns. The flags --padrao, --manter-dispositivos and
    // --help take no value, so they are handled in parse and are not listed here.
    static const std::map<std::string, std::set<std::string>> options = {
        {"--dados", {"*"}},
        {"--banco", {"*"}},
        {"--banco-arquivo", {"*"}},
        {"--eventos", {"*"}},
        {"--fuso", {"*"}},
        {"--proxy-confiavel", {""}},
        {"--limpeza", {""}},
        {"--conta", {"eventos"}},
        {"--desde", {"eventos"}},
        {"--porta", {""}},
        {"--endereco-publico", {""}},
        {"--certificado", {""}},
        {"--chave", {""}},
        {"--tarefas", {""}},
        {"--prazo-pedido", {""}},
        {"--conexoes-por-endereco", {""}},
        {"--conexoes", {""}},
        {"--limite-senha-conta", {""}},
        {"--limite-senha-endereco", {""}},
        {"--limite-iniciar-maquina", {""}},
        {"--limite-iniciar-endereco", {""}},
        {"--limite-consultas-codigo", {""}},
        {"--janela-limites", {""}},
        {"--endereco", {"ia definir"}},
        {"--modelo", {"ia definir"}},
        {"--chave-arquivo", {"ia definir"}},
        {"--pensar", {"ia definir"}},
        {"--tempo", {"ia definir"}},
        {"--instrucoes-arquivo", {"ia definir"}},
        {"--formato-arquivo", {"ia definir"}},
        {"--motivo", {"ia desligar"}},
        {"--limite-diario", {"ia definir"}},
        {"--ca-ia", {""}},
        {"--ia-simultaneas", {""}},
    };
    return options;
}

struct UsageError {
    std::string text;
};

struct CommandLine {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    bool padrao = false;
    bool keep_devices = false;
    bool help = false;
};

// Accepts both "--name=value" and "--name value", and flags anywhere among the words. In the
// spaced form, the next argument is taken as the value even when it starts with "--": "--motivo
// --padrao" sets the motivo to "--padrao".
CommandLine parse(const std::vector<std::string>& args) {
    CommandLine out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "ajuda") {
            out.help = true;
        } else if (a == "--padrao") {
            out.padrao = true;
        } else if (a == "--manter-dispositivos") {
            out.keep_devices = true;
        } else if (a.starts_with("--")) {
            std::string name = a;
            std::string value;
            bool has_value = false;
            if (const size_t eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                has_value = true;
            }
            if (!value_options().contains(name)) throw UsageError{"opção desconhecida: " + name};
            if (!has_value) {
                if (i + 1 >= args.size()) throw UsageError{"falta o valor de " + name};
                value = args[++i];
            }
            // A repeated option is refused even when both values are equal, so no order of
            // precedence between them is needed.
            if (out.options.contains(name)) throw UsageError{"a opção " + name + " foi dada duas vezes"};
            out.options[name] = value;
        } else {
            out.words.push_back(a);
        }
    }
    return out;
}

// The command's name as the option table knows it ("" = serving).
std::string command_name(const CommandLine& c) {
    if (c.words.empty()) return "";
    if ((c.words[0] == "usuario" || c.words[0] == "ia") && c.words.size() >= 2) return c.words[0] + " " + c.words[1];
    return c.words[0];
}

// Runs before anything is opened, so an option given to the wrong command fails with exit 2 and
// changes nothing.
void check_options(const CommandLine& c, const std::string& command) {
    for (const auto& [name, value] : c.options) {
        const auto& where = value_options().at(name);
        if (!where.contains("*") && !where.contains(command))
            throw UsageError{"a opção " + name + " não vale para " +
                             (command.empty() ? std::string("servir") : "\"" + command + "\"")};
    }
    if (c.padrao && command != "ia definir" && command != "ia desligar")
        throw UsageError{"--padrao só vale para \"ia definir\" e \"ia desligar\""};
    if (c.keep_devices && command != "usuario senha")
        throw UsageError{"--manter-dispositivos só vale para \"usuario senha\""};
    if (c.options.contains("--banco") && c.options.contains("--banco-arquivo"))
        throw UsageError{"dê --banco ou --banco-arquivo, não os dois"};
}

// The whole text has to be the number: "12x" fails because from_chars stops before the end, and
// "+5" fails because from_chars takes no plus sign. An absent option returns the fallback without
// any range check.
int64_t number_option(const CommandLine& c, const std::string& name, int64_t fallback, int64_t low, int64_t high) {
    const auto it = c.options.find(name);
    if (it == c.options.end()) return fallback;
    int64_t value = 0;
    const std::string& t = it->second;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || value < low || value > high)
        throw UsageError{name + " precisa ser um número inteiro entre " + std::to_string(low) + " e " +
                         std::to_string(high) + " (veio \"" + t + "\")"};
    return value;
}

std::string option(const CommandLine& c, const std::string& name) {
    const auto it = c.options.find(name);
    return it == c.options.end() ? std::string() : it->second;
}

// An empty value, as in "--modelo=", counts as missing.
std::string required_option(const CommandLine& c, const std::string& name) {
    const auto it = c.options.find(name);
    if (it == c.options.end() || it->second.empty()) throw UsageError{"falta " + name};
    return it->second;
}

// XDG_DATA_HOME is used only when it is an absolute path; a relative value falls through to HOME.
std::filesystem::path data_folder(const CommandLine& c) {
    if (auto given = option(c, "--dados"); !given.empty()) return given;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "lousaviva-conta";
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw UsageError{"sem --dados, nem XDG_DATA_HOME, nem HOME: diga onde ficam os dados com --dados"};
    return std::filesystem::path(home) / ".local" / "share" / "lousaviva-conta";
}

// The database address from a file only its owner can read: a password in it stays out
// of the process list.
std::expected<std::string, std::string> database_address_file(const std::string& path) {
    // Any group or other permission bit refuses the file: mode 0640 has 040 set and fails, while
    // 0600 passes. Only the first line is read, and it is trimmed of blanks.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected("--banco-arquivo: não foi possível ler " + path);
    if ((st.st_mode & 077) != 0)
        return std::unexpected("--banco-arquivo: " + path + " pode ser lido por outros usuários; deixe-o só para o dono "
                               "(chmod 600 " + path + ")");
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) return std::unexpected("--banco-arquivo: " + path + " está vazio");
    const std::string_view address = model::trim_blanks(line);
    if (address.empty()) return std::unexpected("--banco-arquivo: " + path + " está vazio");
    return std::string(address);
}

// The security event file of the data folder, or the one given.
std::filesystem::path events_file(const CommandLine& c) {
    if (auto given = option(c, "--eventos"); !given.empty()) return given;
    return data_folder(c) / std::string(EVENTS_FILE);
}

// The zone of the dates shown, checked and put to use.
std::string time_zone(const CommandLine& c) {
    std::string zone = option(c, "--fuso");
    if (zone.empty()) zone = Settings{}.time_zone;
    if (auto ok = use_time_zone(zone); !ok) throw UsageError{ok.error()};
    return zone;
}

// A date given to --desde: "AAAA-MM-DD" or "AAAA-MM-DDTHH:MM" in the zone in use.
int64_t since_option(const std::string& text) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M", &parts);
    if (!end || *end) {
        parts = {};
        end = strptime(text.c_str(), "%Y-%m-%d", &parts);
    }
    if (!end || *end) throw UsageError{"--desde precisa ser AAAA-MM-DD ou AAAA-MM-DDTHH:MM (veio \"" + text + "\")"};
    parts.tm_isdst = -1;
    return int64_t(std::mktime(&parts));
}

struct Opened {
    std::unique_ptr<Database> db;
    ServerKey key;
    std::string description;
};

// The data folder is needed even with PostgreSQL, since the server key lives there. A folder is
// set to 0700 only when it is created here; an existing one keeps its mode. `connections` is
// passed only to the PostgreSQL opener. migrate runs on every open, for the server and for each
// command.
std::expected<Opened, std::string> open_storage(const CommandLine& c, size_t connections) {
    const std::filesystem::path folder = data_folder(c);
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected("não foi possível criar a pasta de dados " + folder.string() + ": " + ec.message());
        ::chmod(folder.c_str(), 0700);
    }
    auto key = load_server_key(folder);
    if (!key) return std::unexpected(key.error());
    Opened out;
    out.key = *key;
    std::string address = option(c, "--banco");
    if (const std::string file = option(c, "--banco-arquivo"); !file.empty()) {
        auto read = database_address_file(file);
        if (!read) return std::unexpected(read.error());
        address = *read;
    }
    if (address.empty()) {
        const auto file = folder / "conta.sqlite3";
        auto db = open_sqlite(file);
        if (!db) return std::unexpected(db.error());
        out.db = std::move(*db);
        out.description = "SQLite em " + file.string();
    } else {
        if (!address.starts_with("postgresql://") && !address.starts_with("postgres://"))
            return std::unexpected("--banco precisa ser um endereço postgresql://…");
        auto db = open_postgres(address, connections);
        if (!db) return std::unexpected(db.error());
        out.db = std::move(*db);
        out.description = "PostgreSQL";
    }
    if (auto ok = migrate(*out.db); !ok) return std::unexpected(ok.error());
    return out;
}

// Returns the normalised form, so later lookups use the e-mail as stored.
std::string email_word(const CommandLine& c, size_t index) {
    if (c.words.size() <= index) throw UsageError{"falta o EMAIL"};
    auto email = normalise_email(c.words[index]);
    if (!email) throw UsageError{email.error() + " (veio \"" + c.words[index] + "\")"};
    return *email;
}

// `count` is the number of words allowed, so words[count] is the first extra one.
void expect_words(const CommandLine& c, size_t count) {
    if (c.words.size() > count) throw UsageError{"argumento a mais: \"" + c.words[count] + "\""};
}

// A password from `in`: asked twice without echo on a terminal, one line otherwise.
std::expected<std::string, std::string> read_password(FILE* in, FILE* err, std::string_view email) {
    const bool terminal = ::isatty(fileno(in));
    termios saved{};
    const auto read_line = [&](const char* prompt) -> std::optional<std::string> {
        if (terminal) {
            std::fputs(prompt, err);
            std::fflush(err);
        }
        std::string line;
        int ch;
        while ((ch = std::fgetc(in)) != EOF && ch != '\n') line.push_back(char(ch));
        if (ch == EOF && line.empty()) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (terminal) std::fputc('\n', err);
        return line;
    };
    if (terminal) {
        tcgetattr(fileno(in), &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fileno(in), TCSANOW, &quiet);
    }
    auto first = read_line("Senha: ");
    std::optional<std::string> second = first;
    if (terminal && first) second = read_line("Repita a senha: ");
    if (terminal) tcsetattr(fileno(in), TCSANOW, &saved);
    if (!first) return std::unexpected("nenhuma senha na entrada padrão");
    if (second != first) return std::unexpected("as duas senhas não conferem");
    if (auto problem = password_problem(*first, email)) return std::unexpected(*problem);
    return *first;
}

// The whole file is read in binary before its size is compared with `limit`. A file holding only
// blanks counts as empty.
std::expected<std::string, std::string> read_text_file(const std::string& path, const std::string& option_name,
                                                       size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected(option_name + ": não foi possível ler " + path);
    std::ostringstream text;
    text << file.rdbuf();
    std::string out = text.str();
    if (out.size() > limit)
        return std::unexpected(option_name + ": " + path + " passa de " + std::to_string(limit) + " bytes");
    if (model::trim_blanks(out).empty()) return std::unexpected(option_name + ": " + path + " está vazio");
    return out;
}

// A stored 0 means "never", as with a device's revogado or ultimo_uso, and prints as "-".
std::string date_text(int64_t seconds) {
    if (seconds <= 0) return "-";
    return local_time(seconds, "%Y-%m-%d %H:%M");
}

// All options are parsed and checked before the signal mask, the storage or the listener is
// touched, so a usage error leaves nothing open.
int serve(const CommandLine& c, FILE* out, FILE* err) {
    ListenOptions listen;
    listen.port = int(number_option(c, "--porta", 8787, 0, 65535));
    listen.threads = int(number_option(c, "--tarefas", 32, 2, 1024));
    listen.request_seconds = int(number_option(c, "--prazo-pedido", listen.request_seconds, 1, 300));
    listen.connections_per_address =
        int(number_option(c, "--conexoes-por-endereco", listen.connections_per_address, 1, 100'000));
    listen.connections = int(number_option(c, "--conexoes", listen.connections, 16, 100'000));
    if (const std::string proxies = option(c, "--proxy-confiavel"); !proxies.empty()) {
        std::string why;
        listen.trusted_proxies = parse_proxy_list(proxies, &why);
        // parse_proxy_list reports a bad list by returning it empty, with the reason written to
        // `why`.
        if (listen.trusted_proxies.empty()) throw UsageError{why};
    }
    const int64_t purge_every = number_option(c, "--limpeza", 60, 1, 86400);
    listen.certificate = option(c, "--certificado");
    listen.key = option(c, "--chave");
    if (listen.certificate.empty() != listen.key.empty())
        throw UsageError{"--certificado e --chave vão juntos: dê os dois para HTTPS, ou nenhum para HTTP em 127.0.0.1"};
    Settings settings;
    Limits& l = settings.limits;
    l.password_per_account = number_option(c, "--limite-senha-conta", l.password_per_account, 1, 1'000'000);
    l.password_per_address = number_option(c, "--limite-senha-endereco", l.password_per_address, 1, 1'000'000);
    l.start_per_machine = number_option(c, "--limite-iniciar-maquina", l.start_per_machine, 1, 1'000'000);
    l.start_per_address = number_option(c, "--limite-iniciar-endereco", l.start_per_address, 1, 1'000'000);
    l.polls_per_code = number_option(c, "--limite-consultas-codigo", l.polls_per_code, 1, 1'000'000);
    l.window_seconds = number_option(c, "--janela-limites", l.window_seconds, 1, 86400 * 7);
    settings.time_zone = time_zone(c);
    settings.ai_authorities = option(c, "--ca-ia");
    if (!settings.ai_authorities.empty() && !std::filesystem::is_regular_file(settings.ai_authorities))
        throw UsageError{"--ca-ia: " + settings.ai_authorities + " não é um arquivo"};
    settings.ai_relay_calls = number_option(c, "--ia-simultaneas", settings.ai_relay_calls, 1, 1024);
    std::string public_base = option(c, "--endereco-publico");
    if (!public_base.empty()) {
        const auto parsed = model::parse_web_address(public_base);
        const std::string_view path = parsed ? std::string_view(parsed->path) : std::string_view();
        if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->userinfo ||
            path.find_first_not_of('/') != std::string_view::npos)
            throw UsageError{"--endereco-publico precisa ser só esquema, servidor e porta, como https://conta.escola.br"};
        public_base = std::string(model::without_trailing_slashes(public_base));
    }

    // SIGTERM and SIGINT are taken by a thread of their own, before any other starts.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Threads started after this inherit the blocked mask, so SIGTERM and SIGINT stay pending for
    // the sigwait in `waiter` instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // The PostgreSQL pool is given at most 16 connections, however many serving threads there are.
    auto storage = open_storage(c, size_t(std::min(listen.threads, 16)));
    if (!storage) {
        std::fprintf(err, "lousaviva-conta: %s\n", storage.error().c_str());
        return 1;
    }
    auto events = SecurityLog::open(events_file(c));
    if (!events) {
        std::fprintf(err, "lousaviva-conta: %s\n", events.error().c_str());
        return 1;
    }
    // Service keeps a reference to the database, so `storage` has to outlive `service` and
    // `listener`; both are locals of this function.
    Service service{*storage->db, storage->key, settings, [] { return int64_t(std::time(nullptr)); }, events->get()};
    Listener listener(service, listen);
    auto port = listener.bind();
    if (!port) {
        std::fprintf(err, "lousaviva-conta: %s\n", port.error().c_str());
        return 1;
    }
    const bool https = !listen.certificate.empty();
    service.settings.public_base =
        public_base.empty() ? std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(*port) : public_base;
    std::fprintf(out, "lousaviva-conta: servindo em %s://%s:%d (%s); endereço público %s\n", https ? "https" : "http",
                 https ? "0.0.0.0" : "127.0.0.1", *port, storage->description.c_str(),
                 service.settings.public_base.c_str());
    std::fflush(out);

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        listener.stop();
    });
    // What has run out is removed on a timer of its own, whether requests come or not.
    std::mutex purge_mutex;
    std::condition_variable purge_wake;
    bool stopping = false;
    // wait_for with a predicate returns false on timeout, which runs one purge, and true once
    // `stopping` is set, which ends the loop. The lock is released during the purge so that
    // shutdown can set `stopping` meanwhile. A DatabaseError skips this round only.
    std::thread purger([&] {
        std::unique_lock lock(purge_mutex);
        while (!purge_wake.wait_for(lock, std::chrono::seconds(purge_every), [&] { return stopping; })) {
            lock.unlock();
            try {
                purge_expired(service);
            } catch (const DatabaseError& e) {
                std::fprintf(err, "lousaviva-conta: limpeza adiada, banco indisponível: %s\n", e.what());
            }
            lock.lock();
        }
    });
    const bool served = listener.run();
    // When the listener ended by itself, wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    {
        std::lock_guard lock(purge_mutex);
        stopping = true;
    }
    purge_wake.notify_all();
    purger.join();
    std::fprintf(out, "lousaviva-conta: parado\n");
    std::fflush(out);
    return served ? 0 : 1;
}

// Words, options and files are all checked first, then the password is read, and only then is
// storage opened, so invalid input changes nothing.
int administer(const CommandLine& c, const std::string& command, FILE* in, FILE* out, FILE* err) {
    // Input is checked before anything is opened or changed.
    std::string email;
    std::string device;
    model::AiConfig config;
    int64_t daily_limit = DEFAULT_AI_DAILY_LIMIT;
    std::string motivo;
    if (command == "usuario criar" || command == "usuario senha" || command == "usuario desativar") {
        email = email_word(c, 2);
        expect_words(c, 3);
    } else if (command == "dispositivos") {
        email = email_word(c, 1);
        expect_words(c, 2);
    } else if (command == "eventos") {
        expect_words(c, 1);
    } else if (command == "revogar") {
        email = email_word(c, 1);
        if (c.words.size() < 3) throw UsageError{"falta o DISPOSITIVO (veja a lista com: lousaviva-conta dispositivos EMAIL)"};
        device = c.words[2];
        expect_words(c, 3);
    } else if (command == "ia uso") {
        if (c.words.size() > 2) email = email_word(c, 2);
        expect_words(c, 3);
    } else if (command == "ia definir" || command == "ia desligar") {
        // With --padrao, the target is the default "*" row, which has no account behind it.
        if (c.padrao) {
            if (c.words.size() > 2) throw UsageError{"dê EMAIL ou --padrao, não os dois"};
            email = std::string(DEFAULT_AI_ACCOUNT);
        } else {
            email = email_word(c, 2);
            expect_words(c, 3);
        }
        if (command == "ia desligar") {
            motivo = required_option(c, "--motivo");
            // size() counts bytes, so a character such as "ã", which takes two bytes in UTF-8,
            // counts twice toward the 300.
            if (motivo.size() > 300) throw UsageError{"--motivo pode ter no máximo 300 caracteres"};
        } else {
            config.endereco = required_option(c, "--endereco");
            if (!model::is_allowed_service_address(config.endereco))
                throw UsageError{"--endereco precisa ser https:// (ou http://127.0.0.1 para testes); o programa recusa outro"};
            config.modelo = required_option(c, "--modelo");
            const std::string thinking = required_option(c, "--pensar");
            if (thinking != "sim" && thinking != "nao") throw UsageError{"--pensar precisa ser sim ou nao"};
            config.pensar = thinking == "sim";
            // An explicit check is needed: number_option returns its fallback 0 without a range
            // check, so a missing --tempo would pass as 0.
            if (!c.options.contains("--tempo")) throw UsageError{"falta --tempo"};
            config.tempoLimiteSegundos = uint32_t(number_option(c, "--tempo", 0, 1, 600));
            daily_limit = number_option(c, "--limite-diario", DEFAULT_AI_DAILY_LIMIT, 1, 1'000'000);
            auto key = read_text_file(required_option(c, "--chave-arquivo"), "--chave-arquivo", 4096);
            if (!key) throw UsageError{key.error()};
            const std::string_view trimmed = model::trim_blanks(*key);
            // The key becomes a single header value in the relay, so a line break inside it is
            // refused here rather than at call time.
            if (trimmed.find_first_of("\r\n") != std::string_view::npos)
                throw UsageError{"--chave-arquivo: a chave precisa estar numa linha só"};
            config.chave = base::Secret(std::string(trimmed));
            auto instructions = read_text_file(required_option(c, "--instrucoes-arquivo"), "--instrucoes-arquivo", 65536);
            if (!instructions) throw UsageError{instructions.error()};
            config.instrucoes = std::string(model::trim_blanks(*instructions));
            auto format = read_text_file(required_option(c, "--formato-arquivo"), "--formato-arquivo", 65536);
            if (!format) throw UsageError{format.error()};
            config.formato = std::string(model::trim_blanks(*format));
        }
    } else {
        throw UsageError{"comando desconhecido: \"" + command + "\""};
    }

    const std::string zone = time_zone(c);
    // "eventos" reads the event file directly and opens no database. With --conta, it needs the
    // server key of the same data folder, because account_id is keyed with it.
    if (command == "eventos") {
        std::optional<int64_t> since;
        if (c.options.contains("--desde")) since = since_option(option(c, "--desde"));
        std::optional<std::string> account;
        if (c.options.contains("--conta")) {
            auto wanted = normalise_email(option(c, "--conta"));
            if (!wanted) throw UsageError{"--conta: " + wanted.error()};
            // The id is keyed with the server key of the data folder.
            auto key = load_server_key(data_folder(c));
            if (!key) return (std::fprintf(err, "lousaviva-conta: %s\n", key.error().c_str()), 1);
            account = account_id(*key, *wanted);
        }
        auto lines = read_events(events_file(c), account, since);
        if (!lines) return (std::fprintf(err, "lousaviva-conta: %s\n", lines.error().c_str()), 1);
        for (const std::string& line : *lines) std::fprintf(out, "%s\n", line.c_str());
        return 0;
    }

    std::string password;
    // The password is read and judged before storage is opened, so a weak or mismatched password
    // leaves the database untouched.
    if (command == "usuario criar" || command == "usuario senha") {
        auto read = read_password(in, err, email);
        if (!read) {
            std::fprintf(err, "lousaviva-conta: %s\n", read.error().c_str());
            return 1;
        }
        password = std::move(*read);
    }

    auto storage = open_storage(c, 1);
    if (!storage) {
        std::fprintf(err, "lousaviva-conta: %s\n", storage.error().c_str());
        return 1;
    }
    auto events = SecurityLog::open(events_file(c));
    if (!events) {
        std::fprintf(err, "lousaviva-conta: %s\n", events.error().c_str());
        return 1;
    }
    Settings settings;
    settings.time_zone = zone;
    // Only the time zone differs from the default settings; the limits and lifetimes of the
    // service play no part in these commands.
    Service s{*storage->db, storage->key, settings, [] { return int64_t(std::time(nullptr)); }, events->get()};
    const EventSource here{"linha de comando", "-"};
    const auto fail = [&](const std::string& text) {
        std::fprintf(err, "lousaviva-conta: %s\n", text.c_str());
        return 1;
    };
    try {
        if (command == "usuario criar") {
            if (auto ok = create_account(s, email, password); !ok) return fail(ok.error());
            std::fprintf(out, "conta criada: %s\n", email.c_str());
        } else if (command == "usuario senha") {
            auto ok = set_account_password(s, email, password, !c.keep_devices);
            if (!ok) return fail(ok.error());
            record(s, here, "senha_trocada", email,
                   {{"por", "linha de comando"}, {"computadores", c.keep_devices ? "mantidos" : "desconectados"}});
            if (c.keep_devices) std::fprintf(out, "senha trocada: %s (computadores mantidos)\n", email.c_str());
            else std::fprintf(out, "senha trocada: %s (%zu computador(es) desconectado(s))\n", email.c_str(), *ok);
        } else if (command == "usuario desativar") {
            auto ok = deactivate_account(s, email);
            if (!ok) return fail(ok.error());
            record(s, here, "conta_desativada", email, {{"computadores_desconectados", std::to_string(*ok)}});
            std::fprintf(out, "conta desativada: %s\n", email.c_str());
        } else if (command == "ia uso") {
            if (!email.empty() && !account_exists(s, email)) return fail("não existe conta com o e-mail " + email);
            const auto rows = ai_use(s, email);
            if (rows.empty()) std::fprintf(out, "nenhuma chamada à IA registrada\n");
            else std::fprintf(out, "%-12s %-40s %s\n", "DIA", "CONTA", "CHAMADAS");
            for (const AiUseRow& row : rows)
                std::fprintf(out, "%-12s %-40s %lld\n", utc_time(row.dia * 86400, "%Y-%m-%d").c_str(), row.conta.c_str(),
                             static_cast<long long>(row.contagem));
        } else if (email != DEFAULT_AI_ACCOUNT && !account_exists(s, email)) {
            return fail("não existe conta com o e-mail " + email);
        } else if (command == "dispositivos") {
            const auto devices = devices_of(s, email);
            if (devices.empty()) std::fprintf(out, "nenhum computador conectado a %s\n", email.c_str());
            else std::fprintf(out, "%-14s %-10s %-10s %-17s %-17s %s\n", "DISPOSITIVO", "COMPUTADOR", "VERSAO",
                              "CONECTADO", "ULTIMO USO", "ESTADO");
            for (const Device& d : devices)
                std::fprintf(out, "%-14s %-10s %-10s %-17s %-17s %s\n", d.id.c_str(), short_machine(d.maquina).c_str(),
                             d.versao.c_str(), date_text(d.criado).c_str(), date_text(d.ultimo_uso).c_str(),
                             d.revogado ? ("revogado em " + date_text(d.revogado)).c_str() : "ativo");
        } else if (command == "revogar") {
            if (!revoke_device(s, email, device))
                return fail("a conta " + email + " não tem o dispositivo ativo \"" + device + "\"");
            record(s, here, "dispositivo_revogado", email, {{"dispositivo", device}, {"motivo", "linha de comando"}});
            std::fprintf(out, "dispositivo revogado: %s\n", device.c_str());
        } else if (command == "ia definir") {
            set_ai(s, email, config, daily_limit);
            // The default row is logged with an empty e-mail, so the event names no account.
            record(s, here, "ia_alterada", email == DEFAULT_AI_ACCOUNT ? std::string() : email,
                   {{"mudanca", "definida"}, {"alcance", email == DEFAULT_AI_ACCOUNT ? "padrao" : "conta"}});
            std::fprintf(out, "IA definida para %s\n", email == DEFAULT_AI_ACCOUNT ? "as contas sem IA própria" : email.c_str());
        } else {
            switch_ai_off(s, email, motivo);
            record(s, here, "ia_alterada", email == DEFAULT_AI_ACCOUNT ? std::string() : email,
                   {{"mudanca", "desligada"}, {"alcance", email == DEFAULT_AI_ACCOUNT ? "padrao" : "conta"}});
            std::fprintf(out, "IA desligada para %s\n", email == DEFAULT_AI_ACCOUNT ? "as contas sem IA própria" : email.c_str());
        }
    } catch (const DatabaseError& e) {
        // A database failure while running a command exits with 1, like any other runtime failure;
        // only usage errors exit with 2.
        return fail(std::string("o banco falhou: ") + e.what());
    }
    return 0;
}

}  // namespace

// The umask is set before anything can create a file, so new files are 0600 and new folders 0700.
// The random generator is started before parsing, so every path that creates keys or tokens finds
// it ready.
int run_command_line(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err) {
    // The database files and the key are the owner's alone.
    ::umask(077);
    if (!init_secrets()) {
        std::fprintf(err, "lousaviva-conta: não foi possível iniciar o gerador de números aleatórios\n");
        return 1;
    }
    try {
        const CommandLine c = parse(args);
        if (c.help) {
            std::fputs(HELP.data(), out);
            return 0;
        }
        const std::string command = command_name(c);
        check_options(c, command);
        if (command.empty()) return serve(c, out, err);
        return administer(c, command, in, out, err);
    } catch (const UsageError& e) {
        std::fprintf(err, "lousaviva-conta: %s\nVeja: lousaviva-conta --help\n", e.text.c_str());
        return 2;
    }
}

}  // namespace server
