#include "ReaderShellState.h"
#include "library/ReaderModel.h"

// --- library tasks ---

void ReaderShellState::startLibraryTasks() {
    m_refresh->start(m_selectedProject);
}

void ReaderShellState::stopLibraryTasks() {
    m_refresh->stop();
}

void ReaderShellState::refreshProjectDocuments(const QUuid& projectId) {
    m_refresh->refreshProjectDocuments(projectId);
}

void ReaderShellState::windowActivated() {
    m_refresh->refreshNow();
}

// --- verification banner ---

void ReaderShellState::resendVerification() {
    if (m_account.onResendVerification)
        m_account.onResendVerification();
}

void ReaderShellState::checkVerification() {
    if (m_account.onCheckVerification)
        checkVerificationTask(this, m_account.onCheckVerification);
}

QCoro::Task<> ReaderShellState::checkVerificationTask(QPointer<ReaderShellState> self,
                                                      std::function<QCoro::Task<bool>()> check) {
    const bool verified = co_await check();
    if (self && !verified)
        self->m_alerts->setShowStillUnverified(true);
}

// --- account row and appearance ---

void ReaderShellState::signOut() {
    if (m_account.onSignOut)
        m_account.onSignOut();
}

void ReaderShellState::accountDeleted() {
    if (m_account.onAccountDeleted)
        m_account.onAccountDeleted();
    else
        signOut();
}

void ReaderShellState::toggleAppearance() {
    setAppearanceMode(appearanceMode() == 2 ? 1 : 2);
}

void ReaderShellState::requestDeleteAccount() {
    m_alerts->setShowDeleteAccount(true);
}

// --- projects ---

void ReaderShellState::beginNewProject() {
    m_alerts->setNewProjectName(QString());
    m_alerts->setShowNewProject(true);
}

void ReaderShellState::createProject() {
    m_alerts->setShowNewProject(false);
    if (!m_model)
        return;
    const LibraryProject project = m_model->createProject(m_alerts->newProjectName());
    m_alerts->setNewProjectName(QString());
    setSelectedProject(project.id);
    setSelectedDocument(std::nullopt);
}

void ReaderShellState::cancelNewProject() {
    m_alerts->setShowNewProject(false);
    m_alerts->setNewProjectName(QString());
}

void ReaderShellState::toggleSync(const LibraryProject& project) {
    if (m_model)
        m_model->setSyncEnabled(!project.syncEnabled, project.id);
}

void ReaderShellState::selectFirstDocumentOf(const QUuid& projectId) {
    const std::optional<LibraryProject> project = m_model ? m_model->project(projectId) : std::nullopt;
    if (project && !project->documents.isEmpty())
        setSelectedDocument(project->documents.first().id);
    else
        setSelectedDocument(std::nullopt);
}

void ReaderShellState::askToDeleteProject(const LibraryProject& project) {
    m_alerts->setDeleteCandidate(project);
}

void ReaderShellState::cancelDeleteProject() {
    m_alerts->setDeleteCandidate(std::nullopt);
}

void ReaderShellState::confirmDeleteProject() {
    if (!m_alerts->deleteCandidate())
        return;
    const QUuid id = m_alerts->deleteCandidate()->id;
    m_alerts->setDeleteCandidate(std::nullopt);
    deleteProjectTask(this, id);
}

QCoro::Task<> ReaderShellState::deleteProjectTask(QPointer<ReaderShellState> self, QUuid projectId) {
    QPointer<ReaderModel> model = self->m_model;
    if (!model)
        co_return;
    co_await model->deleteProject(projectId);
    if (!self || !model || self->m_selectedProject != projectId)
        co_return;
    if (model->projects().isEmpty()) {
        self->setSelectedProject(std::nullopt);
        self->setSelectedDocument(std::nullopt);
        co_return;
    }
    const QUuid first = model->projects().first().id;
    self->setSelectedProject(first);
    self->selectFirstDocumentOf(first);
}

void ReaderShellState::importFile(const QUrl& fileURL) {
    importTask(this, fileURL, m_selectedProject);
}

QCoro::Task<> ReaderShellState::importTask(QPointer<ReaderShellState> self, QUrl fileURL,
                                           std::optional<QUuid> destination) {
    QPointer<ReaderModel> model = self->m_model;
    if (!model)
        co_return;
    const std::optional<LibraryDocument> document = co_await model->importDocument(fileURL, destination);
    if (!self || !model || !document)
        co_return;
    // The project the document landed in: the destination, or "Imported" when there was none.
    const QUuid home = destination.value_or(ReaderModel::importedProjectId);
    if (!model->document(home, document->id))
        co_return;
    if (!self->m_selectedProject)
        self->setSelectedProject(home);
    if (self->m_selectedProject == home)
        self->setSelectedDocument(document->id);
}

// --- case picker, linking and document deletion ---

void ReaderShellState::openCasePicker() {
    m_casePicker->setAvailableCases({});
    m_casePicker->setCasesLoading(true);
    m_casePicker->setShowCasePicker(true);
    loadCasesTask(this);
}

QCoro::Task<> ReaderShellState::loadCasesTask(QPointer<ReaderShellState> self) {
    QPointer<ReaderModel> model = self->m_model;
    QList<RemoteCase> cases;
    if (model)
        cases = co_await model->availableCases();
    if (!self)
        co_return;
    self->m_casePicker->setAvailableCases(cases);
    self->m_casePicker->setCasesLoading(false);
}

void ReaderShellState::dismissCasePicker() {
    m_casePicker->setShowCasePicker(false);
}

void ReaderShellState::linkChosenCase(const QUuid& projectId, const RemoteCase& remoteCase) {
    m_casePicker->setShowCasePicker(false);
    linkTask(this, projectId, remoteCase);
}

QCoro::Task<> ReaderShellState::linkTask(QPointer<ReaderShellState> self, QUuid projectId,
                                         RemoteCase remoteCase) {
    QPointer<ReaderModel> model = self->m_model;
    if (!model)
        co_return;
    const bool linked = co_await model->linkProject(projectId, remoteCase);
    if (!self || !model)
        co_return;
    if (!linked) {
        self->m_alerts->setLinkFailureMessage(
            model->lastActionMessage().value_or(QStringLiteral("Couldn't link the case.")));
        co_return;
    }
    self->selectFirstDocumentOf(projectId);
}

void ReaderShellState::confirmDocumentDeletion(const QUuid& projectId) {
    if (!m_alerts->deleteDocCandidate())
        return;
    const QUuid documentId = m_alerts->deleteDocCandidate()->id;
    m_alerts->setDeleteDocCandidate(std::nullopt);
    deleteDocumentTask(this, documentId, projectId);
}

QCoro::Task<> ReaderShellState::deleteDocumentTask(QPointer<ReaderShellState> self, QUuid documentId,
                                                   QUuid projectId) {
    QPointer<ReaderModel> model = self->m_model;
    if (!model)
        co_return;
    const bool deleted = co_await model->deleteDocument(documentId, projectId);
    if (!self || !model)
        co_return;
    if (!deleted) {
        self->m_alerts->setDeleteFailureMessage(
            model->lastActionMessage().value_or(QStringLiteral("Couldn't delete the file.")));
        co_return;
    }
    if (self->m_secondaryDocument == documentId) {
        self->setSecondaryDocument(std::nullopt);
        self->setSecondaryNav(std::nullopt);
    }
    if (self->m_selectedDocument == documentId)
        self->selectFirstDocumentOf(projectId);
}
