#include "LocalFilePolicy.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The resolved path of a file or folder that exists; nothing otherwise.
std::optional<QString> canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? std::nullopt : std::optional(resolved);
}

} // namespace

LocalFilePolicy::LocalFilePolicy(std::optional<QString> documentsDirectory)
    : m_documentsDirectory(std::move(documentsDirectory)) {}

void LocalFilePolicy::allowPicked(const QString& path) {
    if (const auto resolved = canonical(path))
        m_picked.insert(*resolved);
}

bool LocalFilePolicy::allows(const QUrl& fileURL) const {
    if (!fileURL.isLocalFile())
        return false;
    const auto path = canonical(fileURL.toLocalFile());
    if (!path)
        return false;
    if (m_picked.contains(*path))
        return true;
    if (!m_documentsDirectory)
        return false;
    for (const QString& folder : {QStringLiteral("imports"), QStringLiteral("offline")}) {
        const auto root = canonical(QDir(*m_documentsDirectory).filePath(folder));
        if (root && path->startsWith(*root + QLatin1Char('/')))
            return true;
    }
    return false;
}
