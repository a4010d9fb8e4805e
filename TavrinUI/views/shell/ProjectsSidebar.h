#pragma once

#include "library/LibraryProject.h"
#include "widgets/AlertDialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AccountRow;
class SyncNoticeLabel;
class AppearanceToggle;
class QListWidget;
class QMenu;
class QToolButton;
class ReaderModel;
class ReaderShellState;

// The first column of the window: the title "Library" with the appearance toggle and the new-project
// button, the projects of the account under "Projects" (the selected row is the shell's selected
// project; a context menu turns syncing on or off and asks to delete), and the account row at its
// foot while the shell has a sign-out action. It presents the new-project and delete-project alerts
// and the file importer while the shell's state asks for them.
class ProjectsSidebar : public QWidget {
    Q_OBJECT

public:
    explicit ProjectsSidebar(ReaderShellState* state, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    AppearanceToggle* appearanceToggle() const { return m_appearance; }
    QToolButton* newProjectButton() const { return m_newProject; }
    AccountRow* accountRow() const { return m_accountRow; }
    SyncNoticeLabel* syncNotice() const { return m_syncNotice; }
    AlertDialog* newProjectAlert() const { return m_newProjectAlert; }
    AlertDialog* deleteProjectAlert() const { return m_deleteAlert; }
    QFileDialog* importer() const { return m_importer; }

    // The row of a project, or -1.
    int rowOf(const QUuid& projectId) const;
    // The context menu of a project's row (the caller owns it).
    QMenu* makeProjectMenu(const LibraryProject& project, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void rebuildRows();
    void showSelection();
    void refreshFooter();
    void presentNewProjectAlert();
    void presentDeleteAlert();
    void presentImporter();

    QPointer<ReaderShellState> m_state;
    QPointer<ReaderModel> m_model;
    QListWidget* m_list;
    QWidget* m_empty;
    AppearanceToggle* m_appearance;
    QToolButton* m_newProject;
    bool m_restyling = false;
    AccountRow* m_accountRow;
    SyncNoticeLabel* m_syncNotice;
    QPointer<AlertDialog> m_newProjectAlert;
    QPointer<AlertDialog> m_deleteAlert;
    QPointer<QFileDialog> m_importer;
    bool m_updatingSelection = false;
};
