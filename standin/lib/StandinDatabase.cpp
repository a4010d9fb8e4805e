#include "StandinDatabase.h"

#include <QFile>
#include <sqlite3.h>

namespace standin {

StandinDatabase::StandinDatabase(const QString& path) {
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
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, 5000);
    executeScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

StandinDatabase::~StandinDatabase() {
    if (m_db)
        sqlite3_close(m_db);
}

bool StandinDatabase::executeScript(const char* sql) {
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt* StandinDatabase::prepare(const char* sql, const std::vector<QVariant>& values) {
    if (!m_db)
        return nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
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
    return stmt;
}

std::optional<std::vector<Row>> StandinDatabase::query(const char* sql, const std::vector<QVariant>& values) {
    std::lock_guard lock(m_mutex);
    return queryLocked(sql, values);
}

std::optional<std::vector<Row>> StandinDatabase::queryLocked(const char* sql,
                                                             const std::vector<QVariant>& values) {
    sqlite3_stmt* stmt = prepare(sql, values);
    if (!stmt)
        return std::nullopt;
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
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
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

qint64 StandinDatabase::execute(const char* sql, const std::vector<QVariant>& values) {
    std::lock_guard lock(m_mutex);
    return executeLocked(sql, values);
}

qint64 StandinDatabase::executeLocked(const char* sql, const std::vector<QVariant>& values) {
    sqlite3_stmt* stmt = prepare(sql, values);
    if (!stmt)
        return -1;
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        return -1;
    return sqlite3_changes(m_db);
}

qint64 StandinDatabase::lastInsertRowId() {
    std::lock_guard lock(m_mutex);
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

} // namespace standin
