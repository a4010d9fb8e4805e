#include "ShellAlerts.h"

#include "core/PropertyUpdate.h"

void ShellAlerts::setShowImporter(bool show) {
    updateProperty(this, m_showImporter, show, &ShellAlerts::showImporterChanged);
}

void ShellAlerts::setShowNewProject(bool show) {
    updateProperty(this, m_showNewProject, show, &ShellAlerts::showNewProjectChanged);
}

void ShellAlerts::setNewProjectName(const QString& name) {
    updateProperty(this, m_newProjectName, name, &ShellAlerts::newProjectNameChanged);
}

void ShellAlerts::setDeleteCandidate(const std::optional<LibraryProject>& project) {
    updateProperty(this, m_deleteCandidate, project, &ShellAlerts::deleteCandidateChanged);
}

void ShellAlerts::setDeleteDocCandidate(const std::optional<LibraryDocument>& document) {
    updateProperty(this, m_deleteDocCandidate, document, &ShellAlerts::deleteDocCandidateChanged);
}

void ShellAlerts::setDeleteFailureMessage(const std::optional<QString>& message) {
    updateProperty(this, m_deleteFailureMessage, message, &ShellAlerts::deleteFailureMessageChanged);
}

void ShellAlerts::setLinkFailureMessage(const std::optional<QString>& message) {
    updateProperty(this, m_linkFailureMessage, message, &ShellAlerts::linkFailureMessageChanged);
}

void ShellAlerts::setShowDeleteAccount(bool show) {
    updateProperty(this, m_showDeleteAccount, show, &ShellAlerts::showDeleteAccountChanged);
}

void ShellAlerts::setShowStillUnverified(bool show) {
    updateProperty(this, m_showStillUnverified, show, &ShellAlerts::showStillUnverifiedChanged);
}
