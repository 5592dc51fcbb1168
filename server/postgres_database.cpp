// The shared backend: a small pool of libpq connections, every statement sent with its
// values apart, a lost connection tried again once before giving up. A statement with
// values is prepared once per connection and then only executed, so that the server
// parses and plans it once.

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/database.h"

namespace server {

namespace {

// A pooled libpq session, together with the names of the statements already prepared on it. The
// destructor closes the session, so dropping the unique_ptr that holds it is how a connection is
// discarded.
struct Connection {
    PGconn* pg = nullptr;
    // Statement text → name of its prepared form on this connection.
    std::unordered_map<std::string, std::string> prepared;

    ~Connection() {
        if (pg) PQfinish(pg);
    }

    // Throws DatabaseError, with the server's text, when `result` is not a success; frees it then.
    static void check(PGresult* result) {
        // On success the result is left alone, so the caller still owns it and must PQclear it.
        // Only the failing path frees it before throwing.
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        std::string why = PQresultErrorMessage(result);
        PQclear(result);
        throw DatabaseError("PostgreSQL: " + why);
    }

    // Returns the server-side name for `text`, preparing it on first use. A name is "lv" plus one
    // more than the map's size, so on a fresh session the first statement is "lv1" and the second
    // "lv2". The map only grows until a reset clears it, so a name is never reused for other text
    // on one session. When PQprepare fails, check throws before emplace, so nothing is recorded
    // and the next call tries again. Null types let the server infer each parameter's type.
    const std::string& prepare(const std::string& text, int params) {
        if (auto it = prepared.find(text); it != prepared.end()) return it->second;
        std::string name = "lv" + std::to_string(prepared.size() + 1);
        PGresult* result = PQprepare(pg, name.c_str(), text.c_str(), params, nullptr);
        check(result);
        PQclear(result);
        return prepared.emplace(text, std::move(name)).first->second;
    }
};

class PgTransaction final : public Transaction {
public:
    explicit PgTransaction(Connection& conn) : conn_(conn) {}

    Rows run(std::string_view sql, std::initializer_list<Value> params = {}) override {
        // Parameters go in text format. An int64_t becomes its decimal digits and a string goes as
        // it is. The null alternative gets an empty placeholder, so the index k below stays
        // aligned with params.
        std::vector<std::string> texts;
        std::vector<const char*> values;
        texts.reserve(params.size());
        for (const Value& value : params) {
            if (const auto* i = std::get_if<int64_t>(&value)) texts.push_back(std::to_string(*i));
            else if (const auto* s = std::get_if<std::string>(&value)) texts.push_back(*s);
            else texts.emplace_back();
        }
        size_t k = 0;
        // Pointers are taken only after texts is complete, so no later push_back can move the
        // strings under them. A null parameter is passed as a null pointer, which libpq sends as
        // SQL NULL.
        for (const Value& value : params) {
            values.push_back(std::holds_alternative<std::nullptr_t>(value) ? nullptr : texts[k].c_str());
            ++k;
        }
        const std::string text(sql);
        // Statements without values (the schema's, the transaction's own) run once or
        // are too plain to be worth a name on the server.
        PGresult* result =
            values.empty()
                ? PQexecParams(conn_.pg, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                : PQexecPrepared(conn_.pg, conn_.prepare(text, int(values.size())).c_str(), int(values.size()),
                                 values.data(), nullptr, nullptr, 0);
        // On failure check has already freed the result and thrown, so the PQclear at the end runs
        // only on success.
        Connection::check(result);
        Rows rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(size_t(count));
        // Each cell is copied with its reported length, so text holding zero bytes stays whole. A
        // default-constructed cell stands for SQL NULL.
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) row.cells.emplace_back();
                else row.cells.emplace_back(std::string(PQgetvalue(result, r, c), size_t(PQgetlength(result, r, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

private:
    // Borrowed: the pool keeps ownership, and this object lives only between an acquire and its
    // release.
    Connection& conn_;
};

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(std::string address, size_t size) : address_(std::move(address)), size_(size) {}
    ~PostgresDatabase() override = default;

    bool is_postgres() const override { return true; }

    // A first connection, so that a wrong address is reported at start.
    std::expected<void, std::string> check() {
        std::unique_ptr<Connection> c = connect();
        if (!c) return std::unexpected(last_error_);
        {
            // The connection is counted in open_ before release, because release lowers open_
            // whenever it drops one. After release it waits idle for the first caller.
            std::lock_guard lock(mutex_);
            ++open_;
        }
        release(std::move(c));
        return {};
    }

    // Runs work between BEGIN and COMMIT on one pooled connection. ROLLBACK goes through PQexec
    // directly and its result is discarded, so a failed rollback never replaces work's exception,
    // which is rethrown. Every path hands the connection to release, which pools it only when the
    // session is healthy and outside a transaction.
    void transact(const std::function<void(Transaction&)>& work) override {
        std::unique_ptr<Connection> conn = acquire();
        try {
            PgTransaction t(*conn);
            t.run("BEGIN");
            try {
                work(t);
            } catch (...) {
                PQclear(PQexec(conn->pg, "ROLLBACK"));
                throw;
            }
            t.run("COMMIT");
        } catch (...) {
            release(std::move(conn));
            throw;
        }
        release(std::move(conn));
    }

    // Runs one statement outside an explicit transaction, so it commits on its own. The connection
    // returns to the pool whether the statement succeeds or throws.
    Rows run(std::string_view sql, std::initializer_list<Value> params = {}) override {
        std::unique_ptr<Connection> conn = acquire();
        Rows rows;
        try {
            rows = PgTransaction(*conn).run(sql, params);
        } catch (...) {
            release(std::move(conn));
            throw;
        }
        release(std::move(conn));
        return rows;
    }

private:
    // Returns null when the session cannot be set up, with the reason kept in last_error_ under
    // the mutex. It does not touch open_, so callers account for the slot themselves.
    std::unique_ptr<Connection> connect() {
        PGconn* c = PQconnectdb(address_.c_str());
        // Notices ("already exists, skipping") are not errors and not for the log.
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        if (PQstatus(c) != CONNECTION_OK) {
            std::lock_guard lock(mutex_);
            last_error_ = std::string("não foi possível conectar ao PostgreSQL: ") + PQerrorMessage(c);
            PQfinish(c);
            return nullptr;
        }
        auto out = std::make_unique<Connection>();
        out->pg = c;
        return out;
    }

    // Blocks until an idle connection exists or fewer than size_ are open. A new slot is reserved
    // by raising open_ under the lock, but the connect happens outside it, so a slow connect holds
    // no one up while the count still caps the pool. Example with size_ 2 and both in use: a third
    // caller waits on ready_ until a release pools one or drops one and lowers open_.
    std::unique_ptr<Connection> acquire() {
        std::unique_ptr<Connection> conn;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
            if (!idle_.empty()) {
                conn = std::move(idle_.back());
                idle_.pop_back();
            } else {
                ++open_;
            }
        }
        if (conn && PQstatus(conn->pg) != CONNECTION_OK) {
            // A new session knows none of the old one's prepared statements.
            PQreset(conn->pg);
            conn->prepared.clear();
        }
        // When no idle connection was taken, or the reset did not revive it, a new session is
        // opened, and assigning it to conn finishes the old one. If that also fails, the reserved
        // slot is given back and a waiter is woken before throwing, so a failed connect never
        // leaks capacity.
        if (conn && PQstatus(conn->pg) == CONNECTION_OK) return conn;
        conn = connect();
        if (!conn) {
            std::lock_guard lock(mutex_);
            --open_;
            ready_.notify_one();
            throw DatabaseError("PostgreSQL fora do ar");
        }
        return conn;
    }

    void release(std::unique_ptr<Connection> conn) {
        std::lock_guard lock(mutex_);
        // Only a healthy session with no transaction open is pooled. Anything else, such as one
        // whose ROLLBACK did not land, is closed and its slot freed. Either way one waiter is
        // woken.
        if (PQstatus(conn->pg) == CONNECTION_OK && PQtransactionStatus(conn->pg) == PQTRANS_IDLE) {
            idle_.push_back(std::move(conn));
        } else {
            conn.reset();
            --open_;
        }
        ready_.notify_one();
    }

    std::string address_;
    size_t size_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Connections counted against size_: the idle ones, those handed out, and slots reserved while
    // connecting.
    size_t open_ = 0;
    std::string last_error_;
};

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> open_postgres(const std::string& address, size_t connections) {
    // A size of 0 would leave acquire's wait with no way to succeed, so it becomes 1. The first
    // connection is opened here so that a bad address fails the open rather than the first
    // request.
    auto db = std::make_unique<PostgresDatabase>(address, connections == 0 ? 1 : connections);
    if (auto ok = db->check(); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<Database>(std::move(db));
}

}  // namespace server
