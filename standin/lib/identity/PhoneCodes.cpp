#include "PhoneCodes.h"

#include "IdentityCrypto.h"
#include "StandinContext.h"
#include "WireText.h"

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
    )sql");
}

std::optional<QString> PhoneCodes::normalizePhone(const QString& phone) {
    static const QRegularExpression separators(QStringLiteral("[\\s\\-.()]"));
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{8,15}$"));
    QString compact = phone.trimmed();
    if (wire::holdsControlCharacter(compact))
        return std::nullopt;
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
        AttemptLimits(m_context).take(QStringLiteral("guess:") + phone, kMaxWrongGuessesPerNumber,
                                      kGuessWindowSeconds);
        if (row[2].toLongLong() + 1 >= kMaxAttempts) {
            tx.execute("DELETE FROM identity_phone_codes WHERE phone = ?1", {phone});
            return Check::tooManyAttempts;
        }
        tx.execute("UPDATE identity_phone_codes SET attempts = attempts + 1 WHERE phone = ?1", {phone});
        return Check::wrong;
    });
}

AttemptLimits::Taken PhoneCodes::allowSend(const QString& phone) {
    return AttemptLimits(m_context).takeBoth(QStringLiteral("send:") + phone, kMaxSendsPerNumber,
                                             kSendWindowSeconds, QStringLiteral("overall:codes"),
                                             kMaxSendsOverall);
}

bool PhoneCodes::mayGuess(const QString& phone) {
    return AttemptLimits(m_context).count(QStringLiteral("guess:") + phone, kGuessWindowSeconds) <
           kMaxWrongGuessesPerNumber;
}

} // namespace standin::identity
