#include "PhoneCodes.h"

#include "IdentityCrypto.h"
#include "StandinContext.h"

#include <QRegularExpression>

namespace standin::identity {

PhoneCodes::PhoneCodes(StandinContext& context) : m_context(context) {}

void PhoneCodes::ensureSchema(StandinDatabase& db) {
    db.executeScript(R"sql(
        CREATE TABLE IF NOT EXISTS identity_phone_codes (
            phone TEXT PRIMARY KEY,
            code TEXT NOT NULL,
            expires_at INTEGER NOT NULL,
            attempts INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS identity_phone_limits (
            key TEXT PRIMARY KEY,
            window_start INTEGER NOT NULL,
            used INTEGER NOT NULL);
    )sql");
}

std::optional<QString> PhoneCodes::normalizePhone(const QString& phone) {
    static const QRegularExpression separators(QStringLiteral("[\\s\\-.()]"));
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{8,15}$"));
    QString compact = phone;
    compact.remove(separators);
    if (!pattern.match(compact).hasMatch())
        return std::nullopt;
    return compact;
}

QString PhoneCodes::issue(const QString& phone) {
    const QString code = randomDigits(6);
    m_context.db().execute(
        "INSERT INTO identity_phone_codes (phone, code, expires_at, attempts) VALUES (?1, ?2, ?3, 0) "
        "ON CONFLICT(phone) DO UPDATE SET code = excluded.code, expires_at = excluded.expires_at, attempts = "
        "0",
        {phone, code, m_context.now().toSecsSinceEpoch() + kLifetimeSeconds});
    return code;
}

PhoneCodes::Check PhoneCodes::check(const QString& phone, const QString& code) {
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return m_context.db().transaction([&](StandinDatabase& tx) {
        const auto rows =
            tx.query("SELECT code, expires_at, attempts FROM identity_phone_codes WHERE phone = ?1", {phone});
        if (!rows || rows->empty())
            return Check::none;
        const Row& row = rows->front();
        if (row[1].toLongLong() <= now) {
            tx.execute("DELETE FROM identity_phone_codes WHERE phone = ?1", {phone});
            return Check::expired;
        }
        if (constantTimeEquals(row[0].toString().toUtf8(), code.toUtf8())) {
            tx.execute("DELETE FROM identity_phone_codes WHERE phone = ?1", {phone});
            return Check::accepted;
        }
        take(tx, QStringLiteral("guess:") + phone, kMaxWrongGuessesPerNumber, kGuessWindowSeconds);
        if (row[2].toLongLong() + 1 >= kMaxAttempts) {
            tx.execute("DELETE FROM identity_phone_codes WHERE phone = ?1", {phone});
            return Check::tooManyAttempts;
        }
        tx.execute("UPDATE identity_phone_codes SET attempts = attempts + 1 WHERE phone = ?1", {phone});
        return Check::wrong;
    });
}

qint64 PhoneCodes::count(const QString& key, qint64 windowSeconds) {
    const auto rows =
        m_context.db().query("SELECT window_start, used FROM identity_phone_limits WHERE key = ?1", {key});
    if (!rows || rows->empty())
        return 0;
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return rows->front()[0].toLongLong() + windowSeconds <= now ? 0 : rows->front()[1].toLongLong();
}

bool PhoneCodes::take(StandinDatabase& db, const QString& key, int max, qint64 windowSeconds) {
    const qint64 now = m_context.now().toSecsSinceEpoch();
    const auto rows = db.query("SELECT window_start, used FROM identity_phone_limits WHERE key = ?1", {key});
    const bool current = rows && !rows->empty() && rows->front()[0].toLongLong() + windowSeconds > now;
    const qint64 used = current ? rows->front()[1].toLongLong() : 0;
    if (used >= max)
        return false;
    db.execute("INSERT INTO identity_phone_limits (key, window_start, used) VALUES (?1, ?2, ?3) "
               "ON CONFLICT(key) DO UPDATE SET window_start = excluded.window_start, used = excluded.used",
               {key, current ? rows->front()[0].toLongLong() : now, used + 1});
    return true;
}

bool PhoneCodes::allowSend(const QString& phone, const QString& client) {
    return m_context.db().transaction([&](StandinDatabase& tx) {
        if (count(QStringLiteral("send:") + phone, kSendWindowSeconds) >= kMaxSendsPerNumber ||
            count(QStringLiteral("client:") + client, kSendWindowSeconds) >= kMaxSendsPerClient)
            return false;
        take(tx, QStringLiteral("send:") + phone, kMaxSendsPerNumber, kSendWindowSeconds);
        take(tx, QStringLiteral("client:") + client, kMaxSendsPerClient, kSendWindowSeconds);
        return true;
    });
}

bool PhoneCodes::mayGuess(const QString& phone) {
    return count(QStringLiteral("guess:") + phone, kGuessWindowSeconds) < kMaxWrongGuessesPerNumber;
}

} // namespace standin::identity
