#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// One row of a query: values by column, in the order the query selects them.
using Row = std::vector<QVariant>;

// SQLite behind a mutex, reached only through prepared statements with bound values.
// Route handlers run on the HTTP server's worker threads, so every call takes the lock.
class StandinDatabase {
public:
    explicit StandinDatabase(const QString& path);
    ~StandinDatabase();
    StandinDatabase(const StandinDatabase&) = delete;
    StandinDatabase& operator=(const StandinDatabase&) = delete;

    bool isOpen() const { return m_db != nullptr; }

    // Runs schema text (several statements, no parameters). Only for fixed, built-in SQL.
    bool executeScript(const char* sql);

    // Runs one statement with the values bound to ?1, ?2, ... Returns the rows it yields,
    // or nothing when preparing or stepping failed.
    std::optional<std::vector<Row>> query(const char* sql, const std::vector<QVariant>& values = {});
    // For INSERT/UPDATE/DELETE: the number of rows changed, or -1 on failure.
    qint64 execute(const char* sql, const std::vector<QVariant>& values = {});
    qint64 lastInsertRowId();

    // Runs fn(*this) inside one transaction while holding the (recursive) lock, so that a
    // read-then-write in fn is not interleaved with another request's.
    template <typename Fn> auto transaction(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        executeLocked("BEGIN IMMEDIATE", {});
        if constexpr (std::is_void_v<decltype(fn(*this))>) {
            fn(*this);
            executeLocked("COMMIT", {});
        } else {
            auto result = fn(*this);
            executeLocked("COMMIT", {});
            return result;
        }
    }
private:
    std::optional<std::vector<Row>> queryLocked(const char* sql, const std::vector<QVariant>& values);
    qint64 executeLocked(const char* sql, const std::vector<QVariant>& values);
    sqlite3_stmt* prepare(const char* sql, const std::vector<QVariant>& values);

    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
};

} // namespace standin
