#include "ReaderShellState.h"

#include "appearance/AppearanceSetting.h"
#include "assistant/AskControllerCache.h"
#include "core/PropertyUpdate.h"
#include "core/Settings.h"
#include "library/ReaderModel.h"

ReaderShellState::ReaderShellState(ReaderModel* model, ShellAccount account, Environment environment,
                                   QObject* parent)
    : QObject(parent), m_model(model), m_account(std::move(account)),
      m_settings(environment.settings         ? environment.settings
                 : model && model->settings() ? model->settings()
                                              : std::make_shared<Settings>()),
      m_appearance(environment.appearance) {
    if (!m_appearance)
        m_appearance = new AppearanceSetting(m_settings.get(), this);
    connect(m_appearance, &AppearanceSetting::valueChanged, this, &ReaderShellState::appearanceModeChanged);
    m_alerts = new ShellAlerts(this);
    m_casePicker = new CasePickerState(this);
    m_bindings = new ReaderBindings(this);
    m_askControllers = new AskControllerCache(
        m_model ? m_model->documentsDirectory() : std::nullopt, m_model ? m_model->accountKey() : QString(),
        m_model ? &m_model->network() : nullptr, m_model ? m_model->askControllers() : nullptr, this);
    if (m_model)
        connect(m_model, &ReaderModel::accountKeyChanged, m_askControllers,
                [this] { m_askControllers->setAccountKey(m_model->accountKey()); });
    m_refresh =
        new LibraryRefreshTasks(environment.refreshOperations ? *environment.refreshOperations
                                                              : LibraryRefreshTasks::Operations::of(model),
                                environment.clock, this);

    if (m_model && !m_model->projects().isEmpty()) {
        const LibraryProject& first = m_model->projects().first();
        m_selectedProject = first.id;
        if (!first.documents.isEmpty())
            m_selectedDocument = first.documents.first().id;
    } else if (m_model) {
        // On a first sign-in the list arrives after the window: the first projects to arrive get the
        // selection the window would have made had they been there, unless the user chose already.
        connect(m_model, &ReaderModel::projectsChanged, this, &ReaderShellState::selectFirstArrivals);
    }
}

void ReaderShellState::selectFirstArrivals() {
    if (m_selectedProject || !m_model || m_model->projects().isEmpty())
        return;
    disconnect(m_model, &ReaderModel::projectsChanged, this, &ReaderShellState::selectFirstArrivals);
    const QUuid first = m_model->projects().first().id;
    setSelectedProject(first);
    selectFirstDocumentOf(first);
}

ReaderShellState::~ReaderShellState() = default;

ReaderModel* ReaderShellState::model() const {
    return m_model;
}

void ReaderShellState::setAccount(ShellAccount account) {
    m_account = std::move(account);
    if (!m_account.emailVerificationPending)
        m_alerts->setShowStillUnverified(false);
    Q_EMIT accountChanged();
}

void ReaderShellState::setSelectedProject(const std::optional<QUuid>& id) {
    if (id && m_model)
        disconnect(m_model, &ReaderModel::projectsChanged, this, &ReaderShellState::selectFirstArrivals);
    if (updateProperty(this, m_selectedProject, id, &ReaderShellState::selectedProjectChanged))
        m_refresh->select(m_selectedProject);
}

void ReaderShellState::setSelectedDocument(const std::optional<QUuid>& id) {
    // The document that becomes the open one is no longer shown beside it (two absent values count
    // as equal). Done before the change is announced, so the pane built for it sees no beside view.
    if (id != m_selectedDocument && id == m_secondaryDocument) {
        setSecondaryDocument(std::nullopt);
        setSecondaryNav(std::nullopt);
    }
    updateProperty(this, m_selectedDocument, id, &ReaderShellState::selectedDocumentChanged);
}

void ReaderShellState::setColumnVisibility(ColumnVisibility visibility) {
    updateProperty(this, m_columnVisibility, visibility, &ReaderShellState::columnVisibilityChanged);
}

void ReaderShellState::setPendingNav(const std::optional<PendingNav>& nav) {
    updateProperty(this, m_pendingNav, nav, &ReaderShellState::pendingNavChanged);
}

void ReaderShellState::setBriefScrollY(double y) {
    updateProperty(this, m_briefScrollY, y, &ReaderShellState::briefScrollYChanged);
}

void ReaderShellState::setSecondaryDocument(const std::optional<QUuid>& id) {
    updateProperty(this, m_secondaryDocument, id, &ReaderShellState::secondaryDocumentChanged);
}

void ReaderShellState::setSecondaryNav(const std::optional<PendingNav>& nav) {
    updateProperty(this, m_secondaryNav, nav, &ReaderShellState::secondaryNavChanged);
}

void ReaderShellState::setExpandedDocuments(const QSet<QUuid>& ids) {
    updateProperty(this, m_expandedDocuments, ids, &ReaderShellState::expandedDocumentsChanged);
}

void ReaderShellState::setOrdersExpanded(bool expanded) {
    updateProperty(this, m_ordersExpanded, expanded, &ReaderShellState::ordersExpandedChanged);
}

void ReaderShellState::setResearchMode(bool on) {
    updateProperty(this, m_researchMode, on, &ReaderShellState::researchModeChanged);
}

void ReaderShellState::setActsMode(bool on) {
    updateProperty(this, m_actsMode, on, &ReaderShellState::actsModeChanged);
}

// --- stored settings ---

int ReaderShellState::appearanceMode() const {
    return m_appearance ? m_appearance->value() : 0;
}

void ReaderShellState::setAppearanceMode(int mode) {
    if (m_appearance)
        m_appearance->setValue(mode);
}
