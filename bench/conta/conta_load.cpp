// Load on the account service: concurrent clients on 127.0.0.1 poll "login/concluir" and
// fetch "bot/ia" back to back for a bounded time, one connection per request as the
// program makes them. Beside it, in the same run, a bare cpp-httplib handler in this
// process that answers a constant, measured the same way: first one client alone (the
// time one request takes), then all clients at once.
//
//   conta_load [--seconds S] [--clients N] (--devices FILE --codes FILE NAME=URL[,URL…])…
//
// FILE lines: "MAQUINA VALUE" (a signed-in device's token, or a pending code of that
// computer), for the services named after them. Several URLs behind one name are used
// in turn, as a balancer would.

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pair {
    std::string maquina;
    std::string value;
};

std::vector<Pair> read_pairs(const std::string& path) {
    std::vector<Pair> out;
    std::ifstream in(path);
    for (Pair p; in >> p.maquina >> p.value;) out.push_back(p);
    return out;
}

struct Target {
    std::string name;
    std::vector<std::pair<std::string, int>> hosts;  // host, port
    std::vector<Pair> devices, codes;
};

Target parse_target(const std::string& text) {
    Target t;
    const size_t eq = text.find('=');
    t.name = text.substr(0, eq);
    std::stringstream list(text.substr(eq + 1));
    for (std::string url; std::getline(list, url, ',');) {
        const std::string rest = url.substr(url.find("://") + 3);
        const size_t colon = rest.rfind(':');
        t.hosts.emplace_back(rest.substr(0, colon), std::stoi(rest.substr(colon + 1)));
    }
    return t;
}

enum class Kind { Bare, Poll, Config };

// Why requests failed, over the whole run.
std::mutex reasons_mutex;
std::map<std::string, uint64_t> reasons;
void count_failure(const std::string& reason) {
    std::lock_guard lock(reasons_mutex);
    ++reasons[reason];
}

struct Sample {
    std::vector<double> ms;
    uint64_t errors = 0;
};

// One request; its latency in ms, or a negative value when it failed.
double request(const std::pair<std::string, int>& host, Kind kind, const Pair& device, const Pair& code) {
    httplib::Client client(host.first, host.second);
    client.set_connection_timeout(10);
    client.set_read_timeout(20);
    client.set_keep_alive(false);
    const auto start = Clock::now();
    const bool poll = kind == Kind::Poll;
    const std::string body =
        kind == Kind::Bare ? std::string(R"({"ligada":false})")
        : poll ? R"({"codigo":")" + code.value + R"(","maquina":")" + code.maquina + "\"}"
               : R"({"produto":"lousaviva","maquina":")" + device.maquina + R"(","token":")" + device.value + "\"}";
    const httplib::Result r =
        client.Post(poll ? "/api/app/login/concluir" : "/api/app/bot/ia", body, "application/json; charset=utf-8");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!r) {
        count_failure(httplib::to_string(r.error()));
        return -1;
    }
    if (r->status != 200) {
        count_failure("status " + std::to_string(r->status));
        return -1;
    }
    // A poll must still be pending and a device still served: anything else is an error here.
    if ((kind == Kind::Poll && r->body.find("\"pendente\"") == std::string::npos) ||
        (kind == Kind::Config && r->body.find("\"ligada\":true") == std::string::npos &&
         r->body.find("\"ligada\": true") == std::string::npos)) {
        count_failure("unexpected answer");
        return -1;
    }
    return ms;
}

struct Result {
    double seconds = 0;
    Sample poll, config;
};

// `clients` threads for `seconds`; client i alternates a poll of code i and a fetch with
// device i (modulo the lists), or only fetches when there are no codes.
Result run(const Target& target, size_t clients, double seconds, bool bare, const std::vector<Pair>& devices,
           const std::vector<Pair>& codes) {
    std::vector<Sample> polls(clients), configs(clients);
    std::vector<std::thread> threads;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    const auto start = Clock::now();
    for (size_t i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            const Pair device = devices.empty() ? Pair{} : devices[i % devices.size()];
            const Pair code = codes.empty() ? Pair{} : codes[i % codes.size()];
            size_t n = i;
            while (Clock::now() < deadline) {
                const auto& host = target.hosts[n % target.hosts.size()];
                const bool poll = !bare && !codes.empty() && n % 2 == 1;
                const double ms = request(host, bare ? Kind::Bare : poll ? Kind::Poll : Kind::Config, device, code);
                Sample& s = poll ? polls[i] : configs[i];
                if (ms < 0) ++s.errors;
                else s.ms.push_back(ms);
                ++n;
            }
        });
    }
    for (auto& t : threads) t.join();
    Result r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t i = 0; i < clients; ++i) {
        r.poll.ms.insert(r.poll.ms.end(), polls[i].ms.begin(), polls[i].ms.end());
        r.poll.errors += polls[i].errors;
        r.config.ms.insert(r.config.ms.end(), configs[i].ms.begin(), configs[i].ms.end());
        r.config.errors += configs[i].errors;
    }
    return r;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

void row(const std::string& name, const std::string& what, size_t clients, const Result& r, const Sample& s) {
    std::printf("%-22s %-15s %8zu %10.0f %9.2f %9.2f %9.2f %8llu\n", name.c_str(), what.c_str(), clients,
                double(s.ms.size()) / r.seconds, mean(s.ms), percentile(s.ms, 0.5), percentile(s.ms, 0.99),
                static_cast<unsigned long long>(s.errors));
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    size_t clients = 200;
    std::vector<Pair> devices, codes;
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::stod(argv[++i]);
        else if (a == "--clients" && i + 1 < argc) clients = std::stoul(argv[++i]);
        else if (a == "--devices" && i + 1 < argc) devices = read_pairs(argv[++i]);
        else if (a == "--codes" && i + 1 < argc) codes = read_pairs(argv[++i]);
        else if (a.find('=') != std::string::npos) {
            targets.push_back(parse_target(a));
            targets.back().devices = devices;
            targets.back().codes = codes;
        }
        else {
            std::cerr << "usage: conta_load [--seconds S] [--clients N] --devices FILE [--codes FILE] NAME=URL[,URL...]...\n";
            return 2;
        }
    }
    if (targets.empty() || std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.devices.empty(); })) {
        std::cerr << "conta_load: no devices or no service\n";
        return 2;
    }

    // The reference: a bare handler with cpp-httplib's defaults, answering a constant.
    httplib::Server bare;
    bare.Post("/api/app/bot/ia", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ligada":false})", "application/json; charset=utf-8");
    });
    // cpp-httplib listens with a backlog of 5, which 200 clients connecting at once overflow
    // (their connections are then reset): the socket is listened on again with a longer one.
    int bare_socket = -1;
    bare.set_socket_options([&](socket_t s) {
        bare_socket = s;
        httplib::default_socket_options(s);
    });
    const int bare_port = bare.bind_to_any_port("127.0.0.1");
    if (bare_socket >= 0) ::listen(bare_socket, 4096);
    std::thread serving([&] { bare.listen_after_bind(); });
    while (!bare.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Target bare_target{"bare handler", {{"127.0.0.1", bare_port}}, {}, {}};

    std::printf("%-22s %-15s %8s %10s %9s %9s %9s %8s\n", "service", "request", "clients", "req/s", "mean ms",
                "p50 ms", "p99 ms", "errors");
    const double alone_seconds = std::max(1.0, seconds / 4);
    const Result bare_alone = run(bare_target, 1, alone_seconds, true, {}, {});
    row(bare_target.name, "constant", 1, bare_alone, bare_alone.config);
    const Result bare_all = run(bare_target, clients, seconds, true, {}, {});
    row(bare_target.name, "constant", clients, bare_all, bare_all.config);
    const double reference = mean(bare_alone.config.ms);

    bool goals = true;
    for (const Target& t : targets) {
        const Result alone = run(t, 1, alone_seconds, false, t.devices, {});
        row(t.name, "bot/ia", 1, alone, alone.config);
        const Result all = run(t, clients, seconds, false, t.devices, t.codes);
        row(t.name, "bot/ia", clients, all, all.config);
        row(t.name, "login/concluir", clients, all, all.poll);
        const double ratio = mean(alone.config.ms) / reference;
        const double limit = t.name.find("sqlite") != std::string::npos ? 3.0 : 5.0;
        const uint64_t errors = all.config.errors + all.poll.errors + alone.config.errors;
        std::printf("%-22s one bot/ia = %.2f x the bare handler's request (goal <= %.0f x); %llu errors at %zu clients\n",
                    t.name.c_str(), ratio, limit, static_cast<unsigned long long>(errors), clients);
        goals = goals && ratio <= limit && errors == 0;
    }
    bare.stop();
    serving.join();
    for (const auto& [reason, n] : reasons)
        std::printf("failed requests: %llu × %s\n", static_cast<unsigned long long>(n), reason.c_str());
    std::printf("goals %s\n", goals ? "met" : "NOT met");
    return 0;
}
