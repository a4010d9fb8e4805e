#include "AttemptLimits.h"

#include "StandinContext.h"

namespace standin::identity {

AttemptLimits::AttemptLimits(StandinContext& context) : m_context(context) {}

void AttemptLimits::ensureSchema(StandinDatabase& db) {
    db.executeScript(R"sql(
        CREATE TABLE IF NOT EXISTS identity_attempt_limits (
            key TEXT PRIMARY KEY,
            window_start INTEGER NOT NULL,
            used INTEGER NOT NULL);
    )sql");
}

qint64 AttemptLimits::count(const QString& key, qint64 windowSeconds) {
    const auto rows =
        m_context.db().query("SELECT window_start, used FROM identity_attempt_limits WHERE key = ?1", {key});
    if (!rows || rows->empty())
        return 0;
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return rows->front()[0].toLongLong() + windowSeconds <= now ? 0 : rows->front()[1].toLongLong();
}

bool AttemptLimits::take(const QString& key, int max, qint64 windowSeconds) {
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return m_context.db().transaction([&](StandinDatabase& db) {
        const auto rows =
            db.query("SELECT window_start, used FROM identity_attempt_limits WHERE key = ?1", {key});
        const bool current = rows && !rows->empty() && rows->front()[0].toLongLong() + windowSeconds > now;
        const qint64 used = current ? rows->front()[1].toLongLong() : 0;
        if (used >= max)
            return false;
        db.execute(
            "INSERT INTO identity_attempt_limits (key, window_start, used) VALUES (?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET window_start = excluded.window_start, used = excluded.used",
            {key, current ? rows->front()[0].toLongLong() : now, used + 1});
        return true;
    });
}

bool AttemptLimits::takeBoth(const QString& key, int max, const QString& clientKey, int clientMax,
                             qint64 windowSeconds) {
    return m_context.db().transaction([&](StandinDatabase&) {
        if (count(key, windowSeconds) >= max || count(clientKey, windowSeconds) >= clientMax)
            return false;
        take(key, max, windowSeconds);
        take(clientKey, clientMax, windowSeconds);
        return true;
    });
}

bool AttemptLimits::mayGuess(const QString& key, const QString& client) {
    return count(QStringLiteral("guess:") + key, kGuessWindowSeconds) < kMaxWrongGuessesPerAccount &&
           count(QStringLiteral("guess-client:") + client, kGuessWindowSeconds) < kMaxWrongGuessesPerClient;
}

void AttemptLimits::wrongGuess(const QString& key, const QString& client) {
    m_context.db().transaction([&](StandinDatabase&) {
        take(QStringLiteral("guess:") + key, kMaxWrongGuessesPerAccount, kGuessWindowSeconds);
        take(QStringLiteral("guess-client:") + client, kMaxWrongGuessesPerClient, kGuessWindowSeconds);
    });
}

} // namespace standin::identity
