#pragma once

#include "library/LibraryDocument.h"
#include "library/LibraryProject.h"

#include <QObject>
#include <QString>
#include <optional>

// What the signed-in window's sheets and alerts show: the importer, the new project alert and its
// field, the two deletion candidates, the failure sentences of a deletion or a link, the account
// deletion sheet and the "Email not verified yet" alert. Each field has a getter, a setter and a
// change signal emitted only on a real change; the window's actions (ReaderShellState) set them.
// GUI thread only.
class ShellAlerts : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool showImporter() const { return m_showImporter; }
    bool showNewProject() const { return m_showNewProject; }
    const QString& newProjectName() const { return m_newProjectName; }
    const std::optional<LibraryProject>& deleteCandidate() const { return m_deleteCandidate; }
    const std::optional<LibraryDocument>& deleteDocCandidate() const { return m_deleteDocCandidate; }
    const std::optional<QString>& deleteFailureMessage() const { return m_deleteFailureMessage; }
    const std::optional<QString>& linkFailureMessage() const { return m_linkFailureMessage; }
    bool showDeleteAccount() const { return m_showDeleteAccount; }
    bool showStillUnverified() const { return m_showStillUnverified; }

    void setShowImporter(bool show);
    void setShowNewProject(bool show);
    void setNewProjectName(const QString& name);
    void setDeleteCandidate(const std::optional<LibraryProject>& project);
    void setDeleteDocCandidate(const std::optional<LibraryDocument>& document);
    void setDeleteFailureMessage(const std::optional<QString>& message);
    void setLinkFailureMessage(const std::optional<QString>& message);
    void setShowDeleteAccount(bool show);
    void setShowStillUnverified(bool show);

Q_SIGNALS:
    void showImporterChanged();
    void showNewProjectChanged();
    void newProjectNameChanged();
    void deleteCandidateChanged();
    void deleteDocCandidateChanged();
    void deleteFailureMessageChanged();
    void linkFailureMessageChanged();
    void showDeleteAccountChanged();
    void showStillUnverifiedChanged();

private:
    bool m_showImporter = false;
    bool m_showNewProject = false;
    QString m_newProjectName;
    std::optional<LibraryProject> m_deleteCandidate;
    std::optional<LibraryDocument> m_deleteDocCandidate;
    std::optional<QString> m_deleteFailureMessage;
    std::optional<QString> m_linkFailureMessage;
    bool m_showDeleteAccount = false;
    bool m_showStillUnverified = false;
};
