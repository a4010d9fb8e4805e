#pragma once

#include <QByteArray>
#include <QString>

namespace standin::identity {

// Salted, slow password hashing: PBKDF2-HMAC-SHA256. A stored hash reads
// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>", so hashes made with another
// iteration count still verify.
class PasswordHasher {
public:
    static constexpr int kDefaultIterations = 100'000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;

    // A new hash with a fresh random salt and the current iteration count.
    static QString hash(const QString& password);
    // Whether `password` matches `stored`; false for anything malformed.
    static bool verify(const QString& password, const QString& stored);
    // A well-formed hash at the current count that no password matches: verified in place of an
    // account's that does not exist, it takes as long as a real one, so that the time of a
    // refusal does not tell which accounts exist.
    static QString unmatchable();

    // PBKDF2 (RFC 8018) with HMAC-SHA256.
    static QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                                   int length);

    // The count used for new hashes. Tests lower it to stay fast; the stand-in keeps the default.
    static int iterations();
    static void setIterations(int iterations);
};

} // namespace standin::identity
