#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace standin {

// What a bearer token says about its holder.
struct TokenClaims {
    QString userId;
    // "password" for email accounts, "custom" for phone-code and firm-key sign-ins.
    QString provider = QStringLiteral("custom");
    bool emailVerified = false;
    QDateTime expiresAt;
    // The account's session epoch when the token was issued: a password reset moves the epoch on,
    // and tokens of an earlier one are refused.
    qint64 sessionEpoch = 0;

    bool operator==(const TokenClaims&) const = default;
};

// Signs and checks bearer tokens: base64url(claims JSON) "." base64url(HMAC-SHA-256).
// The secret is generated on first start and kept in the data folder, readable by the owner only.
class TokenSigner {
public:
    // Loads the secret from secretPath, creating it when the file does not exist.
    explicit TokenSigner(const QString& secretPath);

    bool isValid() const { return !m_secret.isEmpty(); }
    QString sign(const TokenClaims& claims) const;
    // The claims of a well-signed, unexpired token; nothing otherwise.
    std::optional<TokenClaims> verify(const QString& token, const QDateTime& now) const;

private:
    QByteArray m_secret;
};

} // namespace standin
