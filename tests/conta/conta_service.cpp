/*
 * Runs the account service binary as a child process on a free loopback port for one test, and
 * drives the binary's administration subcommands and a Python browser harness through run_command.
 * The constructor picks a numbered temporary folder and a port, then start forks the binary with
 * its output appended to service.log and polls until the port accepts connections. admin,
 * create_user and set_ai rerun the same binary with the same data folder and database, so they
 * reach the storage the running service uses. stop signals and reaps the child, and the destructor
 * does this with SIGTERM before deleting the folder.
 */
#include "conta/conta_service.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "net/test_server.h"
#include "support/test_support.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

std::string harness() { return source_dir() + "/tools/test_servers/conta_harness.py"; }

// The pointers borrow from the strings in args, so args must outlive the result and stay
// unchanged; the trailing nullptr is the terminator exec requires.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// sin_port is left at zero, so bind lets the kernel choose a port, and getsockname reads back
// which one it chose.
uint16_t free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(s);
        throw std::runtime_error("no free port");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// A successful connect means something is listening on the port; the socket is closed straight
// away.
bool accepts(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The folder holding the test authority's file, which is also where start looks for server.pem and
// server.key.
std::string certs() { return fs::path(TestServer::ca_file()).parent_path().string(); }

}  // namespace

CommandResult run_command(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2];
    // Both pipes are close-on-exec, so the child keeps only the copies dup2 puts on 0, 1 and 2,
    // which do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv = argv_of(args);
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // execvp searches PATH, so "python3" resolves; 127 is the exit status when exec fails.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Small inputs: the pipe holds them whole.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) != ssize_t(input.size()))
        throw std::runtime_error("could not write the input");
    ::close(in[1]);
    CommandResult result;
    char buffer[4096];
    // End of file comes only once every write end is closed, which is why the parent closed out[1]
    // before reading.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by signal 9 reports 128 + 9 = 137, matching the shell convention.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::optional<std::string> fresh_postgres_database() {
    const char* state = std::getenv("LV_TEST_PG_STATE");
    if (!state || !*state) return std::nullopt;
    CommandResult made = run_command({"python3", harness(), "pg", "newdb", state});
    if (made.status != 0) throw std::runtime_error("createdb failed: " + made.out);
    while (!made.out.empty() && (made.out.back() == '\n' || made.out.back() == '\r')) made.out.pop_back();
    return made.out;
}

ContaService::ContaService(std::string banco, bool https) : banco_(std::move(banco)), https_(https) {
    // The counter gives each instance in the process its own folder: conta-0, conta-1, and so on.
    static std::atomic<int> count{0};
    data_ = temp_dir("conta-" + std::to_string(count++));
    port_ = free_port();
    start();
}

ContaService::~ContaService() {
    stop(SIGTERM);
    std::error_code ignored;
    fs::remove_all(data_, ignored);
}

std::string ContaService::base() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string ContaService::log() const {
    std::ifstream in(data_ + "/service.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ContaService::start() {
    std::vector<std::string> args = {LV_CONTA_BIN, "--porta", std::to_string(port_), "--dados", data_};
    if (!banco_.empty()) args.insert(args.end(), {"--banco", banco_});
    if (https_) args.insert(args.end(), {"--certificado", certs() + "/server.pem", "--chave", certs() + "/server.key"});
    // The stand-in provider's certificate comes from the test authority.
    args.insert(args.end(), {"--ca-ia", TestServer::ca_file()});
    std::vector<char*> argv = argv_of(args);
    const std::string log_path = data_ + "/service.log";
    pid_ = fork();
    if (pid_ == 0) {
        // O_APPEND keeps the output of earlier runs when start is called again after stop.
        const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Polls every 20 ms for up to 30 s. If the child exits first, the WNOHANG wait reaps it and
    // pid_ is cleared, so stop does not signal that pid again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts(port_)) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("lousaviva-conta ended at start: " + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("lousaviva-conta did not start: " + log());
}

int ContaService::stop(int signal_number) {
    // With no child running, it returns -1 and sends nothing, so a later destructor call does
    // nothing.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal_number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// args is taken by value so the binary can be prepended and the storage options appended to this
// copy.
CommandResult ContaService::admin(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), LV_CONTA_BIN);
    args.insert(args.end(), {"--dados", data_});
    if (!banco_.empty()) args.insert(args.end(), {"--banco", banco_});
    return run_command(args, input);
}

void ContaService::create_user(const std::string& email, const std::string& password) const {
    // The password is written to standard input, ended by a newline.
    const CommandResult r = admin({"usuario", "criar", email}, password + "\n");
    if (r.status != 0) throw std::runtime_error("usuario criar failed: " + r.out);
}

void ContaService::set_ai(const std::string& email, const std::string& endereco, const std::string& chave,
                          int daily_limit) const {
    // The folder is named after the port so that two services do not share it; it is removed
    // whether or not the command succeeded.
    const std::string folder = temp_dir("conta-ia-" + std::to_string(port_));
    std::ofstream(folder + "/chave") << chave;
    std::ofstream(folder + "/instrucoes") << "Avalie o sinal de compra ou venda.";
    std::ofstream(folder + "/formato") << "Responda em JSON com aprovar, confianca e motivo.";
    const CommandResult r =
        admin({"ia", "definir", email.empty() ? "--padrao" : email, "--endereco", endereco, "--modelo", "teste",
               "--chave-arquivo", folder + "/chave", "--pensar", "nao", "--tempo", "20", "--instrucoes-arquivo",
               folder + "/instrucoes", "--formato-arquivo", folder + "/formato", "--limite-diario",
               std::to_string(daily_limit)});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (r.status != 0) throw std::runtime_error("ia definir failed: " + r.out);
}

CommandResult ContaService::browse(const std::string& url, const std::string& email, const std::string& password,
                                   bool refuse) const {
    std::vector<std::string> args = {"python3", harness(), "browser", url, "--email", email, "--senha", password};
    // The harness trusts the test authority only for an HTTPS service.
    if (https_) args.insert(args.end(), {"--ca", TestServer::ca_file()});
    if (refuse) args.push_back("--recusar");
    return run_command(args);
}

}  // namespace testing_support
