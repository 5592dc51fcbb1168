#pragma once
// The network side: cpp-httplib serving `handle` over HTTP on 127.0.0.1 or over HTTPS,
// with the body bound, time limits, a thread pool and one log line per request.

#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "server/accounts.h"

namespace server {

struct ListenOptions {
    int port = 8787;          // 0: any free port
    std::string certificate;  // both set: HTTPS on every address; both empty: HTTP on 127.0.0.1
    std::string key;
    int threads = 32;
    // Behind a reverse proxy at these addresses: the client's address of a connection from
    // one of them is the last one it appended to X-Forwarded-For (the per-address limits
    // would otherwise count every user as one). Connections from anywhere else are
    // counted under their own address whatever they send.
    std::vector<std::string> trusted_proxies;
    // Written from the serving threads, after each answer is sent: it must stay open
    // until run() has returned.
    FILE* log = stderr;
};

class Listener {
public:
    Listener(Service& service, ListenOptions options);
    ~Listener();
    // Takes the port; the port actually bound.
    std::expected<int, std::string> bind();
    // Serves until stop(); false when it could not serve.
    bool run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
