#pragma once

#include "AskMessage.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// A project's chat on disk: "tavrin-chat-<UPPER-CASE UUID>.json" in the Documents folder, a JSON
// array of {"id", "role", "text", "sources": [{"id", "name", "pages"}]}, oldest first.
namespace ChatFile {

inline constexpr qsizetype kMaxMessages = 400;

// The file of a space, or nothing without a Documents folder.
std::optional<QString> path(const std::optional<QString>& documentsDirectory, const QUuid& spaceId);
// The chat in the file; empty when it is missing, unreadable, or any message lacks a key or has
// an unknown role.
QList<AskMessage> read(const QString& path);
// Writes the last kMaxMessages messages atomically, readable by the user only; false on failure.
bool write(const QString& path, const QList<AskMessage>& messages);

QByteArray encode(const QList<AskMessage>& messages);
std::optional<QList<AskMessage>> decode(const QByteArray& bytes);

} // namespace ChatFile
