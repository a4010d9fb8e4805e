#pragma once

#include "core/TransportFailure.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// Reads one object of a backend reply by the lenient reading rules of the remote records and keeps
// the first failure; once failed, every further read gives a default and the failure stays.
//   optional:  absent or null gives nothing; another JSON type fails.
//   forgiving: anything but text gives nothing; never fails.
//   required:  absent, null or another type fails.
class RecordReader {
public:
    // Fails at once when value is not a JSON object. path names the object in failure texts.
    RecordReader(const QJsonValue& value, QString path);

    bool failed() const { return m_failure.has_value(); }
    const std::optional<DecodingFailure>& failure() const { return m_failure; }

    QUuid requiredUuid(const QString& key);
    // The lenient id rule (decodeLenientInt64); its failure text is passed on unchanged.
    qint64 lenientId(const QString& key);
    // Absent or null gives nothing; any other value by the lenient id rule, failing as it does.
    std::optional<qint64> optionalLenientId(const QString& key);
    std::optional<QString> optionalText(const QString& key);
    std::optional<QString> forgivingText(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<QJsonArray> requiredArray(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);

    const QJsonObject& object() const { return m_object; }
    QString pathOf(const QString& key) const;

private:
    void fail(const QString& message);
    bool present(const QString& key) const; // holds a value that is not null

    QJsonObject m_object;
    QString m_path;
    std::optional<DecodingFailure> m_failure;
};
