// The embedded backend: one SQLite file in WAL mode, one connection shared under a
// lock, prepared statements kept per text.

#include <sqlite3.h>

#include <map>
#include <mutex>

#include "server/database.h"

namespace server {

namespace {

// Every use of the one connection goes through mutex_. Prepared statements are cached by their
// exact SQL text until destruction.
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    // Cached statements are finalised before the connection is closed, because SQLite will not
    // close a connection whose statements are still open.
    ~SqliteDatabase() override {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    bool is_postgres() const override { return false; }

    void transact(const std::function<void(Transaction&)>& work) override {
        std::lock_guard lock(mutex_);
        // BEGIN IMMEDIATE takes the write lock at once, so a conflict with another process
        // surfaces here, after the busy timeout, rather than midway through the work.
        exec("BEGIN IMMEDIATE");
        try {
            InTransaction t(*this);
            // work must use `t`, not this object's run. mutex_ is not recursive, so calling run
            // here would deadlock.
            work(t);
            // A COMMIT that fails (the file busy) leaves the transaction open: it is rolled
            // back like any other failure, or every later BEGIN would fail on this connection.
            exec("COMMIT");
        } catch (...) {
            // The ROLLBACK's own result is ignored so that the original exception is the one
            // rethrown.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Runs one statement in SQLite's autocommit mode. It waits on the lock while another thread is
    // inside transact.
    Rows run(std::string_view sql, std::initializer_list<Value> params = {}) override {
        std::lock_guard lock(mutex_);
        return step(sql, params);
    }

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
    }

private:
    // Statements inside `transact`, which already holds the lock.
    struct InTransaction final : Transaction {
        SqliteDatabase& db;
        explicit InTransaction(SqliteDatabase& d) : db(d) {}
        Rows run(std::string_view sql, std::initializer_list<Value> params = {}) override {
            return db.step(sql, params);
        }
    };

    // Runs one statement; the caller holds the lock.
    Rows step(std::string_view sql, std::initializer_list<Value> params) {
        sqlite3_stmt* stmt = prepared(sql);
        // Clears any state and bindings left from the cached statement's previous use.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        int n = 0;
        for (const Value& value : params) {
            ++n;
            // Values bind by name, $1, $2 and so on, in list order. A value whose name the SQL
            // lacks is skipped, and a name with no value stays NULL. For example, two values with
            // SQL that uses only $2 bind just the second.
            const std::string name = "$" + std::to_string(n);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue;
            int rc = SQLITE_OK;
            if (const auto* i = std::get_if<int64_t>(&value)) rc = sqlite3_bind_int64(stmt, index, *i);
            else if (const auto* s = std::get_if<std::string>(&value))
                rc = sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
            else rc = sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) fail("bind");
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // The statement is reset before throwing so the cached copy can be used again.
                sqlite3_reset(stmt);
                fail("step");
            }
            Row row;
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                // Every non-NULL value is read as text, so integers come back as decimal strings.
                // NULL becomes a default-constructed cell.
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.cells.emplace_back();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    // column_bytes is read after column_text, so it measures the text form; the
                    // explicit length keeps embedded NUL bytes.
                    row.cells.emplace_back(std::string(text, size_t(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    // A failed prepare throws before anything is cached, so the same bad SQL is prepared again,
    // and fails again, on each call.
    sqlite3_stmt* prepared(std::string_view sql) {
        const std::string key(sql);
        if (auto it = statements_.find(key); it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, key.c_str(), int(key.size()), &stmt, nullptr) != SQLITE_OK) fail("prepare");
        statements_.emplace(key, stmt);
        return stmt;
    }

    [[noreturn]] void fail(std::string_view what) {
        throw DatabaseError("SQLite (" + std::string(what) + "): " + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    std::mutex mutex_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> open_sqlite(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // FULLMUTEX also serialises the connection inside SQLite. Even on failure SQLite may return a
    // handle holding the error message, which must still be closed; a null handle means allocation
    // failed.
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "sem memória";
        sqlite3_close(db);
        return std::unexpected("não foi possível abrir o banco " + file.string() + ": " + why);
    }
    auto out = std::make_unique<SqliteDatabase>(db);
    try {
        // A locked file is retried for up to 5000 ms. WAL lets readers proceed while a write is in
        // progress, and foreign keys must be turned on for each connection.
        sqlite3_busy_timeout(db, 5000);
        out->exec("PRAGMA journal_mode=WAL");
        out->exec("PRAGMA synchronous=NORMAL");
        out->exec("PRAGMA foreign_keys=ON");
    } catch (const DatabaseError& e) {
        // `out` is destroyed on this return, which closes the connection.
        return std::unexpected(std::string("não foi possível preparar o banco: ") + e.what());
    }
    return std::unique_ptr<Database>(std::move(out));
}

}  // namespace server
