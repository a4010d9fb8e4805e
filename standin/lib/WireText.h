#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

// Small conversions between the wire's texts and the stand-in's values.
namespace standin::wire {

// The canonical upper-case form of a hyphenated UUID text given in either case; nothing for
// any other text (braces, missing hyphens, wrong length, non-hex digits).
std::optional<QString> canonicalUuid(const QString& text);

// Seconds since 1970 as "yyyy-MM-ddTHH:mm:ssZ", the sync endpoint's only date form.
QString isoSeconds(qint64 secondsSinceEpoch);
// The reverse; nothing for fractional seconds, offsets other than "Z", or impossible dates.
std::optional<qint64> parseIsoSeconds(const QString& text);

// A JSON number that is a whole value within the signed 64-bit range; nothing otherwise.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// Whether the text holds a control character (C0, DEL or C1), such as the NUL that made
// "v@example.com\0" an address beside "v@example.com".
bool holdsControlCharacter(QStringView text);

// Hex text of `bytes` random bytes from the system's generator, for capability keys.
QString randomKey(int bytes = 32);
// Lower-case hex SHA-256 of a key, so that one-time keys are not kept in the clear.
QString keyDigest(const QString& key);

} // namespace standin::wire
