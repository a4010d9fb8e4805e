#pragma once

#include "CasePickerState.h"
#include "LibraryRefreshTasks.h"
#include "ShellAccount.h"
#include "ShellAlerts.h"
#include "common/PendingNav.h"
#include "common/ReaderBindings.h"
#include "core/Clock.h"
#include "library/LibraryDocument.h"
#include "library/LibraryProject.h"
#include "sync/api/RemoteCase.h"
#include "sync/workspace/WorkspaceAnchor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <optional>

class AppearanceSetting;
class AskControllerCache;
class Settings;
class ReaderModel;

// The state of the signed-in window, without widgets: the selection, the column visibility, the two
// full-window modes, the document beside the open one and the navigation requests, the brief's
// scroll position and the account constants it was given. It composes the state of the window's
// sheets and alerts (ShellAlerts), of the case picker (CasePickerState), which its actions set, and
// the values it shares with the reading panes (ReaderBindings).
// The brief panel's stored offset and size are BriefPanelDrag's. Every piece of the window reads and writes
// it; it holds no library data (that is the model's) and runs the window's actions on the model.
//
// Each field has a getter, a setter and a change signal emitted only on a real change. Actions that
// wait start a task that holds this object and the model by QPointer, ends quietly when either is
// gone, and reads the selection again after its await. GUI thread only.
//
// Stored setting: "appearanceMode" (0 follows the system, 1 light, 2 dark), which goes through the
// AppearanceSetting so that the window applies a change at once.
class ReaderShellState : public QObject {
    Q_OBJECT

public:
    // Which columns of the three-column view are shown.
    enum class ColumnVisibility { All, DoubleColumn, DetailOnly };

    struct Environment {
        std::shared_ptr<Settings> settings;      // null: the application's settings
        AppearanceSetting* appearance = nullptr; // not owned; null: one over `settings`
        std::shared_ptr<Clock> clock;            // null: Clock::system()
        // What the library tasks call; none: the model's operations.
        std::optional<LibraryRefreshTasks::Operations> refreshOperations;
    };

    // Stores the model and the account constants, gives every other field its initial value and
    // selects the first project and that project's first document (later projects are not searched).
    // With no project yet (a first sign-in), the first list to arrive gets that selection, unless
    // the user selected a project before.
    ReaderShellState(ReaderModel* model, ShellAccount account, Environment environment,
                     QObject* parent = nullptr);
    ~ReaderShellState() override;

    ReaderModel* model() const;
    ShellAlerts* alerts() const { return m_alerts; }
    CasePickerState* casePicker() const { return m_casePicker; }
    // The values the window shares with every reading pane it builds (notes and brief shown, a
    // link waiting for its passage): their one owner.
    ReaderBindings* bindings() const { return m_bindings; }
    // The assistant's controllers, one per space, handed to every reading pane: a chat outlives its
    // sheet and goes with the account (a change of account clears them, a sign-out closes the window).
    // A controller still answering then is the one the next window's cache takes (the model's
    // registry), never a second one over the same chat file.
    AskControllerCache* askControllers() const { return m_askControllers; }

    // --- constants (a new account object brings new ones; the view state stays) ---
    const ShellAccount& account() const { return m_account; }
    void setAccount(ShellAccount account);

    // --- view state ---
    const std::optional<QUuid>& selectedProject() const { return m_selectedProject; }
    const std::optional<QUuid>& selectedDocument() const { return m_selectedDocument; }
    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    const std::optional<PendingNav>& pendingNav() const { return m_pendingNav; }
    double briefScrollY() const { return m_briefScrollY; }
    const std::optional<QUuid>& secondaryDocument() const { return m_secondaryDocument; }
    const std::optional<PendingNav>& secondaryNav() const { return m_secondaryNav; }
    const QSet<QUuid>& expandedDocuments() const { return m_expandedDocuments; }
    bool ordersExpanded() const { return m_ordersExpanded; }
    bool researchMode() const { return m_researchMode; }
    bool actsMode() const { return m_actsMode; }

    void setSelectedProject(const std::optional<QUuid>& id);
    void setSelectedDocument(const std::optional<QUuid>& id);
    void setColumnVisibility(ColumnVisibility visibility);
    void setPendingNav(const std::optional<PendingNav>& nav);
    void setBriefScrollY(double y);
    void setSecondaryDocument(const std::optional<QUuid>& id);
    void setSecondaryNav(const std::optional<PendingNav>& nav);
    void setExpandedDocuments(const QSet<QUuid>& ids);
    void setOrdersExpanded(bool expanded);
    void setResearchMode(bool on);
    void setActsMode(bool on);

    // --- stored settings ---
    // The stored value as it is (the toggle shows values outside 0–2 like 0).
    int appearanceMode() const;
    void setAppearanceMode(int mode);

    // Where the stored settings live, for the screens that keep their own (the brief panel).
    const std::shared_ptr<Settings>& sharedSettings() const { return m_settings; }

    // --- window operations (what the reading pane asks of the window; each request for a passage
    // is a new PendingNav with a fresh token, so asking twice for one passage moves twice) ---
    // Selects the document and asks its pane to show the passage.
    void openDocument(const QUuid& documentId, const WorkspaceAnchor& anchor);
    // Selects the document; the pending request stays as it is.
    void switchDocument(const QUuid& documentId);
    // Shows the document beside the open one, at the passage when one is given.
    void openBeside(const QUuid& documentId, const std::optional<WorkspaceAnchor>& anchor);
    void closeSecondary();
    // The beside document and the open one change places; the beside request is dropped and the
    // open pane's request stays. Nothing happens without a document beside.
    void swapPanes();

    // --- library tasks ---
    // The window body came on screen / left it: the project-list sync and the selected project's
    // refresh loop, which follows setSelectedProject().
    void startLibraryTasks();
    void stopLibraryTasks();
    // One refresh of a project's documents, not bound to the window.
    void refreshProjectDocuments(const QUuid& projectId);
    // The window became active again: the selected project is refreshed (and its open workspace
    // pulled) at once.
    void windowActivated();

    // --- verification banner ---
    void resendVerification();
    // "I've verified": asks the account; a false answer presents the "Email not verified yet" alert.
    void checkVerification();

    // --- account row and appearance toggle ---
    void signOut();
    // The backend deleted the account (see ShellAccount::onAccountDeleted).
    void accountDeleted();
    void requestDeleteAccount();
    // A click stores 1 for dark (2) and 2 for anything else.
    void toggleAppearance();
    void followSystemAppearance() { setAppearanceMode(0); }

    // --- project actions ---
    // "New Project": opens the alert with an empty field.
    void beginNewProject();
    // "Create": a project named from the field (the model trims it), first in the list and selected,
    // with no document selected. The field is emptied.
    void createProject();
    void cancelNewProject();
    // Turns the project's syncing to the opposite of `project.syncEnabled`.
    void toggleSync(const LibraryProject& project);
    void askToDeleteProject(const LibraryProject& project);
    void cancelDeleteProject();
    // "Delete": closes the alert, deletes the candidate and, when it was the selected project,
    // selects the first remaining project and its first document.
    void confirmDeleteProject();
    // A file picked in the importer: imported into the project selected now (none: "Imported").
    // When the import ends, the document is selected only if its project is still selected, or if
    // nothing is selected (its project is selected with it).
    void importFile(const QUrl& fileURL);

    // --- case picker ---
    // Empties the list, marks it loading, shows the sheet and loads the account's cases.
    void openCasePicker();
    // The sheet's "Cancel".
    void dismissCasePicker();
    // A case chosen for the project: closes the sheet and links. A failure leaves the sentence of this
    // first document.
    void linkChosenCase(const QUuid& projectId, const RemoteCase& remoteCase);
    // "Delete" of the document deletion alert for the project: a failure leaves the sentence of this
    // beside when it was the deleted one and moves the selection off it.
    void confirmDocumentDeletion(const QUuid& projectId);

Q_SIGNALS:
    void accountChanged();
    void selectedProjectChanged();
    void selectedDocumentChanged();
    void columnVisibilityChanged();
    void pendingNavChanged();
    void briefScrollYChanged();
    void secondaryDocumentChanged();
    void secondaryNavChanged();
    void expandedDocumentsChanged();
    void ordersExpandedChanged();
    void researchModeChanged();
    void actsModeChanged();
    void appearanceModeChanged();

private:
    // Selects the project's first document when the project still exists; otherwise none.
    void selectFirstDocumentOf(const QUuid& projectId);
    void selectFirstArrivals();

    static QCoro::Task<> checkVerificationTask(QPointer<ReaderShellState> self,
                                               std::function<QCoro::Task<bool>()> check);
    static QCoro::Task<> deleteProjectTask(QPointer<ReaderShellState> self, QUuid projectId);
    static QCoro::Task<> importTask(QPointer<ReaderShellState> self, QUrl fileURL,
                                    std::optional<QUuid> destination);
    static QCoro::Task<> loadCasesTask(QPointer<ReaderShellState> self);
    static QCoro::Task<> linkTask(QPointer<ReaderShellState> self, QUuid projectId, RemoteCase remoteCase);
    static QCoro::Task<> deleteDocumentTask(QPointer<ReaderShellState> self, QUuid documentId,
                                            QUuid projectId);

    QPointer<ReaderModel> m_model;
    ShellAccount m_account;
    std::shared_ptr<Settings> m_settings;
    QPointer<AppearanceSetting> m_appearance;
    LibraryRefreshTasks* m_refresh;
    ShellAlerts* m_alerts;
    CasePickerState* m_casePicker;
    ReaderBindings* m_bindings;
    AskControllerCache* m_askControllers;

    std::optional<QUuid> m_selectedProject;
    std::optional<QUuid> m_selectedDocument;
    ColumnVisibility m_columnVisibility = ColumnVisibility::All;
    std::optional<PendingNav> m_pendingNav;
    double m_briefScrollY = 0;
    std::optional<QUuid> m_secondaryDocument;
    std::optional<PendingNav> m_secondaryNav;
    QSet<QUuid> m_expandedDocuments;
    bool m_ordersExpanded = true;
    bool m_researchMode = false;
    bool m_actsMode = false;
};
