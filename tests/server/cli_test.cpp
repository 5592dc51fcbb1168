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
    EXPECT_EQ(run({"usuario", "senha", "prof@escola.br"}, "nova-senha-2\n").out, "senha trocada: prof@escola.br\n");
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
        {{"usuario", "criar", "novo@escola.br"}, "curta\n", 1, "a senha precisa de pelo menos 8 caracteres"},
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

TEST_F(Cli, RefusesAServerKeyOthersCanRead) {
    ASSERT_EQ(run({"usuario", "criar", "prof@escola.br"}, "senha-forte-1\n").status, 0);
    const std::string key = folder_ + "/chave-servidor";
    ::chmod(key.c_str(), 0644);
    const Outcome r = run({"usuario", "desativar", "prof@escola.br"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pode ser lida por outros usuários (modo 644); corrija com: chmod 600 " + key), std::string::npos)
        << r.err;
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

}  // namespace
}  // namespace server_test
