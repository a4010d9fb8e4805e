#pragma once

#include "WriterQueue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// One row of a query: values by column, in the order the query selects them.
using Row = std::vector<QVariant>;

// SQLite in WAL mode with one connection per thread, reached only through prepared statements
// with bound values. Reads never wait for one another or for a writer; writers take turns on an
// in-process lock (SQLite allows one writer at a time anyway, and waiting here is fairer than its
// busy back-off), in the order they asked. Every statement has a time limit, and interrupt() ends them all at
// once.
class StandinDatabase {
public:
    using Clock = std::chrono::steady_clock;

    explicit StandinDatabase(const QString& path,
                             std::chrono::milliseconds statementLimit = std::chrono::seconds(10));
    ~StandinDatabase();
    StandinDatabase(const StandinDatabase&) = delete;
    StandinDatabase& operator=(const StandinDatabase&) = delete;

    bool isOpen() const { return m_open; }

    // Runs schema text (several statements, no parameters). Only for fixed, built-in SQL.
    bool executeScript(const char* sql);

    // Runs one statement with the values bound to ?1, ?2, ... Returns the rows it yields, or nothing
    // when preparing or stepping failed or the statement ran out of time (see timedOut()). A limit
    // shorter than the database's own applies to this statement only.
    std::optional<std::vector<Row>> query(const char* sql, const std::vector<QVariant>& values = {},
                                          std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // For INSERT/UPDATE/DELETE: the number of rows changed, or -1 on failure.
    qint64 execute(const char* sql, const std::vector<QVariant>& values = {});
    // Whether the calling thread's last statement failed because it ran out of time.
    bool timedOut();

    // Runs fn(*this) inside one write transaction, so that a read-then-write in fn is not
    // interleaved with another request's. A transaction opened inside fn joins the outer one.
    template <typename Fn> auto transaction(Fn&& fn) {
        WriteTurn turn(*this);
        if constexpr (std::is_void_v<decltype(fn(*this))>) {
            fn(*this);
        } else {
            return fn(*this);
        }
    }

    // Ends every running statement now, and fails every new one until resume(): a stopping server
    // must not wait for a long query.
    void interrupt();
    void resume();
    // Statements being stepped right now, on any thread (tests wait on it).
    int runningStatements() const { return m_running.load(); }
    // Threads waiting for the writers' turn right now (tests wait on it).
    int waitingWriters() const { return m_writers.waiting(); }

private:
    struct Connection;
    // The calling thread's write turn: the in-process writer lock and, outermost, BEGIN/COMMIT.
    class WriteTurn {
    public:
        explicit WriteTurn(StandinDatabase& db);
        ~WriteTurn();
        WriteTurn(const WriteTurn&) = delete;
        WriteTurn& operator=(const WriteTurn&) = delete;

    private:
        StandinDatabase& m_db;
        std::unique_lock<WriterQueue> m_lock;
        Connection* m_connection;
    };

    Connection* connection();
    std::optional<std::vector<Row>> run(const char* sql, const std::vector<QVariant>& values,
                                        std::optional<std::chrono::milliseconds> limit, qint64* changes);
    static int onProgress(void* connection);

    QString m_path;
    std::chrono::milliseconds m_statementLimit;
    bool m_open = false;
    std::mutex m_connectionsMutex;
    std::unordered_map<std::thread::id, std::unique_ptr<Connection>> m_connections;
    WriterQueue m_writers;
    std::atomic<bool> m_interrupted{false};
    std::atomic<int> m_running{0};
};

} // namespace standin
