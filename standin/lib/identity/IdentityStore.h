#pragma once

#include "IdentityUser.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace standin {
class StandinContext;
class StandinDatabase;
} // namespace standin

namespace standin::identity {

// A signed-in session as the service hands it out.
struct IssuedSession {
    IdentityUser user;
    QString idToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds

    // {"user", "idToken", "refreshToken", "expiresIn"}
    QJsonObject toJson() const;
};

// The authentication service's accounts, sessions and single-use tokens, in the stand-in's
// database. Refresh tokens, custom tokens and action codes are stored only as digests; passwords
// only as PasswordHasher hashes. A light view over the context: make one wherever needed.
class IdentityStore {
public:
    static constexpr qint64 kIdTokenSeconds = 3600;
    static constexpr qint64 kCustomTokenSeconds = 300;
    static constexpr qint64 kVerifyCodeSeconds = 3 * 24 * 3600;
    static constexpr qint64 kResetCodeSeconds = 3600;
    // Providers recorded in ID tokens.
    static constexpr auto kPasswordProvider = "password";
    static constexpr auto kCustomProvider = "custom";

    explicit IdentityStore(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // Trimmed and lower-cased when it looks like an address, else nothing (also for one that holds
    // a control character: a NUL would make another account beside the address without it).
    static std::optional<QString> normalizeEmail(const QString& email);

    std::optional<IdentityUser> userById(const QString& id);
    std::optional<IdentityUser> userByEmail(const QString& normalizedEmail);
    // The stored hash of a password account.
    std::optional<QString> passwordHash(const QString& userId);

    // Nothing when the address is taken.
    std::optional<IdentityUser> createPasswordUser(const QString& normalizedEmail,
                                                   const QString& passwordHash);
    IdentityUser findOrCreatePhoneUser(const QString& normalizedPhone);
    void setDisplayName(const QString& userId, const std::optional<QString>& name);
    void setEmailVerified(const QString& userId);
    // Also ends every session of the user, refuses every ID token issued before (see
    // sessionEpoch) and uses up every password-reset link sent before.
    void setPasswordHash(const QString& userId, const QString& hash);
    // Moves on with each password change; ID tokens carry the epoch they were issued in.
    qint64 sessionEpoch(const QString& userId);
    // Removes the account and ends its sessions; false when there was none. The id is remembered
    // as deleted, also when no account had it (a token may name any id).
    bool deleteUser(const QString& userId);
    bool wasDeleted(const QString& userId);

    IssuedSession startSession(const IdentityUser& user, const QString& provider);
    // A new ID token for a live refresh token; nothing when it is unknown, revoked or its user gone.
    std::optional<IssuedSession> refreshSession(const QString& refreshToken);
    void revokeRefreshToken(const QString& refreshToken);
    void revokeSessions(const QString& userId);
    QString idTokenFor(const IdentityUser& user, const QString& provider);

    // Single use, short-lived; exchanged at sign-in/custom-token.
    QString issueCustomToken(const QString& userId);
    std::optional<QString> redeemCustomToken(const QString& token);

    // Codes of the links in verification ("verify") and password-reset ("reset") mails.
    QString createActionCode(const QString& kind, const QString& userId, qint64 lifetimeSeconds);
    // The user id of a live code of that kind; the code is used up.
    std::optional<QString> redeemActionCode(const QString& kind, const QString& code);
    // Redeems a live password-reset code and sets the new hash (see setPasswordHash) in one write
    // turn, so that of several links of one account posted at once only one changes the password.
    // Also marks the address verified: only its owner could open the link. The user id, or nothing
    // when the code is not live or its account is gone.
    std::optional<QString> resetPassword(const QString& code, const QString& hash);
    // Whether a live code of that kind exists (it stays unused).
    bool hasActionCode(const QString& kind, const QString& code);

private:
    StandinContext& m_context;
};

} // namespace standin::identity
