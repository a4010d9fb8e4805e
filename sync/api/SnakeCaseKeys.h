#pragma once

#include <QJsonValue>
#include <QString>

// Reply keys of the library endpoints arrive in snake_case; our records are named in camelCase.
namespace SnakeCaseKeys {

// "client_doc_id" -> "clientDocId": split at the underscores, the first piece in lower case, every
// further piece with an upper-case first letter and lower-case other letters. Leading and trailing
// underscores are kept; a key without an inner underscore is returned unchanged, so a key that is
// already camelCase still matches.
QString toCamelCase(const QString& key);

// The same conversion applied to every key of every object inside value, at any depth. When two
// keys of one object convert to the same name, the one that is already in camelCase wins.
QJsonValue convertKeys(const QJsonValue& value);

} // namespace SnakeCaseKeys
