#include "IdentityStore.h"

#include "IdentityCrypto.h"
#include "StandinContext.h"
#include "WireText.h"

#include <QRegularExpression>
#include <QUuid>

namespace standin::identity {

namespace {
QVariant nullable(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

std::optional<QString> optionalText(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

constexpr auto kUserColumns = "SELECT id, email, phone, display_name, email_verified FROM identity_users ";

IdentityUser userFrom(const Row& row) {
    IdentityUser user;
    user.id = row[0].toString();
    user.email = optionalText(row[1]);
    user.phoneNumber = optionalText(row[2]);
    user.displayName = optionalText(row[3]);
    user.emailVerified = row[4].toLongLong() != 0;
    return user;
}

std::optional<IdentityUser> firstUser(const std::optional<std::vector<Row>>& rows) {
    if (!rows || rows->empty())
        return std::nullopt;
    return userFrom(rows->front());
}
} // namespace

QJsonObject IssuedSession::toJson() const {
    return QJsonObject{{QStringLiteral("user"), user.toJson()},
                       {QStringLiteral("idToken"), idToken},
                       {QStringLiteral("refreshToken"), refreshToken},
                       {QStringLiteral("expiresIn"), expiresIn}};
}

IdentityStore::IdentityStore(StandinContext& context) : m_context(context) {}

void IdentityStore::ensureSchema(StandinDatabase& db) {
    db.executeScript(R"sql(
        CREATE TABLE IF NOT EXISTS identity_users (
            id TEXT PRIMARY KEY,
            email TEXT UNIQUE,
            phone TEXT UNIQUE,
            password_hash TEXT,
            display_name TEXT,
            email_verified INTEGER NOT NULL DEFAULT 0,
            created_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS identity_refresh_tokens (
            token_digest TEXT PRIMARY KEY,
            user_id TEXT NOT NULL,
            provider TEXT NOT NULL,
            revoked INTEGER NOT NULL DEFAULT 0,
            created_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS identity_custom_tokens (
            token_digest TEXT PRIMARY KEY,
            user_id TEXT NOT NULL,
            expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS identity_deleted_users (
            user_id TEXT PRIMARY KEY,
            deleted_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS identity_session_epochs (
            user_id TEXT PRIMARY KEY,
            epoch INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS identity_action_codes (
            code_digest TEXT PRIMARY KEY,
            kind TEXT NOT NULL,
            user_id TEXT NOT NULL,
            expires_at INTEGER NOT NULL);
    )sql");
}

std::optional<QString> IdentityStore::normalizeEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = email.trimmed().toLower();
    if (trimmed.size() > 254 || !pattern.match(trimmed).hasMatch() || wire::holdsControlCharacter(trimmed))
        return std::nullopt;
    return trimmed;
}

std::optional<IdentityUser> IdentityStore::userById(const QString& id) {
    const std::string sql = std::string(kUserColumns) + "WHERE id = ?1";
    return firstUser(m_context.db().query(sql.c_str(), {id}));
}

std::optional<IdentityUser> IdentityStore::userByEmail(const QString& normalizedEmail) {
    const std::string sql = std::string(kUserColumns) + "WHERE email = ?1";
    return firstUser(m_context.db().query(sql.c_str(), {normalizedEmail}));
}

std::optional<QString> IdentityStore::passwordHash(const QString& userId) {
    const auto rows =
        m_context.db().query("SELECT password_hash FROM identity_users WHERE id = ?1", {userId});
    if (!rows || rows->empty() || rows->front()[0].isNull())
        return std::nullopt;
    return rows->front()[0].toString();
}

std::optional<IdentityUser> IdentityStore::createPasswordUser(const QString& normalizedEmail,
                                                              const QString& passwordHash) {
    IdentityUser user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.email = normalizedEmail;
    const qint64 changed = m_context.db().execute(
        "INSERT INTO identity_users (id, email, password_hash, created_at) VALUES (?1, ?2, ?3, ?4)",
        {user.id, normalizedEmail, passwordHash, m_context.now().toSecsSinceEpoch()});
    if (changed != 1)
        return std::nullopt;
    return user;
}

IdentityUser IdentityStore::findOrCreatePhoneUser(const QString& normalizedPhone) {
    auto& db = m_context.db();
    const std::string select = std::string(kUserColumns) + "WHERE phone = ?1";
    return db.transaction([&](StandinDatabase& tx) {
        if (auto existing = firstUser(tx.query(select.c_str(), {normalizedPhone})))
            return *existing;
        IdentityUser user;
        user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        user.phoneNumber = normalizedPhone;
        tx.execute("INSERT INTO identity_users (id, phone, created_at) VALUES (?1, ?2, ?3)",
                   {user.id, normalizedPhone, m_context.now().toSecsSinceEpoch()});
        return user;
    });
}

void IdentityStore::setDisplayName(const QString& userId, const std::optional<QString>& name) {
    m_context.db().execute("UPDATE identity_users SET display_name = ?2 WHERE id = ?1",
                           {userId, nullable(name)});
}

void IdentityStore::setEmailVerified(const QString& userId) {
    m_context.db().execute("UPDATE identity_users SET email_verified = 1 WHERE id = ?1", {userId});
}

void IdentityStore::setPasswordHash(const QString& userId, const QString& hash) {
    m_context.db().transaction([&](StandinDatabase& tx) {
        tx.execute("UPDATE identity_users SET password_hash = ?2 WHERE id = ?1", {userId, hash});
        tx.execute("INSERT INTO identity_session_epochs (user_id, epoch) VALUES (?1, 1) "
                   "ON CONFLICT(user_id) DO UPDATE SET epoch = epoch + 1",
                   {userId});
        tx.execute("DELETE FROM identity_action_codes WHERE user_id = ?1 AND kind = 'reset'", {userId});
    });
    revokeSessions(userId);
}

qint64 IdentityStore::sessionEpoch(const QString& userId) {
    const auto rows =
        m_context.db().query("SELECT epoch FROM identity_session_epochs WHERE user_id = ?1", {userId});
    return rows && !rows->empty() ? rows->front()[0].toLongLong() : 0;
}

bool IdentityStore::deleteUser(const QString& userId) {
    revokeSessions(userId);
    // Ids are never given out again, so a token that names this one is refused from now on.
    m_context.db().execute(
        "INSERT OR REPLACE INTO identity_deleted_users (user_id, deleted_at) VALUES (?1, ?2)",
        {userId, m_context.now().toSecsSinceEpoch()});
    m_context.db().execute("DELETE FROM identity_custom_tokens WHERE user_id = ?1", {userId});
    m_context.db().execute("DELETE FROM identity_action_codes WHERE user_id = ?1", {userId});
    return m_context.db().execute("DELETE FROM identity_users WHERE id = ?1", {userId}) > 0;
}

bool IdentityStore::wasDeleted(const QString& userId) {
    const auto rows =
        m_context.db().query("SELECT 1 FROM identity_deleted_users WHERE user_id = ?1", {userId});
    return rows && !rows->empty();
}

QString IdentityStore::idTokenFor(const IdentityUser& user, const QString& provider) {
    TokenClaims claims;
    claims.userId = user.id;
    claims.provider = provider;
    claims.emailVerified = user.emailVerified;
    claims.expiresAt = m_context.now().addSecs(kIdTokenSeconds);
    claims.sessionEpoch = sessionEpoch(user.id);
    return m_context.issueToken(claims);
}

IssuedSession IdentityStore::startSession(const IdentityUser& user, const QString& provider) {
    IssuedSession session;
    session.user = user;
    session.refreshToken = randomToken();
    session.idToken = idTokenFor(user, provider);
    session.expiresIn = kIdTokenSeconds;
    m_context.db().execute(
        "INSERT INTO identity_refresh_tokens (token_digest, user_id, provider, created_at) VALUES (?1, ?2, "
        "?3, ?4)",
        {digestOf(session.refreshToken), user.id, provider, m_context.now().toSecsSinceEpoch()});
    return session;
}

std::optional<IssuedSession> IdentityStore::refreshSession(const QString& refreshToken) {
    const auto rows = m_context.db().query(
        "SELECT user_id, provider FROM identity_refresh_tokens WHERE token_digest = ?1 AND revoked = 0",
        {digestOf(refreshToken)});
    if (!rows || rows->empty())
        return std::nullopt;
    const auto user = userById(rows->front()[0].toString());
    if (!user)
        return std::nullopt;
    IssuedSession session;
    session.user = *user;
    session.refreshToken = refreshToken;
    session.idToken = idTokenFor(*user, rows->front()[1].toString());
    session.expiresIn = kIdTokenSeconds;
    return session;
}

void IdentityStore::revokeRefreshToken(const QString& refreshToken) {
    m_context.db().execute("UPDATE identity_refresh_tokens SET revoked = 1 WHERE token_digest = ?1",
                           {digestOf(refreshToken)});
}

void IdentityStore::revokeSessions(const QString& userId) {
    m_context.db().execute("UPDATE identity_refresh_tokens SET revoked = 1 WHERE user_id = ?1", {userId});
}

QString IdentityStore::issueCustomToken(const QString& userId) {
    const QString token = randomToken();
    m_context.db().execute(
        "INSERT INTO identity_custom_tokens (token_digest, user_id, expires_at) VALUES (?1, ?2, ?3)",
        {digestOf(token), userId, m_context.now().toSecsSinceEpoch() + kCustomTokenSeconds});
    return token;
}

std::optional<QString> IdentityStore::redeemCustomToken(const QString& token) {
    const QString digest = digestOf(token);
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return m_context.db().transaction([&](StandinDatabase& tx) -> std::optional<QString> {
        const auto rows = tx.query(
            "SELECT user_id, expires_at FROM identity_custom_tokens WHERE token_digest = ?1", {digest});
        if (!rows || rows->empty())
            return std::nullopt;
        tx.execute("DELETE FROM identity_custom_tokens WHERE token_digest = ?1", {digest});
        if (rows->front()[1].toLongLong() <= now)
            return std::nullopt;
        return rows->front()[0].toString();
    });
}

QString IdentityStore::createActionCode(const QString& kind, const QString& userId, qint64 lifetimeSeconds) {
    const QString code = randomToken();
    m_context.db().execute(
        "INSERT INTO identity_action_codes (code_digest, kind, user_id, expires_at) VALUES (?1, ?2, ?3, ?4)",
        {digestOf(code), kind, userId, m_context.now().toSecsSinceEpoch() + lifetimeSeconds});
    return code;
}

std::optional<QString> IdentityStore::redeemActionCode(const QString& kind, const QString& code) {
    const QString digest = digestOf(code);
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return m_context.db().transaction([&](StandinDatabase& tx) -> std::optional<QString> {
        const auto rows = tx.query(
            "SELECT user_id, expires_at FROM identity_action_codes WHERE code_digest = ?1 AND kind = ?2",
            {digest, kind});
        if (!rows || rows->empty())
            return std::nullopt;
        tx.execute("DELETE FROM identity_action_codes WHERE code_digest = ?1", {digest});
        if (rows->front()[1].toLongLong() <= now)
            return std::nullopt;
        return rows->front()[0].toString();
    });
}

std::optional<QString> IdentityStore::resetPassword(const QString& code, const QString& hash) {
    return m_context.db().transaction([&](StandinDatabase&) -> std::optional<QString> {
        const auto redeemed = redeemActionCode(QStringLiteral("reset"), code);
        if (!redeemed || !userById(*redeemed))
            return std::nullopt;
        setPasswordHash(*redeemed, hash);
        setEmailVerified(*redeemed);
        return redeemed;
    });
}

bool IdentityStore::hasActionCode(const QString& kind, const QString& code) {
    const auto rows = m_context.db().query(
        "SELECT 1 FROM identity_action_codes WHERE code_digest = ?1 AND kind = ?2 AND expires_at > ?3",
        {digestOf(code), kind, m_context.now().toSecsSinceEpoch()});
    return rows && !rows->empty();
}

} // namespace standin::identity
