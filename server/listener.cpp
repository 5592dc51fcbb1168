#include "server/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/account_protocol.h"
#include "server/edge.h"
#include "server/http.h"
#include "server/pages.h"
#include "server/request_reader.h"
#include "server/secrets.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Connections waiting to be accepted. The serving thread accepts as soon as the kernel
// has them, so this only holds a burst (a few hundred computers at once); the kernel caps
// it at net.core.somaxconn.
constexpr int LISTEN_BACKLOG = 1024;
// Complete requests waiting for a worker, per worker; past that the answer is 503 at once.
constexpr size_t QUEUE_PER_WORKER = 16;
// Connections an address may have waiting behind its cap, per connection of the cap; more
// are closed at once. Many computers behind one school's router share an address: they
// wait their turn instead of failing.
constexpr int WAITING_PER_CAPPED = 8;
// Requests served on one connection before it is closed.
constexpr int REQUESTS_PER_CONNECTION = 100;
// After a refusal the rest of what the client sends is read and dropped for this long, so
// that closing does not reset the connection before the client has read the answer.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr size_t DRAIN_BYTES = 32 * 1024 * 1024;
// Bytes read from one connection before the others get their turn.
constexpr size_t READ_PER_TURN = 256 * 1024;

// Text for the log: no control characters, bounded, so that a path cannot forge lines.
std::string loggable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 200)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out;
}

std::string address_text(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    return text;
}

enum class Phase : unsigned char {
    Waiting,    // its address has its cap of connections being read: not read until one ends
    Handshake,  // TLS handshake under way
    Reading,    // reading a request (or waiting for the next one)
    Working,    // a worker has the request
    Writing,    // sending the answer
    Draining,   // answer sent, reading and dropping until the client closes
};

struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string peer;
    Phase phase = Phase::Reading;
    short want = POLLIN;     // what the socket must become ready for to go on
    std::string in;          // received and not yet taken as a request
    std::string out;         // to send
    size_t sent = 0;
    Clock::time_point deadline;
    Clock::time_point started;  // of the current request (its first byte)
    bool continue_sent = false;
    bool close_after = false;
    bool peer_closed = false;
    size_t dropped = 0;  // read and thrown away after a refusal
    int served = 0;
    std::string log_line;  // written once the answer has been sent
};

struct Job {
    uint64_t connection;
    Request request;
    bool head_only;
    bool close;
    Clock::time_point started;
};

struct Done {
    uint64_t connection;
    std::string bytes;
    bool close;
    std::string log_line;
};

std::string stamp_now() { return utc_time(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ"); }

}  // namespace

struct Listener::Impl {
    Service& service;
    ListenOptions options;
    TransportLimits limits;
    std::string prefix;  // of request ids: tells the instances apart
    std::atomic<uint64_t> request_counter{0};
    bool https = false;
    SSL_CTX* tls = nullptr;
    int listen_fd = -1;
    int wake_read = -1, wake_write = -1;
    std::atomic<bool> stopping{false};

    // Between the serving thread and the workers.
    std::mutex mutex;
    std::condition_variable work_ready;
    std::deque<Job> jobs;
    std::vector<Done> done;
    bool workers_end = false;

    // The serving thread's own.
    uint64_t next_id = 1;
    std::unordered_map<uint64_t, Connection> connections;
    std::unordered_map<std::string, int> per_address;  // connections being read or answered
    std::unordered_map<std::string, std::deque<uint64_t>> waiting;  // oldest first

    Impl(Service& s, ListenOptions o) : service(s), options(std::move(o)) {}
    ~Impl() {
        for (auto& [id, c] : connections) release(c);
        if (listen_fd >= 0) ::close(listen_fd);
        if (wake_read >= 0) ::close(wake_read);
        if (wake_write >= 0) ::close(wake_write);
        if (tls) SSL_CTX_free(tls);
    }

    void wake() {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_write, &byte, 1);
    }

    std::string next_request_id() { return prefix + "-" + std::to_string(++request_counter); }

    std::string log_text(const std::string& id, std::string_view method, std::string_view path, int status,
                         Clock::time_point started) const {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        char tail[64];
        std::snprintf(tail, sizeof tail, " %d %.1fms\n", status, ms);
        return stamp_now() + " req=" + id + " " + loggable(method) + " " + loggable(path) + tail;
    }

    // ------------------------------------------------------------ workers

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                work_ready.wait(lock, [this] { return workers_end || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const std::string id = next_request_id();
            job.request.id = id;
            Response answer;
            try {
                answer = handle(service, job.request);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "lousaviva-conta: erro ao atender %s: %s\n", loggable(job.request.path).c_str(),
                             e.what());
                answer = json_error(500, "erro interno");
                add_safety_headers(service, job.request, answer);
            }
            answer.headers.emplace_back("X-Request-Id", id);
            Done d{job.connection, serialize_response(answer, job.close, job.head_only), job.close,
                   log_text(id, job.request.method, job.request.path, answer.status, job.started)};
            {
                std::lock_guard lock(mutex);
                done.push_back(std::move(d));
            }
            wake();
        }
    }

    // ------------------------------------------------------------ connections

    void release(Connection& c) {
        if (c.ssl) SSL_free(c.ssl);
        c.ssl = nullptr;
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
    }

    void close_connection(uint64_t id) {
        auto it = connections.find(id);
        if (it == connections.end()) return;
        Connection& c = it->second;
        if (c.ssl && c.phase != Phase::Handshake && c.phase != Phase::Waiting) SSL_shutdown(c.ssl);  // never waits
        release(c);
        const std::string peer = c.peer;
        if (c.phase == Phase::Waiting) {
            auto& queue = waiting[peer];
            queue.erase(std::remove(queue.begin(), queue.end(), id), queue.end());
            if (queue.empty()) waiting.erase(peer);
            connections.erase(it);
            return;
        }
        connections.erase(it);
        if (auto a = per_address.find(peer); a != per_address.end() && --a->second <= 0) per_address.erase(a);
        // The address's oldest waiting connection takes the place (its deadline runs from
        // its arrival); the next poll reads it.
        if (auto w = waiting.find(peer); w != waiting.end()) {
            const uint64_t next = w->second.front();
            w->second.pop_front();
            if (w->second.empty()) waiting.erase(w);
            Connection& n = connections.at(next);
            n.phase = n.ssl ? Phase::Handshake : Phase::Reading;
            ++per_address[peer];
        }
    }

    // Whether a connection comes from the reverse proxy the service is told to trust: its
    // X-Forwarded-For names the client, and its address is not held to the per-address cap.
    bool proxy_address(const std::string& peer) const {
        return std::find(options.trusted_proxies.begin(), options.trusted_proxies.end(), peer) !=
               options.trusted_proxies.end();
    }

    void accept_all() {
        for (;;) {
            sockaddr_storage from{};
            socklen_t size = sizeof from;
            const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;  // EAGAIN, or a connection that went away meanwhile
            std::string peer = address_text(from);
            const auto active = per_address.find(peer);
            const bool capped = !proxy_address(peer) && active != per_address.end() &&
                                active->second >= options.connections_per_address;
            const auto queued = waiting.find(peer);
            const bool queue_full = capped && queued != waiting.end() &&
                                    queued->second.size() >= size_t(options.connections_per_address) * WAITING_PER_CAPPED;
            if (queue_full || int(connections.size()) >= options.connections) {
                // Closed before a byte is read: the client sees the connection end at once.
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Connection c;
            c.fd = fd;
            c.peer = std::move(peer);
            c.started = Clock::now();
            c.deadline = c.started + std::chrono::seconds(options.request_seconds);
            if (tls) {
                c.ssl = SSL_new(tls);
                if (!c.ssl || SSL_set_fd(c.ssl, fd) != 1) {
                    if (c.ssl) SSL_free(c.ssl);
                    ::close(fd);
                    continue;
                }
                SSL_set_accept_state(c.ssl);
                c.phase = Phase::Handshake;
            }
            const uint64_t id = next_id++;
            if (capped) {
                c.phase = Phase::Waiting;
                waiting[c.peer].push_back(id);
            } else {
                ++per_address[c.peer];
            }
            connections.emplace(id, std::move(c));
        }
    }

    enum class Io : unsigned char { Progress, Blocked, Closed };

    // Reads what is there, up to what one request may hold and at most READ_PER_TURN at a
    // time, so that one fast sender cannot keep the thread from the others; Closed at the
    // end or an error.
    Io receive(Connection& c, bool keep) {
        const size_t cap = limits.max_head_bytes + limits.max_body_bytes + 4096;
        char buffer[16384];
        bool any = false;
        for (size_t taken = 0;; ) {
            if (taken >= READ_PER_TURN) return Io::Progress;  // the next poll goes on
            size_t room = sizeof buffer;
            if (keep) {
                if (c.in.size() >= cap) return Io::Progress;  // the reader decides before more is taken
                room = std::min(room, cap - c.in.size());
            }
            ssize_t n;
            if (c.ssl) {
                ERR_clear_error();
                const int r = SSL_read(c.ssl, buffer, int(room));
                if (r <= 0) {
                    const int e = SSL_get_error(c.ssl, r);
                    if (e == SSL_ERROR_WANT_READ) return c.want = POLLIN, any ? Io::Progress : Io::Blocked;
                    if (e == SSL_ERROR_WANT_WRITE) return c.want = POLLOUT, any ? Io::Progress : Io::Blocked;
                    return Io::Closed;
                }
                n = r;
            } else {
                n = ::recv(c.fd, buffer, room, 0);
                if (n == 0) return Io::Closed;
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) return c.want = POLLIN, any ? Io::Progress : Io::Blocked;
                    if (errno == EINTR) continue;
                    return Io::Closed;
                }
            }
            any = true;
            taken += size_t(n);
            if (keep) c.in.append(buffer, size_t(n));
            else c.dropped += size_t(n);
        }
    }

    // Sends what is queued; Progress once all of it is out.
    Io send_out(Connection& c) {
        while (c.sent < c.out.size()) {
            const size_t left = c.out.size() - c.sent;
            if (c.ssl) {
                ERR_clear_error();
                const int r = SSL_write(c.ssl, c.out.data() + c.sent, int(std::min<size_t>(left, 1 << 20)));
                if (r <= 0) {
                    const int e = SSL_get_error(c.ssl, r);
                    if (e == SSL_ERROR_WANT_WRITE) return c.want = POLLOUT, Io::Blocked;
                    if (e == SSL_ERROR_WANT_READ) return c.want = POLLIN, Io::Blocked;
                    return Io::Closed;
                }
                c.sent += size_t(r);
            } else {
                const ssize_t n = ::send(c.fd, c.out.data() + c.sent, left, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) return c.want = POLLOUT, Io::Blocked;
                    if (errno == EINTR) continue;
                    return Io::Closed;
                }
                c.sent += size_t(n);
            }
        }
        c.out.clear();
        c.sent = 0;
        return Io::Progress;
    }

    // An answer made here, not by `handle`: still in the service's form, with its headers.
    void refuse(uint64_t id, Connection& c, int status, const std::string& text, const std::string& method,
                const std::string& path) {
        Request r;
        r.method = method;
        r.path = path;
        r.peer = c.peer;
        r.https = https;
        Response answer = json_error(status, text);
        add_safety_headers(service, r, answer);
        const std::string rid = next_request_id();
        answer.headers.emplace_back("X-Request-Id", rid);
        c.out += serialize_response(answer, true, method == "HEAD");
        c.log_line = log_text(rid, method.empty() ? "-" : method, path.empty() ? "-" : path, status, c.started);
        c.close_after = true;
        c.phase = Phase::Writing;
        c.deadline = Clock::now() + std::chrono::seconds(options.request_seconds);
        step(id, c);
    }

    // Looks at what has arrived: a complete request goes to a worker.
    void take_request(uint64_t id, Connection& c) {
        if (c.in.empty()) return;
        const HeadResult head = read_request_head(c.in, limits);
        if (head.step == HeadStep::NeedMore) return;
        if (head.step == HeadStep::Refused) return refuse(id, c, head.status, head.text, head.method, head.path);
        const RequestHead& h = head.head;
        const size_t whole = h.head_bytes + h.content_length;
        if (c.in.size() < whole) {
            if (h.expect_continue && !c.continue_sent) {
                c.continue_sent = true;
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
            }
            return;
        }
        Job job;
        job.connection = id;
        Request& r = job.request;
        r.method = h.method;
        r.path = h.path;
        r.query = parse_form(h.query);
        r.headers = h.headers;
        r.body = c.in.substr(h.head_bytes, h.content_length);
        c.in.erase(0, whole);
        r.peer = client_address(c.peer, r.header("X-Forwarded-For"), options.trusted_proxies);
        r.https = https;
        job.head_only = h.method == "HEAD";
        job.close = !h.keep_alive || c.peer_closed || c.served + 1 >= REQUESTS_PER_CONNECTION || stopping;
        job.started = c.started;
        c.phase = Phase::Working;
        c.continue_sent = false;
        {
            std::lock_guard lock(mutex);
            if (jobs.size() < QUEUE_PER_WORKER * size_t(std::max(options.threads, 1))) {
                jobs.push_back(std::move(job));
                work_ready.notify_one();
                return;
            }
        }
        c.phase = Phase::Reading;
        refuse(id, c, 503, "serviço ocupado no momento — tente de novo em instantes", r.method, r.path);
    }

    // Moves one connection on as far as it can go without waiting.
    void step(uint64_t id, Connection& c) {
        for (;;) {
            switch (c.phase) {
                case Phase::Handshake: {
                    ERR_clear_error();
                    const int r = SSL_do_handshake(c.ssl);
                    if (r == 1) {
                        c.phase = Phase::Reading;
                        continue;
                    }
                    const int e = SSL_get_error(c.ssl, r);
                    if (e == SSL_ERROR_WANT_READ) return void(c.want = POLLIN);
                    if (e == SSL_ERROR_WANT_WRITE) return void(c.want = POLLOUT);
                    return close_connection(id);
                }
                case Phase::Reading: {
                    if (!c.out.empty()) {  // a "100 Continue"
                        const Io w = send_out(c);
                        if (w == Io::Closed) return close_connection(id);
                        if (w == Io::Blocked) return;
                    }
                    const bool was_empty = c.in.empty();
                    // A client may send its request and close its side: it is answered still.
                    if (receive(c, true) == Io::Closed) {
                        c.peer_closed = true;
                        if (c.in.empty()) return close_connection(id);
                    }
                    if (was_empty && !c.in.empty()) {
                        // The first byte of a request starts its deadline.
                        if (c.served > 0) {
                            c.started = Clock::now();
                            c.deadline = c.started + std::chrono::seconds(options.request_seconds);
                        }
                    }
                    take_request(id, c);
                    if (connections.count(id) && c.phase == Phase::Reading && c.peer_closed) return close_connection(id);
                    // Still reading: wait for more (a "100 Continue" may be on its way out).
                    if (connections.count(id) && c.phase == Phase::Reading && !c.out.empty() &&
                        send_out(c) == Io::Closed)
                        return close_connection(id);
                    return;
                }
                case Phase::Working:
                case Phase::Waiting:
                    return;
                case Phase::Writing: {
                    const Io w = send_out(c);
                    if (w == Io::Closed) {
                        write_log(c);
                        return close_connection(id);
                    }
                    if (w == Io::Blocked) return;
                    write_log(c);
                    ++c.served;
                    if (c.close_after || stopping) {
                        if (c.ssl) SSL_shutdown(c.ssl);
                        ::shutdown(c.fd, SHUT_WR);
                        c.phase = Phase::Draining;
                        c.in.clear();
                        c.deadline = Clock::now() + DRAIN_TIME;
                        c.want = POLLIN;
                        continue;
                    }
                    c.phase = Phase::Reading;
                    c.want = POLLIN;
                    c.started = Clock::now();
                    c.deadline = c.started + std::chrono::seconds(c.in.empty() ? options.idle_seconds : options.request_seconds);
                    continue;
                }
                case Phase::Draining: {
                    if (receive(c, false) == Io::Closed || c.dropped > DRAIN_BYTES) return close_connection(id);
                    return;
                }
            }
        }
    }

    void write_log(Connection& c) {
        if (c.log_line.empty() || !options.log) return;
        std::fputs(c.log_line.c_str(), options.log);
        std::fflush(options.log);
        c.log_line.clear();
    }

    void finish_work() {
        std::vector<Done> ready;
        {
            std::lock_guard lock(mutex);
            ready.swap(done);
        }
        for (Done& d : ready) {
            auto it = connections.find(d.connection);
            if (it == connections.end()) continue;
            Connection& c = it->second;
            c.out += d.bytes;
            c.close_after = d.close;
            c.log_line = std::move(d.log_line);
            c.phase = Phase::Writing;
            c.deadline = Clock::now() + std::chrono::seconds(options.request_seconds);
            step(d.connection, c);
        }
    }

    void expire(Clock::time_point now) {
        std::vector<uint64_t> late;
        for (auto& [id, c] : connections)
            if (c.phase != Phase::Working && c.deadline <= now) late.push_back(id);
        for (uint64_t id : late) {
            Connection& c = connections.at(id);
            if (c.phase == Phase::Reading && !c.in.empty()) {
                // Part of a request came, not all of it in time: say so, then close.
                const HeadResult head = read_request_head(c.in, limits);
                c.in.clear();
                refuse(id, c, 408, "o pedido não chegou inteiro a tempo", head.head.method.empty() ? head.method : head.head.method,
                       head.head.path.empty() ? head.path : head.head.path);
                if (auto again = connections.find(id); again != connections.end() && again->second.phase == Phase::Writing)
                    again->second.deadline = now + std::chrono::seconds(1);
                continue;
            }
            close_connection(id);
        }
    }

    void serve() {
        std::vector<pollfd> polled;
        std::vector<uint64_t> ids;
        while (!stopping) {
            polled.clear();
            ids.clear();
            polled.push_back({listen_fd, POLLIN, 0});
            polled.push_back({wake_read, POLLIN, 0});
            auto now = Clock::now();
            auto next = now + std::chrono::seconds(1);
            for (auto& [id, c] : connections) {
                if (c.phase == Phase::Working) continue;
                next = std::min(next, c.deadline);
                if (c.phase == Phase::Waiting) continue;
                short events = c.want;
                if (c.phase == Phase::Reading && !c.out.empty()) events |= POLLOUT;
                polled.push_back({c.fd, events, 0});
                ids.push_back(id);
            }
            const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
            const int ready = ::poll(polled.data(), polled.size(), int(std::clamp<int64_t>(wait_ms + 1, 0, 1000)));
            if (ready < 0 && errno != EINTR) return;
            if (polled[1].revents) {
                char drain[256];
                while (::read(wake_read, drain, sizeof drain) > 0) {
                }
            }
            finish_work();
            for (size_t i = 2; i < polled.size(); ++i) {
                if (!polled[i].revents) continue;
                auto it = connections.find(ids[i - 2]);
                if (it == connections.end() || it->second.phase == Phase::Working || it->second.phase == Phase::Waiting)
                    continue;
                step(it->first, it->second);
            }
            if (polled[0].revents) accept_all();
            expire(Clock::now());
        }
    }
};

Listener::Listener(Service& service, ListenOptions options) : impl_(std::make_unique<Impl>(service, std::move(options))) {}
Listener::~Listener() = default;

std::expected<int, std::string> Listener::bind() {
    Impl& m = *impl_;
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    m.https = !m.options.certificate.empty();
    if (m.https) {
        m.tls = SSL_CTX_new(TLS_server_method());
        const bool loaded = m.tls && SSL_CTX_use_certificate_chain_file(m.tls, m.options.certificate.c_str()) == 1 &&
                            SSL_CTX_use_PrivateKey_file(m.tls, m.options.key.c_str(), SSL_FILETYPE_PEM) == 1 &&
                            SSL_CTX_check_private_key(m.tls) == 1 && apply_tls_policy(m.tls);
        if (!loaded)
            return std::unexpected("não foi possível carregar o certificado " + m.options.certificate + " e a chave " +
                                   m.options.key);
        SSL_CTX_set_options(m.tls, SSL_OP_NO_COMPRESSION);
        SSL_CTX_set_mode(m.tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    m.prefix = random_urlsafe(3);
    m.limits = TransportLimits{};
    m.options.threads = std::max(m.options.threads, 2);
    m.options.request_seconds = std::max(m.options.request_seconds, 1);
    m.options.idle_seconds = std::max(m.options.idle_seconds, 1);
    m.options.connections_per_address = std::max(m.options.connections_per_address, 1);
    // Every connection is a descriptor: take what the system allows, keep room for the
    // database and the log, and hold the cap within it.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = rlim_t(m.options.connections) + 128;
        if (files.rlim_cur < wanted) {
            files.rlim_cur = std::min(wanted, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < rlim_t(m.options.connections) + 128)
            m.options.connections = std::max(int(files.rlim_cur) - 128, 16);
    }

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return std::unexpected("não foi possível criar o canal interno");
    m.wake_read = pipe_fds[0];
    m.wake_write = pipe_fds[1];

    const std::string host = m.https ? "0.0.0.0" : "127.0.0.1";
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected("não foi possível abrir uma porta em " + host);
    m.listen_fd = fd;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m.options.port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (m.options.port == 0) return std::unexpected("não foi possível abrir uma porta em " + host);
        return std::unexpected("não foi possível abrir a porta " + std::to_string(m.options.port) + " em " + host +
                               " (já está em uso?)");
    }
    if (::listen(fd, LISTEN_BACKLOG) != 0)
        return std::unexpected("não foi possível escutar na porta " + std::to_string(m.options.port) + " em " + host);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return int(ntohs(address.sin_port));
}

bool Listener::run() {
    Impl& m = *impl_;
    if (m.listen_fd < 0) return false;
    std::vector<std::thread> workers;
    for (int i = 0; i < m.options.threads; ++i) workers.emplace_back([&m] { m.work(); });
    m.serve();
    {
        std::lock_guard lock(m.mutex);
        m.workers_end = true;
        m.jobs.clear();
    }
    m.work_ready.notify_all();
    for (std::thread& t : workers) t.join();
    std::vector<uint64_t> ids;
    for (auto& [id, c] : m.connections) ids.push_back(id);
    for (uint64_t id : ids) m.close_connection(id);
    return true;
}

void Listener::stop() {
    impl_->stopping = true;
    if (impl_->wake_write >= 0) impl_->wake();
}

}  // namespace server
