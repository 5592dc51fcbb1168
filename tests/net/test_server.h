#pragma once
// One stand-in service process (tools/test_servers) for a test: started on a free port of
// 127.0.0.1, told how to behave through its behaviour file, asked what it received, and
// stopped when the object goes.

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_support {

enum class ServiceKind { Chat, Account };
enum class Wire { Https, Http };

class TestServer {
public:
    TestServer(ServiceKind kind, Wire wire);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    uint16_t port() const { return port_; }
    // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT".
    std::string base() const;
    // Replaces the behaviour (see the server's help); applies from the next request.
    void behave(const nlohmann::json& behaviour);
    // Every request received so far, oldest first.
    std::vector<nlohmann::json> received() const;

    // The throw-away authority that signed the servers' certificate, and another one
    // that signed nothing of theirs.
    static std::string ca_file();
    static std::string other_ca_file();

private:
    std::string folder_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    Wire wire_;
};

// The value of a recorded request's header (first of that name, any case); empty if none.
std::string recorded_header(const nlohmann::json& request, const std::string& name);

}  // namespace testing_support
