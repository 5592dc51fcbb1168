/*
 * Starts one PostgreSQL cluster per test program in a temporary folder, found through the
 * newest-named install under /usr/lib/postgresql, and hands out fresh databases in it. shared()
 * tries the start once and remembers the result; new_database() connects over the Unix socket in
 * that folder. When run as root, every server command is run as the postgres user. The cluster is
 * held in a function-local static, so the destructor stops it and deletes the folder at program
 * exit.
 */
#include "pg_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace server_test {

namespace {

// Keeps the bin folder that has both initdb and pg_ctl and is greatest by string comparison. When
// the parent folder is missing, ec absorbs the error and an empty string comes back.
std::string find_bin() {
    namespace fs = std::filesystem;
    std::string best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const auto bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
    }
    return best;
}

// Returns std::system's raw status; callers treat only 0 as success.
int shell(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

// The first call does all the work. Later calls reuse the stored cluster or failure message and
// never retry.
ThrowAwayPostgres* ThrowAwayPostgres::shared(std::string* why) {
    static std::unique_ptr<ThrowAwayPostgres> cluster;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto c = std::make_unique<ThrowAwayPostgres>();
        c->bin_ = find_bin();
        if (c->bin_.empty()) {
            failure = "PostgreSQL não está instalado (falta /usr/lib/postgresql/*/bin/initdb)";
        } else {
            // mkdtemp replaces the XXXXXX in place, so folder then holds the real path.
            char folder[] = "/tmp/lv-pg-XXXXXX";
            if (!mkdtemp(folder)) {
                failure = "mkdtemp falhou";
            } else {
                c->folder_ = folder;
                if (geteuid() == 0) {
                    const passwd* pg = getpwnam("postgres");
                    if (!pg || chown(folder, pg->pw_uid, pg->pw_gid) != 0) failure = "sem o usuário postgres";
                    c->run_as_ = "runuser -u postgres -- ";
                }
                const std::string log = c->folder_ + "/servidor.log";
                if (failure.empty() &&
                    shell(c->run_as_ + c->bin_ + "/initdb -D " + c->folder_ + "/dados -U postgres --auth=trust -E UTF8 " +
                          "--no-sync >" + c->folder_ + "/initdb.log 2>&1") != 0)
                    failure = "initdb falhou (veja " + c->folder_ + "/initdb.log)";
                // -w waits until the server accepts connections. -k puts the socket in the folder,
                // and an empty listen_addresses turns off TCP.
                if (failure.empty() &&
                    shell(c->run_as_ + c->bin_ + "/pg_ctl -D " + c->folder_ + "/dados -l " + log + " -w -s -o \"-k " +
                          c->folder_ + " -c listen_addresses='' -c fsync=off -c max_connections=200\" start") != 0)
                    failure = "pg_ctl start falhou (veja " + log + ")";
                // The cluster is kept only when every step succeeded.
                if (failure.empty()) cluster = std::move(c);
            }
        }
    }
    if (!cluster && why) *why = failure;
    return cluster.get();
}

// Each call makes the next name, teste1, teste2 and so on, by connecting as postgres to its
// built-in database.
std::string ThrowAwayPostgres::new_database() {
    const std::string name = "teste" + std::to_string(++next_);
    const std::string admin = "postgresql:///postgres?host=" + folder_ + "&user=postgres";
    PGconn* c = PQconnectdb(admin.c_str());
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return "postgresql:///" + name + "?host=" + folder_ + "&user=postgres";
}

// An empty folder_ means mkdtemp never succeeded, so there is nothing to stop or remove.
ThrowAwayPostgres::~ThrowAwayPostgres() {
    if (folder_.empty()) return;
    shell(run_as_ + bin_ + "/pg_ctl -D " + folder_ + "/dados -m immediate -w -s stop >/dev/null 2>&1");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

}  // namespace server_test
