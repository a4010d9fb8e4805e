#pragma once

#include <QByteArray>
#include <QString>

// Small helpers for the identity routes' secrets.
namespace standin::identity {

// `bytes` random bytes from the system generator as base64url text without padding.
QString randomToken(int bytes = 32);
// A random text of `digits` decimal digits (leading zeros kept).
QString randomDigits(int digits);
// SHA-256 of the UTF-8 text as hex: how single-use tokens and codes are looked up without being
// stored in the clear.
QString digestOf(const QString& secret);
// Compares without an early exit, so timing does not tell how much matched.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace standin::identity
