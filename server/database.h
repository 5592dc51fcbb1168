#pragma once
// The storage interface of the service: parameterised statements, in transactions or alone,
// over SQLite (the embedded default) or PostgreSQL. Statements are written once, with
// $1, $2… placeholders and only TEXT and BIGINT columns, so both backends run the same
// text; values never become part of a statement's text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

using Value = std::variant<std::nullptr_t, int64_t, std::string>;

struct Row {
    std::vector<std::optional<std::string>> cells;
    const std::string& text(size_t i) const;  // "" for NULL
    int64_t integer(size_t i) const;          // 0 for NULL
    bool is_null(size_t i) const { return !cells.at(i); }
};
using Rows = std::vector<Row>;

// The database could not be reached or did not do what was asked; the transaction
// was rolled back. The text is for the operator's log and carries no values.
struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Transaction {
public:
    virtual ~Transaction() = default;
    virtual Rows run(std::string_view sql, std::initializer_list<Value> params = {}) = 0;
};

class Database {
public:
    virtual ~Database() = default;
    // Runs `work` in one transaction, committed when it returns and rolled back when it
    // throws (the exception goes on). Throws DatabaseError when the database fails.
    virtual void transact(const std::function<void(Transaction&)>& work) = 0;
    // One statement on its own, committed when it ends: no BEGIN and COMMIT to wait for,
    // for reads and for single writes that need nothing else to hold with them. Throws
    // DatabaseError when the database fails.
    virtual Rows run(std::string_view sql, std::initializer_list<Value> params = {}) = 0;
    virtual bool is_postgres() const = 0;
};

// One file, WAL mode, created with its folder when missing.
std::expected<std::unique_ptr<Database>, std::string> open_sqlite(const std::filesystem::path& file);
// A pool of `connections` connections to a postgresql:// address.
std::expected<std::unique_ptr<Database>, std::string> open_postgres(const std::string& address, size_t connections);

// Brings the schema to the newest version: the numbered migrations not yet applied run
// in one transaction.
std::expected<void, std::string> migrate(Database& db);

}  // namespace server
