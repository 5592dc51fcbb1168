#pragma once
// The account service lousaviva-conta for a test: its own data folder, SQLite or a fresh
// database in the throw-away PostgreSQL cluster the test command starts, HTTPS with the
// test authority's certificate or plain HTTP on 127.0.0.1, administered through its own
// subcommands, and a browser (tools/test_servers/conta_harness.py) that signs in on its
// pages. Stopped, and its folder removed, when the object goes.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

enum class Backend { Sqlite, Postgres };

// The address of a fresh database in the test command's cluster; nothing when the test
// runs outside it (LV_TEST_PG_STATE unset).
std::optional<std::string> fresh_postgres_database();

struct CommandResult {
    int status = -1;
    std::string out;  // standard output and standard error together
};
// Runs a program to its end, with `input` on its standard input.
CommandResult run_command(const std::vector<std::string>& args, const std::string& input = {});

class ContaService {
public:
    // `banco` empty: SQLite in the data folder.
    ContaService(std::string banco, bool https);
    ~ContaService();
    ContaService(const ContaService&) = delete;
    ContaService& operator=(const ContaService&) = delete;

    std::string base() const;
    uint16_t port() const { return port_; }
    const std::string& data() const { return data_; }
    std::string log() const;

    void start();
    // SIGTERM (clean stop) or another signal; the exit status as waitpid gives it.
    int stop(int signal_number);

    // An administration subcommand on the same database.
    CommandResult admin(std::vector<std::string> args, const std::string& input = {}) const;
    void create_user(const std::string& email, const std::string& password) const;
    // The account's AI configuration (email empty: the default for every account).
    void set_ai(const std::string& email, const std::string& endereco, const std::string& chave,
                int daily_limit = 200) const;

    // A browser on the sign-in page `url`: signs in as email/password, then authorises the
    // computer (or refuses it). The text of the last page, or the failure.
    CommandResult browse(const std::string& url, const std::string& email, const std::string& password,
                         bool refuse = false) const;

private:
    std::string banco_;
    bool https_;
    std::string data_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testing_support
