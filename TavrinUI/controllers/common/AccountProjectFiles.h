#pragma once

#include <QDir>
#include <QString>
#include <QUuid>
#include <optional>

// The files an account keeps per project in Documents, named a prefix that carries the account
// ("tavrin-ws-<key>-", "tavrin-chat-<key>-") and the project's UUID.
namespace AccountProjectFiles {

// Removes the files in `folder` named `prefix` + a project UUID (either letter case) + ".json", with what
// was left beside each under its name (unfinished temporaries and the like): of one project, or of every
// project when nothing. The UUID right after the prefix keeps an account key that begins another's
// ("user_7" of "user_7-x") from taking that one's files. Failures are ignored.
void remove(const QDir& folder, const QString& prefix, const std::optional<QUuid>& projectId);

} // namespace AccountProjectFiles
