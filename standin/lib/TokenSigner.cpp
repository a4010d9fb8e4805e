#include "TokenSigner.h"

#include "identity/IdentityCrypto.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

namespace standin {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray mac(const QByteArray& secret, const QByteArray& payload) {
    return QMessageAuthenticationCode::hash(payload, secret, QCryptographicHash::Sha256);
}

} // namespace

TokenSigner::TokenSigner(const QString& secretPath) {
    QFile existing(secretPath);
    if (existing.open(QIODevice::ReadOnly)) {
        m_secret = existing.readAll();
        return;
    }
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    QSaveFile file(secretPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(secret);
    if (file.commit())
        m_secret = secret;
}

QString TokenSigner::sign(const TokenClaims& claims) const {
    QJsonObject json{{QStringLiteral("sub"), claims.userId},
                     {QStringLiteral("prov"), claims.provider},
                     {QStringLiteral("ev"), claims.emailVerified},
                     {QStringLiteral("exp"), claims.expiresAt.toSecsSinceEpoch()}};
    if (claims.sessionEpoch != 0)
        json.insert(QStringLiteral("se"), claims.sessionEpoch);
    const QByteArray payload = QJsonDocument(json).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    return QString::fromLatin1(payload + '.' + mac(m_secret, payload).toBase64(kBase64Url));
}

std::optional<TokenClaims> TokenSigner::verify(const QString& token, const QDateTime& now) const {
    if (m_secret.isEmpty())
        return std::nullopt;
    const QByteArray bytes = token.toLatin1();
    const qsizetype dot = bytes.indexOf('.');
    if (dot <= 0)
        return std::nullopt;
    const QByteArray payload = bytes.left(dot);
    const auto signature = QByteArray::fromBase64Encoding(bytes.mid(dot + 1), kBase64Url);
    if (!signature || !identity::constantTimeEquals(*signature, mac(m_secret, payload)))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(payload, kBase64Url);
    if (!decoded)
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(*decoded).object();
    TokenClaims claims;
    claims.userId = json.value(QStringLiteral("sub")).toString();
    claims.provider = json.value(QStringLiteral("prov")).toString();
    claims.emailVerified = json.value(QStringLiteral("ev")).toBool();
    claims.expiresAt = QDateTime::fromSecsSinceEpoch(json.value(QStringLiteral("exp")).toInteger(), Qt::UTC);
    claims.sessionEpoch = json.value(QStringLiteral("se")).toInteger();
    if (claims.userId.isEmpty() || claims.expiresAt <= now)
        return std::nullopt;
    return claims;
}

} // namespace standin
