#include "PasswordHasher.h"

#include "IdentityCrypto.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <atomic>

namespace standin::identity {

namespace {
constexpr auto kScheme = "pbkdf2-sha256";
constexpr int kMaxIterations = 10'000'000;
std::atomic<int> g_iterations{PasswordHasher::kDefaultIterations};

class HmacSha256 {
public:
    explicit HmacSha256(QByteArray key) {
        if (key.size() > 64)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.resize(64, '\0');
        m_inner = key;
        m_outer = key;
        for (int i = 0; i < 64; ++i) {
            m_inner[i] = char(m_inner[i] ^ 0x36);
            m_outer[i] = char(m_outer[i] ^ 0x5c);
        }
    }

    QByteArray operator()(QByteArrayView message) {
        m_hash.reset();
        m_hash.addData(m_inner);
        m_hash.addData(message);
        const QByteArray inner = m_hash.result();
        m_hash.reset();
        m_hash.addData(m_outer);
        m_hash.addData(inner);
        return m_hash.result();
    }

private:
    QByteArray m_inner;
    QByteArray m_outer;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};
} // namespace

QByteArray PasswordHasher::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                                        int length) {
    HmacSha256 hmac(password);
    QByteArray output;
    for (quint32 block = 1; output.size() < length; ++block) {
        QByteArray first = salt;
        first.append(char(block >> 24))
            .append(char(block >> 16))
            .append(char(block >> 8))
            .append(char(block));
        QByteArray u = hmac(first);
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            u = hmac(u);
            for (int j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        output.append(t);
    }
    return output.left(length);
}

int PasswordHasher::iterations() {
    return g_iterations.load();
}

void PasswordHasher::setIterations(int iterations) {
    g_iterations = qBound(1, iterations, kMaxIterations);
}

QString PasswordHasher::hash(const QString& password) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    for (char& byte : salt)
        byte = char(QRandomGenerator::system()->bounded(256));
    const int count = iterations();
    const QByteArray key = pbkdf2Sha256(password.toUtf8(), salt, count, kKeyBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme), QString::number(count), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(key.toBase64()));
}

bool PasswordHasher::verify(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme))
        return false;
    bool ok = false;
    const int count = parts[1].toInt(&ok);
    if (!ok || count < 1 || count > kMaxIterations)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || key.decoded.isEmpty())
        return false;
    return constantTimeEquals(pbkdf2Sha256(password.toUtf8(), salt.decoded, count, int(key.decoded.size())),
                              key.decoded);
}

QString PasswordHasher::unmatchable() {
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme), QString::number(iterations()),
             QString::fromLatin1(QByteArray(kSaltBytes, '\0').toBase64()),
             QString::fromLatin1(QByteArray(kKeyBytes, '\0').toBase64()));
}

} // namespace standin::identity
