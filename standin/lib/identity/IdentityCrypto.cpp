#include "IdentityCrypto.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace standin::identity {

QString randomToken(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    for (char& byte : data)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomDigits(int digits) {
    QString text;
    text.reserve(digits);
    for (int i = 0; i < digits; ++i)
        text.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
    return text;
}

QString digestOf(const QString& secret) {
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace standin::identity
