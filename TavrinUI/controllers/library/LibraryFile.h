#pragma once

#include "LibraryProject.h"
#include "core/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The per-account library file "tavrin-library-<accountKey>.json" in Documents, its records, and the
// names of the other files that carry the account key. Every function takes the Documents folder,
// which is nothing when the user has none.
namespace LibraryFile {

// A document as the file keeps it: "path" for a file inside Documents, "remoteURL" for a link.
struct StoredDocument {
    QUuid id;
    QString title;
    std::optional<QString> path;
    std::optional<qint64> fileId;
    std::optional<QString> remoteURL;
    std::optional<bool> uploaded; // always written; missing on reading means false

    bool operator==(const StoredDocument&) const = default;
};

struct StoredProject {
    QUuid id;
    QString title;
    QList<StoredDocument> documents;
    std::optional<bool> syncEnabled; // always written; missing on reading means true
    std::optional<QString> cnr;

    bool operator==(const StoredProject&) const = default;
};

// The account key: the user id, or "local" without one, with every "/" replaced by "_". An empty
// id gives the empty key, which names no file.
QString accountKey(const std::optional<QString>& userId);

// Documents + "tavrin-library-<key>.json"; nothing for an empty key or without Documents.
std::optional<QString> libraryPath(const std::optional<QString>& documents, const QString& key);
// "tavrin-ws-<key>-<project UUID>.json".
QString snapshotFileName(const QString& key, const QUuid& projectId);

// A local file's path relative to Documents, after resolving "." and ".." in both; nothing when the
// file is not inside Documents.
std::optional<QString> relativeDocumentsPath(const QUrl& fileURL, const std::optional<QString>& documents);
// The file a stored "path" names, accepted only when it stays inside Documents after normalisation.
std::optional<QUrl> documentsFileURL(const QString& relativePath, const std::optional<QString>& documents);

StoredProject storedProject(const LibraryProject& project, const std::optional<QString>& documents);
// A court order has no folder in the file; it is recognised again by its file id (at or below
// -1,000,000,000, and not an upload) so that the next merge neither duplicates nor deletes it.
LibraryProject libraryProject(const StoredProject& stored, const std::optional<QString>& documents);

// Compact JSON with the keys in the file's order.
QByteArray encode(const QList<StoredProject>& projects);
// Strict: a required key missing or any key of the wrong JSON type fails the whole file; an
// optional key holding null reads as absent; unknown keys are ignored.
Result<QList<StoredProject>, QString> decode(const QByteArray& bytes);

struct ReadResult {
    QList<LibraryProject> projects;
    bool unreadable = false; // the file exists but could not be read or decoded
};
ReadResult read(const QString& path, const std::optional<QString>& documents);

// Writes atomically; false when it could not.
bool write(const QString& path, const QByteArray& bytes);
// Renames a damaged file to path + ".unreadable-<UTC yyyyMMddTHHmmss>"; true when nothing is left
// under the old name.
bool setAside(const QString& path, const QDateTime& now);

// Removes what atomic writes that were interrupted (a kill, a power cut) leave behind on file
// systems without unnamed temporary files: "<file>.XXXXXX" beside the library files, project
// snapshots and assistant chats in Documents and beside the offline copies, when last written
// before now - staleAfter (so that a write in progress in another instance is left alone).
// Failures are ignored.
inline constexpr qint64 staleTemporarySeconds = 3600;
void removeStaleTemporaries(const std::optional<QString>& documents, const QDateTime& now);

// Takes over the single-account layout once: "tavrin-library.json" becomes the account's file when
// that does not exist, and then every "tavrin-ws-<UUID>.json" becomes "tavrin-ws-<key>-<UUID>.json"
// unless that name is taken. Failures are ignored, one file at a time.
void migrateLegacyFiles(const std::optional<QString>& documents, const QString& key);

} // namespace LibraryFile
