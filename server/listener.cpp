#include "server/listener.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "server/http.h"
#include "server/pages.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Connections waiting to be accepted; the kernel caps it at net.core.somaxconn.
constexpr int LISTEN_BACKLOG = 4096;

thread_local Clock::time_point request_start;
std::atomic<uint64_t> request_counter{0};

// Text for the log: no control characters, bounded, so that a path cannot forge lines.
std::string loggable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 200)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out;
}

std::string query_of(const std::string& target) {
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

}  // namespace

struct Listener::Impl {
    Service& service;
    ListenOptions options;
    std::unique_ptr<httplib::Server> server;
    std::string prefix;  // of request ids: tells the instances apart
    bool https = false;

    Impl(Service& s, ListenOptions o) : service(s), options(std::move(o)) {}

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request r;
        r.method = in.method;
        r.path = in.path;
        r.query = parse_form(query_of(in.target));
        for (const auto& [name, value] : in.headers) r.headers.emplace_back(name, value);
        r.body = in.body;
        r.peer = in.remote_addr;
        if (options.trust_proxy) {
            const std::string forwarded = in.get_header_value("X-Forwarded-For");
            const size_t comma = forwarded.rfind(',');
            const std::string_view last =
                model::trim_blanks(std::string_view(forwarded).substr(comma == std::string::npos ? 0 : comma + 1));
            if (!last.empty() && last.size() <= 64) r.peer = std::string(last);
        }
        r.https = https;
        Response answer = handle(service, r);
        out.status = answer.status;
        for (const auto& [name, value] : answer.headers) out.set_header(name, value);
        out.set_content(answer.body, answer.content_type);
    }

    void log(const httplib::Request& in, const httplib::Response& out) {
        std::string id = out.get_header_value("X-Request-Id");
        const double ms =
            request_start == Clock::time_point{}
                ? 0.0
                : std::chrono::duration<double, std::milli>(Clock::now() - request_start).count();
        const std::string stamp = utc_time(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ");
        std::fprintf(options.log, "%s req=%s %s %s %d %.1fms\n", stamp.c_str(), id.empty() ? "-" : id.c_str(),
                     loggable(in.method).c_str(), loggable(in.path).c_str(), out.status, ms);
        std::fflush(options.log);
        request_start = {};
    }
};

Listener::Listener(Service& service, ListenOptions options) : impl_(std::make_unique<Impl>(service, std::move(options))) {}
Listener::~Listener() = default;

std::expected<int, std::string> Listener::bind() {
    Impl& m = *impl_;
    m.https = !m.options.certificate.empty();
    if (m.https) {
        auto tls = std::make_unique<httplib::SSLServer>(m.options.certificate.c_str(), m.options.key.c_str());
        if (!tls->is_valid())
            return std::unexpected("não foi possível carregar o certificado " + m.options.certificate + " e a chave " +
                                   m.options.key);
        m.server = std::move(tls);
    } else {
        m.server = std::make_unique<httplib::Server>();
    }
    m.prefix = random_urlsafe(3);
    httplib::Server& server = *m.server;
    const int threads = std::max(m.options.threads, 2);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    server.set_payload_max_length(MAX_BODY_BYTES);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(5);
    // An answer goes out as headers and body in separate writes: without this the body
    // waits for the client's delayed acknowledgement of the headers (some 40 ms).
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        request_start = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto handler = [&m](const httplib::Request& in, httplib::Response& out) {
        const std::string id = m.prefix + "-" + std::to_string(++request_counter);
        m.serve(in, out);
        out.set_header("X-Request-Id", id);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // What the library refuses on its own (a body over the bound, a request it cannot
    // read) still answers in the service's form.
    server.set_error_handler([](const httplib::Request&, httplib::Response& out) {
        if (!out.body.empty()) return;
        const char* text = out.status == 413 ? "pedido grande demais" : "pedido inválido";
        out.set_content(model::error_answer(text), "application/json; charset=utf-8");
    });
    server.set_logger([&m](const httplib::Request& in, const httplib::Response& out) { m.log(in, out); });
    // The library listens with a backlog of 5: a few hundred computers connecting at once
    // would overflow it and see their connections reset. The socket is kept so that it can
    // be listened on again with a queue that holds them.
    int listening = -1;
    server.set_socket_options([&listening](socket_t s) {
        listening = int(s);
        httplib::default_socket_options(s);
    });
    const std::string host = m.https ? "0.0.0.0" : "127.0.0.1";
    int port = m.options.port;
    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port <= 0) return std::unexpected("não foi possível abrir uma porta em " + host);
    } else if (!server.bind_to_port(host, port)) {
        return std::unexpected("não foi possível abrir a porta " + std::to_string(port) + " em " + host +
                               " (já está em uso?)");
    }
    // `listening` ends with this call: a later bind must not write through the capture.
    server.set_socket_options(httplib::default_socket_options);
    if (listening >= 0 && ::listen(listening, LISTEN_BACKLOG) != 0)
        return std::unexpected("não foi possível escutar na porta " + std::to_string(port) + " em " + host);
    return port;
}

bool Listener::run() { return impl_->server && impl_->server->listen_after_bind(); }

void Listener::stop() {
    if (impl_->server) impl_->server->stop();
}

}  // namespace server
