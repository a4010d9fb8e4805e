/*
 * Deletes an account's per-project files from a folder: each file whose name starts with the
 * prefix is matched on the rest of its name, and it is removed only if that rest begins with a
 * UUID that parses.
 */
#include "AccountProjectFiles.h"

#include "sync/api/UuidText.h"

#include <QFile>
#include <QRegularExpression>

namespace AccountProjectFiles {

void remove(const QDir& folder, const QString& prefix, const std::optional<QUuid>& projectId) {
    // Anchored at both ends; the tail after ".json" may hold any characters, newlines included, so
    // leftovers such as "<uuid>.json.tmp" match as well.
    static const QRegularExpression rest(QStringLiteral(R"(^([0-9A-Fa-f-]{36})\.json(\..*)?$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = rest.match(QStringView(name).sliced(prefix.size()));
        const auto project = match.hasMatch() ? UuidText::parse(match.captured(1)) : std::nullopt;
        // With a project given, only files of that UUID go; with none, any file whose UUID parsed
        // goes.
        if (project && (!projectId || *project == *projectId))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace AccountProjectFiles
