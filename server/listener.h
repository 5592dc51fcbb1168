#pragma once
// The network side: one thread reads whole requests from every connection (HTTP on
// 127.0.0.1, or HTTPS through OpenSSL) without ever waiting on one client, each within a
// deadline and a bound on its size and on the connections of its address; a pool of
// workers answers complete requests with `handle`; one log line per request.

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
    int threads = 32;  // workers that run `handle`
    // A whole request (TLS handshake, head and body) must arrive within this many seconds
    // of its first byte (of the connection, for the first request); else 408 and close.
    int request_seconds = 10;
    // A kept-alive connection waits this long for its next request.
    int idle_seconds = 5;
    // Connections read at once from one address, and open in all. Past the first cap up to
    // eight times as many more wait their turn unread; beyond either, a new connection is
    // closed at once. A trusted proxy's address is not held to the first (every user
    // arrives through it).
    int connections_per_address = 32;
    int connections = 1000;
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
