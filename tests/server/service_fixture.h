#pragma once
// The service over one backend, driven through `handle` as the listener would: a
// browser with its cookie jar, the program's JSON requests, a clock the test moves, and
// a dump of every table to show what a request changed (or did not).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "server/http.h"

namespace server_test {

inline constexpr const char* MACHINE = "abcdef0123456789abcdef0123456789";
inline constexpr const char* OTHER_MACHINE = "99999999999999999999999999999999";
inline constexpr const char* EMAIL = "prof@escola.br";
inline constexpr const char* PASSWORD = "senha-do-teste";

// A new database of the named backend ("sqlite" or "postgresql"); skips the test when
// PostgreSQL is not installed.
std::unique_ptr<server::Database> open_backend(const std::string& backend, const std::filesystem::path& folder);

// The Argon2id hash of PASSWORD, made once per test program.
const std::string& fixture_password_hash();

// A browser: keeps the cookies the service sets, and reads the CSRF field of the last page.
struct Browser {
    std::map<std::string, std::string> cookies;
    std::string peer = "192.0.2.10";
    std::string cookie_header() const;
    void keep_cookies(const server::Response& r);
};

class ServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    server::Response post_json(const std::string& path, const std::string& body, const std::string& peer = "192.0.2.20");
    server::Response get(Browser& b, const std::string& path, const std::map<std::string, std::string>& query = {});
    server::Response post_form(Browser& b, const std::string& path, const std::map<std::string, std::string>& fields);

    // Every row of every table, in a fixed order.
    std::string dump();
    // A sign-in code for MACHINE from "login/iniciar".
    std::string start_code(const std::string& machine = MACHINE);
    // Signs in through the pages and authorises `code`; the device token from "concluir".
    std::string sign_in_device(const std::string& machine = MACHINE);
    std::string device_body(const std::string& token, const std::string& machine = MACHINE);
    void add_account(const std::string& email);

    std::filesystem::path folder_;
    std::unique_ptr<server::Database> db_;
    int64_t now_ = 1'800'000'000;
    std::unique_ptr<server::Service> service_;
};

// The value of the hidden "csrf" field of a page ("" when none).
std::string csrf_of(const std::string& page);
std::string unique_temp_folder();

}  // namespace server_test
