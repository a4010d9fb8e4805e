#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Backend file, case, folder and order ids are 64-bit integers that some replies send as text.
// Accepted: a JSON number that is a whole value within the signed 64-bit range, or text made of at
// most one leading "+" or "-" and one or more ASCII digits, within that range.

// The id under key. Fails when the key is absent, null or neither number nor text; text of any
// other form fails with exactly: Expected Int64, got "<text>".
Result<qint64, DecodingFailure> decodeLenientInt64(const QJsonObject& object, const QString& key);

// The same rule, giving nothing wherever decodeLenientInt64 would fail.
std::optional<qint64> decodeLenientOptionalInt64(const QJsonObject& object, const QString& key);

// A JSON number that is a whole value within the signed 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// Text holding an optional sign and decimal digits that fit a signed 64-bit integer.
std::optional<qint64> parseDecimalInt64(const QString& text);
