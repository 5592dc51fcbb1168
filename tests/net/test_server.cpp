/*
 * Runs a Python helper script as a child process for each TestServer. The constructor forks and
 * execs it in serve mode with a private temp folder, then polls the port file the script writes
 * until it has content. Tests steer the child by rewriting its behaviour file, and read back what
 * it recorded as one JSON value per line. TLS certificate folders come from the same script's
 * make-certs mode and are shared between test processes under LV_NET_TEST_CERTS. The destructor
 * stops the child with SIGTERM, reaps it and deletes the folder.
 */
#include "net/test_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Path of the helper script under the source tree; serving and certificate making both go through
// it.
std::string script() { return source_dir() + "/tools/test_servers/lousaviva_test_server.py"; }

// The argv pointers borrow the storage of args, so args must outlive execvp; the trailing null
// ends the list as execvp requires. If exec fails, the child leaves with status 127 through _exit,
// so it runs none of the parent's atexit handlers or stream flushes.
pid_t start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
}

// Throws unless the child exited normally with 0, so a failed exec (127) or death by a signal also
// throws.
void run(const std::vector<std::string>& args) {
    const pid_t pid = start(args);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("command failed: " + args[0]);
}

// Certificates are made once and kept beside the test program for a day (they are valid
// for two), so the many test processes do not each run openssl.
std::string certs_folder(const std::string& name) {
    // The mutex orders callers within one process only; other processes are kept apart by the
    // per-pid build folder and the rename below.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const fs::path folder = fs::path(LV_NET_TEST_CERTS) / name;
    const auto fresh_enough = [&] {
        std::error_code error;
        const auto made = fs::last_write_time(folder / "server.key", error);
        // A missing key file makes last_write_time fail, and that counts as not fresh.
        return !error && fs::file_time_type::clock::now() - made < std::chrono::hours(20);
    };
    if (fresh_enough()) return folder.string();
    // Each process builds in its own pid-suffixed folder, so concurrent builders never write into
    // the same place.
    const fs::path fresh = fs::path(LV_NET_TEST_CERTS) / (name + ".new-" + std::to_string(getpid()));
    fs::create_directories(fresh);
    run({"python3", script(), "make-certs", fresh.string()});
    std::error_code error;
    // Only a stale folder is removed. If another process installed a fresh one meanwhile, it
    // stays, the rename onto that non-empty directory fails, and this copy is deleted instead.
    if (!fresh_enough()) fs::remove_all(folder, error);
    // Another test process may have put its own in place meanwhile: either will do.
    fs::rename(fresh, folder, error);
    if (error) fs::remove_all(fresh, error);
    return folder.string();
}

// Gives an empty string when the file cannot be opened; the port poll reads that as not written
// yet.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string TestServer::ca_file() { return certs_folder("servers") + "/ca.pem"; }
std::string TestServer::other_ca_file() { return certs_folder("other") + "/ca.pem"; }

TestServer::TestServer(ServiceKind kind, Wire wire) : wire_(wire) {
    // Numbers the temp folders so several servers in one process never share files.
    static std::atomic<int> count{0};
    folder_ = temp_dir("server-" + std::to_string(count++));
    std::vector<std::string> args = {"python3",
                                     script(),
                                     "serve",
                                     "--kind",
                                     kind == ServiceKind::Chat ? "chat" : "account",
                                     "--port-file",
                                     folder_ + "/port",
                                     "--record",
                                     folder_ + "/received.jsonl",
                                     "--behaviour",
                                     folder_ + "/behaviour.json"};
    if (wire == Wire::Https) {
        args.push_back("--tls");
        args.push_back(certs_folder("servers"));
    }
    pid_ = start(args);
    // Polls every 20 ms for up to 20 s and takes the port from the first non-empty content of the
    // port file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = read_file(folder_ + "/port");
        if (!text.empty()) {
            port_ = uint16_t(std::stoi(text));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("test server did not start");
}

// pid_ is still -1 if start never returned, so no signal is sent. waitpid after SIGTERM reaps the
// child, and folder errors are ignored.
TestServer::~TestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string TestServer::base() const {
    return std::string(wire_ == Wire::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void TestServer::behave(const nlohmann::json& behaviour) {
    // Writes to a temporary name and renames it over the old file, so a reader sees either the old
    // or the new behaviour, never a half-written one.
    const std::string tmp = folder_ + "/behaviour.json.tmp";
    std::ofstream(tmp, std::ios::binary) << behaviour.dump();
    fs::rename(tmp, folder_ + "/behaviour.json");
}

std::vector<nlohmann::json> TestServer::received() const {
    std::vector<nlohmann::json> out;
    // A missing record file yields an empty list. Blank lines are skipped, and every other line
    // must parse as a complete JSON value.
    std::istringstream lines(read_file(folder_ + "/received.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Headers are recorded as an array of [name, value] pairs, and both names are lower-cased before
// comparing, so "content-type" matches "Content-Type".
std::string recorded_header(const nlohmann::json& request, const std::string& name) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& pair : request.at("headers"))
        if (lower(pair.at(0).get<std::string>()) == lower(name)) return pair.at(1).get<std::string>();
    return {};
}

}  // namespace testing_support
