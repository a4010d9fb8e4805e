/*
 * Renames JSON keys from snake_case to camelCase: toCamelCase handles one key, and convertKeys
 * walks arrays and objects recursively, rebuilding each object under the new names.
 */
#include "sync/api/SnakeCaseKeys.h"

#include <QJsonArray>
#include <QJsonObject>

namespace SnakeCaseKeys {

namespace {
QString capitalized(const QString& word) {
    if (word.isEmpty())
        return word;
    const int firstLength = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.left(firstLength).toUpper() + word.mid(firstLength).toLower();
}
} // namespace

QString toCamelCase(const QString& key) {
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == u'_')
        ++first;
    // A key made only of underscores, or an empty key, comes back unchanged.
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (key.at(last) == u'_')
        --last;
    const QString inner = key.mid(first, last - first + 1);
    if (!inner.contains(u'_'))
        return key;
    // Doubled underscores give empty pieces, which are skipped: "a__b" becomes "aB", and
    // "Client_ID" becomes "clientId" because the first piece is lowered whole.
    const QStringList words = inner.split(u'_', Qt::SkipEmptyParts);
    QString result = key.left(first) + words.first().toLower();
    for (qsizetype i = 1; i < words.size(); ++i)
        result += capitalized(words.at(i));
    return result + key.mid(last + 1);
}

QJsonValue convertKeys(const QJsonValue& value) {
    if (value.isArray()) {
        QJsonArray converted;
        for (const QJsonValue& element : value.toArray())
            converted.append(convertKeys(element));
        return converted;
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    QJsonObject converted;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = toCamelCase(it.key());
        // A converted name the object already holds as a key is skipped, so the camelCase key
        // wins; two different snake keys with the same camelCase form and no such key are both
        // inserted, the one iterated later replacing the earlier.
        if (name != it.key() && object.contains(name))
            continue;
        converted.insert(name, convertKeys(it.value()));
    }
    return converted;
}

} // namespace SnakeCaseKeys
