#pragma once
// A throw-away PostgreSQL cluster for the tests: initdb and pg_ctl in a temporary folder,
// reachable only through a Unix socket there, stopped and removed when the test program
// ends. Run as root, the cluster belongs to the "postgres" user (the server refuses root).

#include <optional>
#include <string>

namespace server_test {

class ThrowAwayPostgres {
public:
    // The cluster of this test program, started at the first call; nullptr when PostgreSQL
    // is not installed or would not start (`why` says which).
    static ThrowAwayPostgres* shared(std::string* why);
    // A new, empty database in the cluster, as a postgresql:// address.
    std::string new_database();
    ~ThrowAwayPostgres();

private:
    std::string folder_;
    std::string bin_;
    std::string run_as_;
    int next_ = 0;
};

}  // namespace server_test
