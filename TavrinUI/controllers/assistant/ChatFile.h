#pragma once

#include "AskMessage.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// A project's chat on disk: "tavrin-chat-<accountKey>-<UPPER-CASE UUID>.json" in the Documents folder,
// a JSON array of {"id", "role", "text", "sources": [{"id", "name", "pages"}]}, oldest first. The name
// carries the account (LibraryFile::accountKey) because the folder is shared by every account on the
// computer and some project ids (the "Imported" and demonstration projects) are the same in all of them.
namespace ChatFile {

inline constexpr qsizetype kMaxMessages = 400;

// The account's file of a space; nothing without a Documents folder or for the empty key.
std::optional<QString> path(const std::optional<QString>& documentsDirectory, const QString& accountKey,
                            const QUuid& spaceId);
// Removes the account's chat file of the space (of every space when nothing), whatever the letter case
// of its UUID, with what was left beside it under its name (unfinished temporaries and the like).
// Failures are ignored.
void removeFiles(const std::optional<QString>& documentsDirectory, const QString& accountKey,
                 const std::optional<QUuid>& spaceId);
// Earlier versions named the file by the space alone, "tavrin-chat-<UPPER-CASE UUID>.json", one for
// every account. Each space of the account that has no file of its own takes that one over by a
// rename, so no other account sees it afterwards; an existing file of the account is never replaced.
// Failures are ignored.
void takeOverUnkeyedFiles(const std::optional<QString>& documentsDirectory, const QString& accountKey,
                          const QList<QUuid>& spaceIds);
// The chat in the file; empty when it is missing, unreadable, or any message lacks a key or has
// an unknown role.
QList<AskMessage> read(const QString& path);
// Writes the last kMaxMessages messages atomically, readable by the user only; false on failure.
bool write(const QString& path, const QList<AskMessage>& messages);

QByteArray encode(const QList<AskMessage>& messages);
std::optional<QList<AskMessage>> decode(const QByteArray& bytes);

} // namespace ChatFile
