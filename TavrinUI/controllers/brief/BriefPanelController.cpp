#include "BriefPanelController.h"

#include "BriefSession.h"
#include "workspace/WorkspaceController.h"

BriefPanelController::BriefPanelController(WorkspaceSource workspaces, TitleSource titles, QObject* parent)
    : QObject(parent), m_workspaces(std::move(workspaces)), m_titles(std::move(titles)) {}

BriefPanelController::~BriefPanelController() = default;

void BriefPanelController::setShowBrief(bool show) {
    if (m_showBrief == show)
        return;
    m_showBrief = show;
    Q_EMIT showBriefChanged(show);
    update();
}

void BriefPanelController::setSelectedProject(std::optional<QUuid> projectId) {
    if (m_selectedProject == projectId)
        return;
    m_selectedProject = projectId;
    update();
}

void BriefPanelController::setCovered(bool covered) {
    if (m_covered == covered)
        return;
    m_covered = covered;
    update();
}

void BriefPanelController::update() {
    const bool shown = m_showBrief && m_selectedProject && !m_covered;
    if (shown && m_session && m_session->projectId() == *m_selectedProject)
        return;
    std::shared_ptr<WorkspaceController> workspace = shown ? m_workspaces(*m_selectedProject) : nullptr;
    if (!workspace && !m_session)
        return;
    m_session = workspace ? std::make_unique<BriefSession>(std::move(workspace)) : nullptr;
    updateTitle();
    // Announced before loading, which may finish at once, so that a listener hears loaded().
    Q_EMIT sessionChanged(m_session.get());
    if (m_session)
        m_session->load();
}

void BriefPanelController::updateTitle() {
    const QString title = m_session && m_titles ? m_titles(m_session->projectId()) : QString();
    if (title == m_projectTitle)
        return;
    m_projectTitle = title;
    Q_EMIT projectTitleChanged(title);
}
