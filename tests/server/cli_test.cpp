// The command line: the administration subcommands and their input checks, the server
// key file's mode, and the real executable serving and stopping on SIGTERM.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "server/cli.h"
#include "service_fixture.h"

extern char** environ;

namespace server_test {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string read_all(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override { folder_ = unique_temp_folder(); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    Outcome run(std::vector<std::string> args, const std::string& input = "") {
        args.push_back("--dados");
        args.push_back(folder_);
        FILE* in = std::tmpfile();
        std::fwrite(input.data(), 1, input.size(), in);
        std::rewind(in);
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        const int status = server::run_command_line(args, in, out, err);
        std::fclose(in);
        return {status, read_all(out), read_all(err)};
    }
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    std::string folder_;
};

TEST_F(Cli, AdministersAccountsDevicesAndTheAi) {
    auto created = run({"usuario", "criar", "Prof@Escola.br"}, "senha-forte-1\n");
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "conta criada: prof@escola.br\n");
    EXPECT_EQ(run({"usuario", "criar", "prof@escola.br"}, "senha-forte-1\n").err,
              "lousaviva-conta: já existe uma conta com o e-mail prof@escola.br\n");
    EXPECT_EQ(run({"usuario", "senha", "prof@escola.br"}, "nova-senha-2\n").out,
              "senha trocada: prof@escola.br (0 computador(es) desconectado(s))\n");
    EXPECT_EQ(run({"dispositivos", "prof@escola.br"}).out, "nenhum computador conectado a prof@escola.br\n");
    const std::string key = file("chave.txt", "sk-da-escola\n");
    const std::string text = file("instrucoes.txt", "Avalie o sinal.\n");
    const std::vector<std::string> ai = {"ia", "definir", "prof@escola.br", "--endereco", "https://ia.escola.br/v1",
                                         "--modelo", "m1", "--chave-arquivo", key, "--pensar", "sim", "--tempo", "20",
                                         "--instrucoes-arquivo", text, "--formato-arquivo", text};
    EXPECT_EQ(run(ai).out, "IA definida para prof@escola.br\n");
    std::vector<std::string> fallback = ai;
    fallback.erase(fallback.begin() + 2);
    fallback.push_back("--padrao");
    EXPECT_EQ(run(fallback).out, "IA definida para as contas sem IA própria\n");
    EXPECT_EQ(run({"ia", "desligar", "prof@escola.br", "--motivo", "plano vencido"}).out,
              "IA desligada para prof@escola.br\n");
    EXPECT_EQ(run({"usuario", "desativar", "prof@escola.br"}).out, "conta desativada: prof@escola.br\n");
    // The key is sealed in the database: its text is nowhere in the folder's files.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        if (entry.path().filename() == "chave.txt") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(content.find("sk-da-escola"), std::string::npos) << entry.path();
    }
    struct stat info {};
    ASSERT_EQ(::stat((folder_ + "/chave-servidor").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Every subcommand checks its input and says what is wrong, before touching the database.
TEST_F(Cli, RefusesBadInputWithAClearMessage) {
    ASSERT_EQ(run({"usuario", "criar", "prof@escola.br"}, "senha-forte-1\n").status, 0);
    const std::string key = file("chave.txt", "sk\n");
    const std::string text = file("t.txt", "x");
    const std::string empty = file("vazio.txt", "  \n");
    const auto ai = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"ia", "definir", "prof@escola.br"};
        std::map<std::string, std::string> options = {{"--endereco", "https://ia.escola.br"}, {"--modelo", "m"},
                                                      {"--chave-arquivo", key}, {"--pensar", "nao"}, {"--tempo", "10"},
                                                      {"--instrucoes-arquivo", text}, {"--formato-arquivo", text}};
        for (size_t i = 0; i + 1 < extra.size(); i += 2) {
            if (extra[i + 1] == "-") options.erase(extra[i]);
            else options[extra[i]] = extra[i + 1];
        }
        for (const auto& [name, value] : options) {
            args.push_back(name);
            args.push_back(value);
        }
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"usuario", "criar", "sem-arroba"}, "senha-forte-1\n", 2, "e-mail inválido: use o formato nome@dominio"},
        {{"usuario", "criar", "novo@escola.br"}, "curta\n", 1, "a senha precisa de pelo menos 10 caracteres"},
        {{"usuario", "criar", "novo@escola.br"}, "12345678\n", 1, "a senha precisa de pelo menos 10 caracteres"},
        {{"usuario", "criar", "novo@escola.br"}, "1234567890\n", 1, "fácil de adivinhar"},
        {{"usuario", "desativar", "prof@escola.br", "--manter-dispositivos"}, "", 2,
         "--manter-dispositivos só vale para \"usuario senha\""},
        {{"--proxy-confiavel", "proxy.escola.br"}, "", 2, "--proxy-confiavel: \"proxy.escola.br\" não é um endereço IP"},
        {{"--fuso", "../../etc/passwd"}, "", 2, "fuso horário desconhecido"},
        {{"eventos", "--desde", "ontem"}, "", 2, "--desde precisa ser AAAA-MM-DD"},
        {{"--banco", "postgresql://x", "--banco-arquivo", "/tmp/x"}, "", 2, "dê --banco ou --banco-arquivo"},
        {{"usuario", "criar", "novo@escola.br"}, "", 1, "nenhuma senha na entrada padrão"},
        {{"usuario", "criar"}, "", 2, "falta o EMAIL"},
        {{"usuario", "criar", "a@b.c", "extra"}, "", 2, "argumento a mais: \"extra\""},
        {{"usuario", "senha", "ninguem@escola.br"}, "senha-forte-1\n", 1, "não existe conta com o e-mail ninguem@escola.br"},
        {{"usuario", "apagar", "a@b.c"}, "", 2, "comando desconhecido: \"usuario apagar\""},
        {{"dispositivos", "ninguem@escola.br"}, "", 1, "não existe conta com o e-mail ninguem@escola.br"},
        {{"revogar", "prof@escola.br"}, "", 2, "falta o DISPOSITIVO"},
        {{"revogar", "prof@escola.br", "'; DROP TABLE dispositivos; --"}, "", 1,
         "a conta prof@escola.br não tem o dispositivo ativo \"'; DROP TABLE dispositivos; --\""},
        {ai({"--pensar", "talvez"}), "", 2, "--pensar precisa ser sim ou nao"},
        {ai({"--tempo", "dez"}), "", 2, "--tempo precisa ser um número inteiro entre 1 e 600 (veio \"dez\")"},
        {ai({"--tempo", "-"}), "", 2, "falta --tempo"},
        {ai({"--endereco", "http://ia.escola.br"}), "", 2, "--endereco precisa ser https://"},
        {ai({"--chave-arquivo", "/nao/existe"}), "", 2, "--chave-arquivo: não foi possível ler /nao/existe"},
        {ai({"--formato-arquivo", empty}), "", 2, "está vazio"},
        {ai({"--modelo", "-"}), "", 2, "falta --modelo"},
        {{"ia", "desligar", "prof@escola.br"}, "", 2, "falta --motivo"},
        {{"ia", "desligar", "prof@escola.br", "--motivo", "x", "--porta", "1"}, "", 2,
         "a opção --porta não vale para \"ia desligar\""},
        {{"--porta", "99999"}, "", 2, "--porta precisa ser um número inteiro entre 0 e 65535"},
        {{"--certificado", "c.pem"}, "", 2, "--certificado e --chave vão juntos"},
        {{"--endereco-publico", "https://conta.escola.br/x"}, "", 2, "--endereco-publico precisa ser só esquema"},
        {{"--banco", "mysql://x"}, "", 1, "--banco precisa ser um endereço postgresql://"},
        {{"--voar"}, "", 2, "opção desconhecida: --voar"},
        {ai({"--limite-diario", "0"}), "", 2, "--limite-diario precisa ser um número inteiro entre 1 e 1000000"},
        {{"ia", "desligar", "prof@escola.br", "--motivo", "x", "--limite-diario", "5"}, "", 2,
         "a opção --limite-diario não vale para \"ia desligar\""},
        {{"ia", "uso", "ninguem@escola.br"}, "", 1, "não existe conta com o e-mail ninguem@escola.br"},
        {{"ia", "uso", "prof@escola.br", "x"}, "", 2, "argumento a mais: \"x\""},
        {{"--ca-ia", "/nao/existe"}, "", 2, "--ca-ia: /nao/existe não é um arquivo"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const Outcome list = run({"dispositivos", "prof@escola.br"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(run({"--help"}).out.find("usuario criar EMAIL"), std::string::npos);
}

// Readable by the group or by everyone: refused, whichever bit it is.
TEST_F(Cli, RefusesAServerKeyOthersCanRead) {
    ASSERT_EQ(run({"usuario", "criar", "prof@escola.br"}, "senha-forte-1\n").status, 0);
    const std::string key = folder_ + "/chave-servidor";
    for (const mode_t mode : {0644, 0640, 0604}) {
        ::chmod(key.c_str(), mode);
        const Outcome r = run({"usuario", "desativar", "prof@escola.br"});
        EXPECT_EQ(r.status, 1) << std::oct << mode;
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", unsigned(mode));
        EXPECT_NE(r.err.find(std::string("pode ser lida por outros usuários (modo ") + octal +
                             "); corrija com: chmod 600 " + key),
                  std::string::npos)
            << r.err;
    }
    ::chmod(key.c_str(), 0600);
    EXPECT_EQ(run({"usuario", "desativar", "prof@escola.br"}).status, 0);
}

// The database address with its password from a file only the owner reads, never from
// a file others could read.
TEST_F(Cli, ReadsTheDatabaseAddressFromAnOwnerOnlyFile) {
    const std::string address = file("banco.txt", "postgresql://conta:segredo@127.0.0.1:1/conta?sslmode=verify-full\n");
    ::chmod(address.c_str(), 0640);
    const Outcome open_to_group = run({"dispositivos", "prof@escola.br", "--banco-arquivo", address});
    EXPECT_EQ(open_to_group.status, 1);
    EXPECT_NE(open_to_group.err.find("pode ser lido por outros usuários"), std::string::npos) << open_to_group.err;
    ::chmod(address.c_str(), 0600);
    const Outcome owner_only = run({"dispositivos", "prof@escola.br", "--banco-arquivo", address});
    EXPECT_EQ(owner_only.status, 1);
    EXPECT_EQ(owner_only.err.find("pode ser lido"), std::string::npos) << owner_only.err;  // read, then the connection failed
    EXPECT_EQ(owner_only.err.find("segredo"), std::string::npos) << owner_only.err;
}

// A password change from the command line disconnects every computer unless told to keep
// them, and ends the browser sessions; every change is a line of the event log, which
// `eventos` reads back by account and date.
TEST_F(Cli, PasswordChangeEndsDevicesAndEventsAreReadBack) {
    ASSERT_EQ(run({"usuario", "criar", "prof@escola.br"}, "senha-forte-1\n").status, 0);
    ASSERT_EQ(run({"usuario", "criar", "outra@escola.br"}, "senha-forte-1\n").status, 0);
    {
        auto db = server::open_sqlite(folder_ + "/conta.sqlite3");
        ASSERT_TRUE(db);
        (*db)->run("INSERT INTO dispositivos (id, token_hash, email, maquina, versao, criado, ultimo_uso, revogado) "
                   "VALUES ('d1', 'h1', 'prof@escola.br', 'm1', '1.4.0', 1, 9999999999, 0)");
        (*db)->run("INSERT INTO sessoes (hash, email, criado, expira, usado) "
                   "VALUES ('s1', 'prof@escola.br', 1, 9999999999, 9999999999)");
    }
    EXPECT_EQ(run({"usuario", "senha", "prof@escola.br", "--manter-dispositivos"}, "nova-senha-2\n").out,
              "senha trocada: prof@escola.br (computadores mantidos)\n");
    EXPECT_NE(run({"dispositivos", "prof@escola.br"}).out.find("ativo"), std::string::npos);
    EXPECT_EQ(run({"usuario", "senha", "prof@escola.br"}, "nova-senha-3\n").out,
              "senha trocada: prof@escola.br (1 computador(es) desconectado(s))\n");
    EXPECT_NE(run({"dispositivos", "prof@escola.br"}).out.find("revogado em"), std::string::npos);
    {
        auto db = server::open_sqlite(folder_ + "/conta.sqlite3");
        ASSERT_TRUE(db);
        EXPECT_EQ((*db)->run("SELECT COUNT(*) FROM sessoes").at(0).integer(0), 0);
    }
    ASSERT_EQ(run({"usuario", "desativar", "outra@escola.br"}).status, 0);

    const Outcome all = run({"eventos"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out.find("@escola.br"), std::string::npos) << all.out;
    EXPECT_EQ(all.out.find("nova-senha"), std::string::npos);
    const Outcome mine = run({"eventos", "--conta", "Prof@Escola.br"});
    ASSERT_EQ(mine.status, 0) << mine.err;
    size_t lines = 0;
    for (char c : mine.out) lines += c == '\n';
    EXPECT_EQ(lines, 2u) << mine.out;
    EXPECT_NE(mine.out.find("\"evento\":\"senha_trocada\""), std::string::npos);
    EXPECT_NE(mine.out.find("\"computadores\":\"mantidos\""), std::string::npos);
    EXPECT_NE(mine.out.find("\"computadores\":\"desconectados\""), std::string::npos);
    EXPECT_EQ(mine.out.find("conta_desativada"), std::string::npos);
    EXPECT_NE(all.out.find("conta_desativada"), std::string::npos);
    EXPECT_EQ(run({"eventos", "--desde", "2000-01-01"}).out, all.out);
    EXPECT_EQ(run({"eventos", "--desde", "2999-01-01T10:00"}).out, "");
    struct stat info {};
    ASSERT_EQ(::stat((folder_ + "/eventos.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The real executable, started in the background with its output in files.
struct Spawned {
    pid_t pid = 0;
    std::string log;
    std::string output() const {
        std::ifstream f(log);
        return std::string((std::istreambuf_iterator<char>(f)), {});
    }
    // Waits for the "serving" line; the port it names.
    int port() const {
        for (int i = 0; i < 200; ++i) {
            const std::string out = output();
            if (const size_t at = out.find("servindo em "); at != std::string::npos && out.find('\n', at) != std::string::npos) {
                const size_t colon = out.find(':', out.find("://", at) + 3);
                return std::atoi(out.c_str() + colon + 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    int stop() const {
        ::kill(pid, SIGTERM);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

Spawned spawn(const std::string& folder, std::vector<std::string> args) {
    Spawned out;
    out.log = folder + "/saida.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (out.log + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), LV_CONTA_EXE);
    args.insert(args.end(), {"--porta", "0", "--dados", folder});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&out.pid, LV_CONTA_EXE, &actions, nullptr, argv.data(), environ) != 0) out.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return out;
}

// Plain HTTP on 127.0.0.1 only, and a clean stop on SIGTERM.
TEST_F(Cli, ExecutableServesLocallyAndStopsCleanlyOnSigterm) {
    const Spawned service = spawn(folder_, {});
    ASSERT_NE(service.pid, 0);
    const int port = service.port();
    ASSERT_NE(port, 0) << service.output();
    EXPECT_NE(service.output().find("servindo em http://127.0.0.1:"), std::string::npos);
    httplib::Client local("127.0.0.1", port);
    const auto page = local.Get("/conta/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(service.stop(), 0);
    EXPECT_NE(service.output().find("lousaviva-conta: parado"), std::string::npos) << service.output();
}

// With a certificate and its key: HTTPS, Secure cookies, and https sign-in addresses.
TEST_F(Cli, ExecutableServesHttpsWithCertificateAndKey) {
    const std::string certs = folder_ + "/certs";
    const std::string make = "python3 " + std::string(LV_SOURCE_DIR_FOR_SERVER) +
                             "/tools/test_servers/lousaviva_test_server.py make-certs " + certs;
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Spawned service = spawn(folder_, {"--certificado", certs + "/server.pem", "--chave", certs + "/server.key"});
    ASSERT_NE(service.pid, 0);
    const int port = service.port();
    ASSERT_NE(port, 0) << service.output();
    httplib::SSLClient tls("127.0.0.1", port);
    tls.set_ca_cert_path((certs + "/ca.pem").c_str());
    tls.enable_server_certificate_verification(true);
    const auto page = tls.Get("/conta/");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_NE(page->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
    EXPECT_NE(page->get_header_value("Strict-Transport-Security"), "");
    const auto started = tls.Post("/api/app/login/iniciar",
                                  R"({"produto":"lousaviva","maquina":"abc123","versao":"1.4.0"})", "application/json");
    ASSERT_TRUE(started);
    EXPECT_NE(started->body.find("\"url\":\"https://127.0.0.1:" + std::to_string(port) + "/conta/entrar?codigo="),
              std::string::npos)
        << started->body;
    EXPECT_EQ(service.stop(), 0);
}

// The page's sign-in form, posted to the real executable as coming through a proxy on
// 127.0.0.1 from the client `forwarded` names.
struct SiteClient {
    httplib::Client http;
    std::string form_cookie;
    std::string csrf;
    explicit SiteClient(int port) : http("127.0.0.1", port) {
        const auto page = http.Get("/conta/");
        if (!page) return;
        const std::string cookie = page->get_header_value("Set-Cookie");
        form_cookie = cookie.substr(0, cookie.find(';'));
        csrf = csrf_of(page->body);
    }
    int sign_in(const std::string& forwarded, const std::string& email, const std::string& password) {
        const httplib::Headers headers = {{"Cookie", form_cookie}, {"X-Forwarded-For", forwarded}};
        const auto r = http.Post("/conta/entrar", headers,
                                 "csrf=" + csrf + "&email=" + email + "&senha=" + password,
                                 "application/x-www-form-urlencoded");
        return r ? r->status : -1;
    }
};

// Wrong passwords sent to the real executable from one address (through the trusted
// proxy, each with a forged first X-Forwarded-For entry of its own) hold that address
// back; the teacher at another address still signs in with the right password, and the
// event log names each by the address the proxy appended.
TEST_F(Cli, ExecutableAnyoneCouldLockATeacherOut) {
    ASSERT_EQ(run({"usuario", "criar", "prof@escola.br"}, "lousa-Viva 2026!\n").status, 0);
    const Spawned service = spawn(folder_, {"--proxy-confiavel", "127.0.0.1"});
    ASSERT_NE(service.pid, 0);
    const int port = service.port();
    ASSERT_NE(port, 0) << service.output();
    SiteClient attacker(port);
    int held = 0;
    for (int i = 0; i < 16; ++i) {
        const int status = attacker.sign_in("10.9.8." + std::to_string(i) + ", 203.0.113.66", "prof%40escola.br",
                                            "chute" + std::to_string(i));
        EXPECT_TRUE(status == 401 || status == 429) << status;
        held += status == 429;
    }
    EXPECT_GE(held, 10);
    EXPECT_EQ(attacker.sign_in("203.0.113.66", "prof%40escola.br", "lousa-Viva%202026%21"), 429);
    SiteClient teacher(port);
    EXPECT_EQ(teacher.sign_in("198.51.100.23", "prof%40escola.br", "lousa-Viva%202026%21"), 200);
    // A client that is not the proxy cannot choose its address: it is 127.0.0.1 itself here,
    // so only a connection from elsewhere would show it, which the unit test covers.
    EXPECT_EQ(service.stop(), 0);
    const Outcome events = run({"eventos", "--conta", "prof@escola.br"});
    EXPECT_NE(events.out.find("\"evento\":\"entrada_limitada\",\"endereco\":\"203.0.113.66\""), std::string::npos)
        << events.out;
    EXPECT_NE(events.out.find("\"evento\":\"entrada_aceita\",\"endereco\":\"198.51.100.23\""), std::string::npos)
        << events.out;
    EXPECT_EQ(events.out.find("10.9.8."), std::string::npos) << events.out;
}

// Expired counters, codes and sessions are removed by the service's timer with no
// request arriving (they were removed only by an accepted sign-in start).
TEST_F(Cli, ExecutableOldRowsWereOnlyPurgedByAnAcceptedStart) {
    ASSERT_EQ(run({"usuario", "criar", "prof@escola.br"}, "lousa-Viva 2026!\n").status, 0);
    const Spawned service = spawn(folder_, {"--limpeza", "1", "--janela-limites", "2"});
    ASSERT_NE(service.pid, 0);
    const int port = service.port();
    ASSERT_NE(port, 0) << service.output();
    SiteClient client(port);
    EXPECT_EQ(client.sign_in("", "prof%40escola.br", "errada-errada"), 401);
    auto db = server::open_sqlite(folder_ + "/conta.sqlite3");
    ASSERT_TRUE(db);
    const auto counters = [&] { return (*db)->run("SELECT COUNT(*) FROM limites").at(0).integer(0); };
    EXPECT_GT(counters(), 0);
    for (int i = 0; i < 100 && counters() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counters(), 0);
    EXPECT_EQ(service.stop(), 0);
}

// What `openssl s_client` gets from the port: whether the handshake succeeded and its suite.
struct Handshake {
    bool ok = false;
    std::string suite;
};
Handshake handshake(int port, const std::string& options) {
    const std::string command = "openssl s_client -brief -connect 127.0.0.1:" + std::to_string(port) + " " + options +
                                " </dev/null 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    Handshake h;
    h.ok = status == 0 && out.find("Ciphersuite: ") != std::string::npos;
    if (const size_t at = out.find("Ciphersuite: "); at != std::string::npos)
        h.suite = out.substr(at + 13, out.find('\n', at) - at - 13);
    return h;
}

// TLS 1.2 offered CBC suites and let the client choose; only ECDHE with AEAD is offered
// now, in the server's order, and TLS 1.3 as OpenSSL has it.
TEST_F(Cli, ExecutableTlsOfferedSuitesWithoutForwardSecrecyOrAead) {
    const std::string certs = folder_ + "/certs";
    const std::string make = "python3 " + std::string(LV_SOURCE_DIR_FOR_SERVER) +
                             "/tools/test_servers/lousaviva_test_server.py make-certs " + certs + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Spawned service = spawn(folder_, {"--certificado", certs + "/server.pem", "--chave", certs + "/server.key"});
    ASSERT_NE(service.pid, 0);
    const int port = service.port();
    ASSERT_NE(port, 0) << service.output();
    for (const char* weak : {"ECDHE-ECDSA-AES128-SHA", "ECDHE-ECDSA-AES256-SHA384", "ECDHE-ECDSA-AES128-SHA256",
                             "AES128-GCM-SHA256:AES128-SHA"})
        EXPECT_FALSE(handshake(port, std::string("-tls1_2 -cipher ") + weak).ok) << weak;
    EXPECT_TRUE(handshake(port, "-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305").ok);
    // The server's order, not the client's.
    EXPECT_EQ(handshake(port, "-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256").suite,
              "ECDHE-ECDSA-AES128-GCM-SHA256");
    EXPECT_TRUE(handshake(port, "-tls1_3").ok);
    EXPECT_FALSE(handshake(port, "-tls1_1 -cipher ALL:@SECLEVEL=0").ok);
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace server_test
