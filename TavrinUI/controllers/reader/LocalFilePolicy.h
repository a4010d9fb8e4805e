#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

// Which files on this machine the reading pane opens: those inside the Documents folders the
// library writes ("imports" and "offline"), and files the user picked. A record could otherwise
// name any file of the user's (a synced or damaged library file, say). Paths are compared after
// resolving links and "..", so neither leads out of those folders.
class LocalFilePolicy {
public:
    explicit LocalFilePolicy(std::optional<QString> documentsDirectory = std::nullopt);

    // A file the user chose in a file dialog; it may be opened wherever it lies.
    void allowPicked(const QString& path);
    bool allows(const QUrl& fileURL) const;

private:
    std::optional<QString> m_documentsDirectory;
    QSet<QString> m_picked; // canonical paths
};
