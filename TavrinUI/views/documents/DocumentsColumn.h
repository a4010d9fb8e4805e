#pragma once

#include "documents/DocumentsColumnModel.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class ContentUnavailableView;
class DocumentRowDelegate;
class ElidingLabel;
class LinkedCaseBar;
class OfflineProgressPill;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class ReaderShellState;
class ShellAlerts;

// The middle column of the signed-in window: the selected project's documents with their bookmarks
// and the foldable "Orders" folder (DocumentsColumnModel, drawn by DocumentRowDelegate), the
// project's title and "Add documents" menu, the linked-case bar, the offline-save pill, and the
// file-deletion confirmation with the two failure alerts ("Couldn't delete the file", "Couldn't
// link the case"). It holds no state of its own: everything is the shell state's or the model's.
class DocumentsColumn : public QWidget {
    Q_OBJECT

public:
    explicit DocumentsColumn(ReaderShellState* state, QWidget* parent = nullptr);

    DocumentsColumnModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    DocumentRowDelegate* delegate() const { return m_delegate; }
    // The page that shows: the "Select a project" or "No documents yet" placeholder, or the list.
    QWidget* content() const;
    ContentUnavailableView* noProjectView() const { return m_noProject; }
    ContentUnavailableView* noDocumentsView() const { return m_noDocuments; }
    QWidget* header() const { return m_header; }
    ElidingLabel* titleLabel() const { return m_title; }
    QToolButton* addButton() const { return m_add; }
    LinkedCaseBar* caseBar() const { return m_caseBar; }
    OfflineProgressPill* offlinePill() const { return m_pill; }
    AlertDialog* deletionAlert() const { return m_deletionAlert; }
    AlertDialog* deleteFailureAlert() const { return m_deleteFailureAlert; }
    AlertDialog* linkFailureAlert() const { return m_linkFailureAlert; }

    // The menus of the column (the caller owns them): the add-documents menu as it would open now,
    // the context menu of a row (none for the Orders header and orders).
    QMenu* makeAddMenu(QWidget* parent);
    QMenu* makeRowMenu(int row, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillAddMenu(QMenu& menu);
    void restyle();
    void refreshProject();
    void refreshPill();
    void placePill();
    void showSelection();
    void takeSelection();
    void keepCurrentRow();
    void presentDeletion();
    void presentFailure(QPointer<AlertDialog>& alert, const QString& title,
                        const std::optional<QString>& message,
                        void (ShellAlerts::*clear)(const std::optional<QString>&));

    QPointer<ReaderShellState> m_state;
    DocumentsColumnModel* m_model;
    QWidget* m_header;
    ElidingLabel* m_title;
    QToolButton* m_add;
    LinkedCaseBar* m_caseBar;
    QStackedWidget* m_stack;
    ContentUnavailableView* m_noProject;
    ContentUnavailableView* m_noDocuments;
    QListView* m_list;
    DocumentRowDelegate* m_delegate;
    OfflineProgressPill* m_pill;
    QTimer m_spinnerTimer;
    bool m_updatingSelection = false;
    // The row the keys act on when the rows were last rebuilt.
    std::optional<DocumentsRow> m_currentBeforeReset;
    // The header or bookmark row a left press went down on, acted on when the release is there too.
    int m_pressedRow = -1;
    bool m_restyling = false;
    QPointer<AlertDialog> m_deletionAlert;
    QPointer<AlertDialog> m_deleteFailureAlert;
    QPointer<AlertDialog> m_linkFailureAlert;
};
