#include "ChatFile.h"

#include "common/AccountProjectFiles.h"
#include "core/RegularFile.h"
#include "sync/api/UuidText.h"
#include "sync/workspace/JsonTextBoms.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace ChatFile {

namespace {

// A file bigger than this is no chat of ours; it is not read into memory.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

const QString kPrefix = QStringLiteral("tavrin-chat-");

std::optional<QUuid> uuidValue(const QJsonValue& value) {
    return value.isString() ? UuidText::parse(value.toString()) : std::nullopt;
}

std::optional<AskSource> decodeSource(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = uuidValue(object.value(QLatin1String("id")));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue pages = object.value(QLatin1String("pages"));
    if (!id || !name.isString() || !pages.isArray())
        return std::nullopt;
    AskSource source{*id, name.toString(), {}};
    for (const QJsonValue& page : pages.toArray()) {
        const double number = page.toDouble(NAN);
        if (!page.isDouble() || number != std::floor(number) || std::abs(number) > 2147483647.0)
            return std::nullopt;
        source.pages.append(int(number));
    }
    return source;
}

std::optional<AskMessage> decodeMessage(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = uuidValue(object.value(QLatin1String("id")));
    const QJsonValue role = object.value(QLatin1String("role"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue sources = object.value(QLatin1String("sources"));
    if (!id || !text.isString() || !sources.isArray())
        return std::nullopt;
    AskMessage message;
    message.id = *id;
    if (role == QLatin1String("user"))
        message.role = AskMessage::Role::User;
    else if (role == QLatin1String("assistant"))
        message.role = AskMessage::Role::Assistant;
    else
        return std::nullopt;
    message.text = text.toString();
    for (const QJsonValue& element : sources.toArray()) {
        auto source = decodeSource(element);
        if (!source)
            return std::nullopt;
        message.sources.append(std::move(*source));
    }
    return message;
}

} // namespace

std::optional<QString> path(const std::optional<QString>& documentsDirectory, const QString& accountKey,
                            const QUuid& spaceId) {
    if (!documentsDirectory || accountKey.isEmpty())
        return std::nullopt;
    return QDir(*documentsDirectory)
        .filePath(kPrefix + accountKey + QLatin1Char('-') + UuidText::upper(spaceId) +
                  QStringLiteral(".json"));
}

void removeFiles(const std::optional<QString>& documentsDirectory, const QString& accountKey,
                 const std::optional<QUuid>& spaceId) {
    if (documentsDirectory && !accountKey.isEmpty())
        AccountProjectFiles::remove(QDir(*documentsDirectory), kPrefix + accountKey + QLatin1Char('-'),
                                    spaceId);
}

void takeOverUnkeyedFiles(const std::optional<QString>& documentsDirectory, const QString& accountKey,
                          const QList<QUuid>& spaceIds) {
    if (!documentsDirectory || accountKey.isEmpty())
        return;
    const QDir folder(*documentsDirectory);
    for (const QUuid& id : spaceIds) {
        // QFile::rename never replaces an existing file: the account's own chat stays.
        QFile::rename(folder.filePath(kPrefix + UuidText::upper(id) + QStringLiteral(".json")),
                      *path(documentsDirectory, accountKey, id));
    }
}

QByteArray encode(const QList<AskMessage>& messages) {
    QJsonArray array;
    for (const AskMessage& message : messages) {
        QJsonArray sources;
        for (const AskSource& source : message.sources) {
            QJsonArray pages;
            for (int page : source.pages)
                pages.append(page);
            sources.append(QJsonObject{{QStringLiteral("id"), UuidText::upper(source.id)},
                                       {QStringLiteral("name"), source.name},
                                       {QStringLiteral("pages"), pages}});
        }
        const bool user = message.role == AskMessage::Role::User;
        array.append(
            QJsonObject{{QStringLiteral("id"), UuidText::upper(message.id)},
                        {QStringLiteral("role"), user ? QStringLiteral("user") : QStringLiteral("assistant")},
                        {QStringLiteral("text"), message.text},
                        {QStringLiteral("sources"), sources}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<AskMessage>> decode(const QByteArray& bytes) {
    QJsonParseError error;
    // QJsonDocument drops a U+FEFF that begins a text unless it is escaped.
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(bytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<AskMessage> messages;
    for (const QJsonValue& element : document.array()) {
        auto message = decodeMessage(element);
        if (!message)
            return std::nullopt;
        messages.append(std::move(*message));
    }
    return messages;
}

QList<AskMessage> read(const QString& path) {
    const auto bytes = RegularFile::read(path, kMaxFileBytes);
    return bytes ? decode(*bytes).value_or(QList<AskMessage>()) : QList<AskMessage>();
}

bool write(const QString& path, const QList<AskMessage>& messages) {
    const QList<AskMessage> kept =
        messages.size() > kMaxMessages ? messages.mid(messages.size() - kMaxMessages) : messages;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Answers quote the user's documents: the file is the user's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(encode(kept)) < 0)
        return false;
    return file.commit();
}

} // namespace ChatFile
