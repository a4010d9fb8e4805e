#include "LocalAccountData.h"

#include "FileWorkspacePersistence.h"
#include "library/ReaderModel.h"

#include <QDir>
#include <QFile>

namespace LocalAccountData {

void erase(ReaderModel& model) {
    const auto documents = model.documentsDirectory();
    const QString accountKey = model.accountKey();
    QList<QUuid> projectIds;
    for (const LibraryProject& project : model.projects())
        projectIds.append(project.id);

    for (const QUuid& id : projectIds) {
        if (documents) {
            const QString canonical = id.toString(QUuid::WithoutBraces).toUpper();
            for (const QString& form : {canonical, canonical.toLower()})
                QFile::remove(QDir(*documents).filePath(QStringLiteral("tavrin-chat-%1.json").arg(form)));
        }
        model.removeProjectLocally(id);
    }

    if (!documents || accountKey.isEmpty())
        return;
    const QDir folder(*documents);
    const QString snapshotPrefix = QStringLiteral("tavrin-ws-%1-").arg(accountKey);
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!name.startsWith(snapshotPrefix))
            continue;
        // The snapshot files and the journals beside them.
        const qsizetype json = name.indexOf(QLatin1String(".json"));
        const QString snapshotName = name.left(json + 5);
        if (json >= 0 && (name == snapshotName || FileWorkspacePersistence::isJournalOf(name, snapshotName)))
            QFile::remove(folder.filePath(name));
    }
    if (const auto library = model.libraryFilePath())
        QFile::remove(*library);
}

} // namespace LocalAccountData
