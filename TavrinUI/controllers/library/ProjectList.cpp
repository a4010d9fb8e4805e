#include "ProjectList.h"

#include <algorithm>

ProjectList::ProjectList(QList<LibraryProject> projects, QObject* parent)
    : QObject(parent), m_projects(std::move(projects)) {}

void ProjectList::setProjects(QList<LibraryProject> projects) {
    if (projects == m_projects)
        return;
    m_projects = std::move(projects);
    Q_EMIT projectsChanged();
}

const LibraryProject* ProjectList::find(const QUuid& projectId) const {
    for (const LibraryProject& project : m_projects) {
        if (project.id == projectId)
            return &project;
    }
    return nullptr;
}

std::optional<LibraryProject> ProjectList::project(const std::optional<QUuid>& id) const {
    if (!id)
        return std::nullopt;
    if (const LibraryProject* found = find(*id))
        return *found;
    return std::nullopt;
}

std::optional<LibraryDocument> ProjectList::document(const std::optional<QUuid>& projectId,
                                                     const std::optional<QUuid>& documentId) const {
    if (!projectId || !documentId)
        return std::nullopt;
    const LibraryProject* found = find(*projectId);
    if (!found)
        return std::nullopt;
    for (const LibraryDocument& document : found->documents) {
        if (document.id == *documentId)
            return document;
    }
    return std::nullopt;
}

bool ProjectList::update(const QUuid& projectId, const std::function<void(LibraryProject&)>& change) {
    auto found = std::find_if(m_projects.begin(), m_projects.end(),
                              [&](const LibraryProject& project) { return project.id == projectId; });
    if (found == m_projects.end())
        return false;
    LibraryProject changed = *found;
    change(changed);
    if (changed != *found) {
        *found = std::move(changed);
        Q_EMIT projectsChanged();
    }
    return true;
}

void ProjectList::updateDocument(const QUuid& projectId, const QUuid& documentId,
                                 const std::function<void(LibraryDocument&)>& change) {
    update(projectId, [&](LibraryProject& project) {
        for (LibraryDocument& document : project.documents) {
            if (document.id == documentId)
                return change(document);
        }
    });
}

bool ProjectList::canSync(const LibraryProject& project) {
    if (!project.syncEnabled || project.id == demoProjectId)
        return false;
    if (project.documents.isEmpty())
        return true;
    return std::any_of(project.documents.begin(), project.documents.end(),
                       [](const LibraryDocument& d) { return d.url.has_value(); });
}
