#include "StandinDatabase.h"

#include <QFile>
#include <sqlite3.h>

namespace standin {

// One thread's connection, and the deadline of the statement it is stepping.
struct StandinDatabase::Connection {
    StandinDatabase* owner = nullptr;
    sqlite3* db = nullptr;
    // Statements prepared once per text and used again: a sync push runs the same few statements
    // for each of up to 100,000 changes, and preparing them anew each time took most of its time.
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    Clock::time_point deadline = Clock::time_point::max();
    bool timedOut = false;
    int writeDepth = 0; // nested write turns of this thread
};

StandinDatabase::StandinDatabase(const QString& path, std::chrono::milliseconds statementLimit)
    : m_path(path), m_statementLimit(statementLimit) {
    // Readable by the owner only: it holds password hashes, tokens' digests and every user's data.
    // SQLite gives its journal files the database file's mode.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (QFile::exists(path + QLatin1String(suffix)))
            QFile::setPermissions(path + QLatin1String(suffix), ownerOnly);
    }
    m_open = true;
    Connection* first = connection();
    if (!first) {
        m_open = false;
        return;
    }
    // WAL lets readers on other connections go on while one writes; the mode stays with the file.
    sqlite3_exec(first->db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
}

StandinDatabase::~StandinDatabase() {
    std::lock_guard lock(m_connectionsMutex);
    for (auto& [thread, connection] : m_connections) {
        for (auto& [sql, stmt] : connection->statements)
            sqlite3_finalize(stmt);
        sqlite3_close(connection->db);
    }
}

StandinDatabase::Connection* StandinDatabase::connection() {
    if (!m_open)
        return nullptr;
    std::lock_guard lock(m_connectionsMutex);
    auto& slot = m_connections[std::this_thread::get_id()];
    if (slot)
        return slot.get();
    auto made = std::make_unique<Connection>();
    made->owner = this;
    if (sqlite3_open(m_path.toUtf8().constData(), &made->db) != SQLITE_OK) {
        sqlite3_close(made->db);
        m_connections.erase(std::this_thread::get_id());
        return nullptr;
    }
    sqlite3_busy_timeout(made->db, 5000);
    sqlite3_exec(made->db, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    sqlite3_progress_handler(made->db, 1000, &StandinDatabase::onProgress, made.get());
    slot = std::move(made);
    return slot.get();
}

int StandinDatabase::onProgress(void* opaque) {
    auto* connection = static_cast<Connection*>(opaque);
    if (connection->owner->m_interrupted.load(std::memory_order_relaxed))
        return 1;
    if (Clock::now() > connection->deadline) {
        connection->timedOut = true;
        return 1;
    }
    return 0;
}

bool StandinDatabase::executeScript(const char* sql) {
    WriteTurn turn(*this);
    Connection* c = connection();
    return c && sqlite3_exec(c->db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

constexpr size_t kMaxCachedStatements = 256;

bool bind(sqlite3_stmt* stmt, const std::vector<QVariant>& values) {
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant& v = values[size_t(i)];
        const int index = i + 1;
        if (v.isNull()) {
            sqlite3_bind_null(stmt, index);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    return true;
}

Row rowOf(sqlite3_stmt* stmt) {
    Row row;
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            row.emplace_back(qint64(sqlite3_column_int64(stmt, c)));
            break;
        case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_BLOB:
            row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                        sqlite3_column_bytes(stmt, c)));
            break;
        case SQLITE_NULL:
            row.emplace_back();
            break;
        default:
            row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                               sqlite3_column_bytes(stmt, c)));
            break;
        }
    }
    return row;
}

} // namespace

std::optional<std::vector<Row>> StandinDatabase::run(const char* sql, const std::vector<QVariant>& values,
                                                     std::optional<std::chrono::milliseconds> limit,
                                                     qint64* changes) {
    Connection* c = connection();
    if (!c)
        return std::nullopt;
    c->timedOut = false;
    if (m_interrupted.load())
        return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    if (const auto cached = c->statements.find(sql); cached != c->statements.end()) {
        stmt = cached->second;
    } else {
        if (sqlite3_prepare_v2(c->db, sql, -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            return std::nullopt;
        }
        // The texts are the program's own, a bounded set; the cap is only a guard.
        if (c->statements.size() >= kMaxCachedStatements) {
            for (auto& [text, old] : c->statements)
                sqlite3_finalize(old);
            c->statements.clear();
        }
        c->statements.emplace(sql, stmt);
    }
    // Reset after every use, so that no statement keeps a read open (which would hold back the
    // WAL's checkpoints) between runs.
    struct Reset {
        sqlite3_stmt* stmt;
        ~Reset() {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{stmt};
    bind(stmt, values);
    // A statement that writes waits for the writers' turn; one that only reads never does.
    std::unique_lock<WriterQueue> writeLock;
    if (!sqlite3_stmt_readonly(stmt))
        writeLock = std::unique_lock(m_writers);
    const auto allowed = limit ? std::min(*limit, m_statementLimit) : m_statementLimit;
    if (allowed.count() <= 0) { // no time at all: the statement is over before it starts
        c->timedOut = true;
        return std::nullopt;
    }
    c->deadline = Clock::now() + allowed;
    ++m_running;
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.push_back(rowOf(stmt));
    --m_running;
    c->deadline = Clock::time_point::max();
    if (rc != SQLITE_DONE)
        return std::nullopt;
    if (changes)
        *changes = sqlite3_changes(c->db);
    return rows;
}

std::optional<std::vector<Row>> StandinDatabase::query(const char* sql, const std::vector<QVariant>& values,
                                                       std::optional<std::chrono::milliseconds> limit) {
    return run(sql, values, limit, nullptr);
}

qint64 StandinDatabase::execute(const char* sql, const std::vector<QVariant>& values) {
    qint64 changes = 0;
    return run(sql, values, std::nullopt, &changes) ? changes : -1;
}

bool StandinDatabase::timedOut() {
    Connection* c = connection();
    return c && c->timedOut;
}

void StandinDatabase::interrupt() {
    m_interrupted = true;
    std::lock_guard lock(m_connectionsMutex);
    for (auto& [thread, connection] : m_connections)
        sqlite3_interrupt(connection->db);
}

void StandinDatabase::resume() {
    m_interrupted = false;
}

StandinDatabase::WriteTurn::WriteTurn(StandinDatabase& db)
    : m_db(db), m_lock(db.m_writers), m_connection(db.connection()) {
    if (m_connection && m_connection->writeDepth++ == 0)
        sqlite3_exec(m_connection->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}

StandinDatabase::WriteTurn::~WriteTurn() {
    if (m_connection && --m_connection->writeDepth == 0) {
        // A transaction that an interrupt cut short is rolled back whole rather than half kept.
        if (sqlite3_exec(m_connection->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
            !sqlite3_get_autocommit(m_connection->db))
            sqlite3_exec(m_connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace standin
