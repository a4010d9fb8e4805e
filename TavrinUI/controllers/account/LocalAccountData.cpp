#include "LocalAccountData.h"

#include "assistant/ChatFile.h"
#include "common/AccountProjectFiles.h"
#include "library/LibraryFile.h"
#include "library/ReaderModel.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// The files of the Documents folder that documents name, relative to it ("imports/…", "offline/…").
struct NamedFiles {
    QSet<QString> paths;
    QSet<qint64> fileIds;

    void add(const LibraryDocument& document, const std::optional<QString>& documents) {
        if (document.url)
            if (const auto relative = LibraryFile::relativeDocumentsPath(*document.url, documents))
                paths.insert(*relative);
        if (document.fileId)
            fileIds.insert(*document.fileId);
    }
};

QString offlineCopy(qint64 fileId) {
    return QStringLiteral("offline/case-file-") + QString::number(fileId) + QStringLiteral(".pdf");
}

// What the other accounts' library files on this machine name (one that cannot be read names
// nothing: a copy it shared is downloaded again when that account needs it).
NamedFiles namedByOthers(const QDir& folder, const std::optional<QString>& documents,
                         const QString& ownLibrary) {
    NamedFiles named;
    const QStringList libraries =
        folder.entryList({QStringLiteral("tavrin-library*.json")}, QDir::Files | QDir::Hidden);
    for (const QString& name : libraries) {
        const QString path = folder.filePath(name);
        if (path == ownLibrary)
            continue;
        for (const LibraryProject& project : LibraryFile::read(path, documents).projects)
            for (const LibraryDocument& document : project.documents)
                named.add(document, documents);
    }
    return named;
}

// Removes the file and what was left beside it under its name: ".unreadable-…" copies, journals and
// unfinished temporaries (any name that continues with ".").
void removeWithSiblings(const QDir& folder, const QString& name) {
    QFile::remove(folder.filePath(name));
    for (const QString& sibling : folder.entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(sibling));
}

bool isInsideFolderWeWrite(const QString& relative) {
    return relative.startsWith(QLatin1String("imports/")) || relative.startsWith(QLatin1String("offline/"));
}

} // namespace

namespace LocalAccountData {

void erase(ReaderModel& model) {
    model.eraseKeptText();
    const auto documents = model.documentsDirectory();
    const QString accountKey = model.accountKey();
    const auto library = model.libraryFilePath();
    QList<QUuid> projectIds;
    NamedFiles own;
    for (const LibraryProject& project : model.projects()) {
        projectIds.append(project.id);
        for (const LibraryDocument& document : project.documents)
            own.add(document, documents);
    }

    // Each project's snapshot and chat files go with it.
    for (const QUuid& id : projectIds)
        model.removeProjectLocally(id);
    // Chats left by projects no longer in the library, whose removal already stopped their controllers.
    ChatFile::removeFiles(documents, accountKey, std::nullopt);
    if (!documents)
        return;
    const QDir folder(*documents);

    // The account's PDFs: its imports and the offline copies of its files, unless another account
    // here names them too.
    const NamedFiles others = namedByOthers(folder, documents, library.value_or(QString()));
    QSet<QString> files;
    for (const QString& path : own.paths)
        if (isInsideFolderWeWrite(path) && !others.paths.contains(path))
            files.insert(path);
    for (const qint64 fileId : own.fileIds)
        if (!others.fileIds.contains(fileId) && !others.paths.contains(offlineCopy(fileId)))
            files.insert(offlineCopy(fileId));
    for (const QString& path : files) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        removeWithSiblings(QDir(folder.filePath(path.left(slash))), path.mid(slash + 1));
    }

    if (accountKey.isEmpty())
        return;
    // The snapshot files with everything kept beside them.
    AccountProjectFiles::remove(folder, QStringLiteral("tavrin-ws-%1-").arg(accountKey), std::nullopt);
    // After the library's own saves of the removals above, which are written off the GUI thread.
    model.removeLibraryFile([](const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        removeWithSiblings(QDir(path.left(slash)), path.mid(slash + 1));
    });
}

} // namespace LocalAccountData
