// The shared backend: a small pool of libpq connections, every statement sent with its
// values apart (PQexecParams), a lost connection tried again once before giving up.

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "server/database.h"

namespace server {

namespace {

class PgTransaction final : public Transaction {
public:
    explicit PgTransaction(PGconn* conn) : conn_(conn) {}

    Rows run(std::string_view sql, std::initializer_list<Value> params = {}) override {
        std::vector<std::string> texts;
        std::vector<const char*> values;
        texts.reserve(params.size());
        for (const Value& value : params) {
            if (const auto* i = std::get_if<int64_t>(&value)) texts.push_back(std::to_string(*i));
            else if (const auto* s = std::get_if<std::string>(&value)) texts.push_back(*s);
            else texts.emplace_back();
        }
        size_t k = 0;
        for (const Value& value : params) {
            values.push_back(std::holds_alternative<std::nullptr_t>(value) ? nullptr : texts[k].c_str());
            ++k;
        }
        const std::string text(sql);
        PGresult* result = PQexecParams(conn_, text.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                        nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string why = PQresultErrorMessage(result);
            PQclear(result);
            throw DatabaseError("PostgreSQL: " + why);
        }
        Rows rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(size_t(count));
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
    PGconn* conn_;
};

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(std::string address, size_t size) : address_(std::move(address)), size_(size) {}
    ~PostgresDatabase() override {
        for (PGconn* c : idle_) PQfinish(c);
    }

    bool is_postgres() const override { return true; }

    // A first connection, so that a wrong address is reported at start.
    std::expected<void, std::string> check() {
        PGconn* c = connect();
        if (!c) return std::unexpected(last_error_);
        {
            std::lock_guard lock(mutex_);
            ++open_;
        }
        release(c);
        return {};
    }

    void transact(const std::function<void(Transaction&)>& work) override {
        PGconn* conn = acquire();
        try {
            PgTransaction t(conn);
            t.run("BEGIN");
            try {
                work(t);
            } catch (...) {
                PQclear(PQexec(conn, "ROLLBACK"));
                throw;
            }
            t.run("COMMIT");
        } catch (...) {
            release(conn);
            throw;
        }
        release(conn);
    }

private:
    PGconn* connect() {
        PGconn* c = PQconnectdb(address_.c_str());
        // Notices ("already exists, skipping") are not errors and not for the log.
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        if (PQstatus(c) != CONNECTION_OK) {
            std::lock_guard lock(mutex_);
            last_error_ = std::string("não foi possível conectar ao PostgreSQL: ") + PQerrorMessage(c);
            PQfinish(c);
            return nullptr;
        }
        return c;
    }

    PGconn* acquire() {
        PGconn* conn = nullptr;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
            if (!idle_.empty()) {
                conn = idle_.back();
                idle_.pop_back();
            } else {
                ++open_;
            }
        }
        if (conn && PQstatus(conn) != CONNECTION_OK) PQreset(conn);
        if (conn && PQstatus(conn) == CONNECTION_OK) return conn;
        if (conn) PQfinish(conn);
        conn = connect();
        if (!conn) {
            std::lock_guard lock(mutex_);
            --open_;
            ready_.notify_one();
            throw DatabaseError("PostgreSQL fora do ar");
        }
        return conn;
    }

    void release(PGconn* conn) {
        std::lock_guard lock(mutex_);
        if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            idle_.push_back(conn);
        } else {
            PQfinish(conn);
            --open_;
        }
        ready_.notify_one();
    }

    std::string address_;
    size_t size_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<PGconn*> idle_;
    size_t open_ = 0;
    std::string last_error_;
};

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> open_postgres(const std::string& address, size_t connections) {
    auto db = std::make_unique<PostgresDatabase>(address, connections == 0 ? 1 : connections);
    if (auto ok = db->check(); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<Database>(std::move(db));
}

}  // namespace server
