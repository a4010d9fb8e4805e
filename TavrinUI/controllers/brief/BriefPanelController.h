#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class BriefSession;
class WorkspaceController;

// When the floating brief panel is shown and which project's brief it edits. It is shown while
// showBrief is on, a project is selected and no full-window mode covers the columns. Each time it
// is shown anew, and whenever the selected project changes while it is shown, it gets a new
// session (and so a new editor) for the selected project; a hidden panel has none. It names the
// project whose brief the session holds, so that a panel that followed the selection to another
// project says so.
class BriefPanelController final : public QObject {
    Q_OBJECT

public:
    using WorkspaceSource = std::function<std::shared_ptr<WorkspaceController>(const QUuid& projectId)>;
    using TitleSource = std::function<QString(const QUuid& projectId)>;

    explicit BriefPanelController(WorkspaceSource workspaces, TitleSource titles = {},
                                  QObject* parent = nullptr);
    ~BriefPanelController() override;

    bool showBrief() const { return m_showBrief; }
    void setShowBrief(bool show);
    std::optional<QUuid> selectedProject() const { return m_selectedProject; }
    void setSelectedProject(std::optional<QUuid> projectId);
    // A full-window mode hides the panel without changing showBrief.
    bool isCovered() const { return m_covered; }
    void setCovered(bool covered);

    bool isShown() const { return m_session != nullptr; }
    // The session of the shown panel; null while hidden.
    BriefSession* session() const { return m_session.get(); }
    // The title of the project whose brief the session holds; empty while hidden.
    const QString& projectTitle() const { return m_projectTitle; }
    // Reads the project's title again (the project was renamed).
    void updateTitle();

Q_SIGNALS:
    void showBriefChanged(bool showBrief);
    // A new session (the panel builds a new editor once it has loaded), or null when hidden.
    void sessionChanged(BriefSession* session);
    void projectTitleChanged(const QString& title);

private:
    void update();

    WorkspaceSource m_workspaces;
    TitleSource m_titles;
    QString m_projectTitle;
    bool m_showBrief = false;
    bool m_covered = false;
    std::optional<QUuid> m_selectedProject;
    std::unique_ptr<BriefSession> m_session;
};
