#pragma once

#include "LibraryProject.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

// The library's projects in their order, with the lookups and the one-project changes every part of
// the library uses. projectsChanged() is emitted only on a real change. GUI thread only.
class ProjectList : public QObject {
    Q_OBJECT

public:
    // The demonstration project, which never talks to the backend.
    static constexpr QUuid demoProjectId{0x11111111, 0x1111, 0x1111, 0x11, 0x11, 0x11,
                                         0x11,       0x11,   0x11,   0x11, 0x11};
    // The project "Imported", which receives files imported without a target project.
    static constexpr QUuid importedProjectId{0x44444444, 0x4444, 0x4444, 0x44, 0x44, 0x44,
                                             0x44,       0x44,   0x44,   0x44, 0x44};

    explicit ProjectList(QList<LibraryProject> projects = {}, QObject* parent = nullptr);

    const QList<LibraryProject>& projects() const { return m_projects; }
    void setProjects(QList<LibraryProject> projects);

    // First match in list order.
    const LibraryProject* find(const QUuid& projectId) const;
    std::optional<LibraryProject> project(const std::optional<QUuid>& id) const;
    std::optional<LibraryDocument> document(const std::optional<QUuid>& projectId,
                                            const std::optional<QUuid>& documentId) const;
    // Applies change to a copy of the first project with the id and writes it back when it differs;
    // false when there is no such project.
    bool update(const QUuid& projectId, const std::function<void(LibraryProject&)>& change);
    // Applies change to the project's document with the id, if both are there.
    void updateDocument(const QUuid& projectId, const QUuid& documentId,
                        const std::function<void(LibraryDocument&)>& change);

    // Whether a project talks to the backend: syncing on, not the demonstration project, and no
    // documents or at least one with a URL.
    static bool canSync(const LibraryProject& project);

Q_SIGNALS:
    void projectsChanged();

private:
    QList<LibraryProject> m_projects;
};
