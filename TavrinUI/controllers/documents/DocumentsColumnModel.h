#pragma once

#include "DocumentsRow.h"
#include "library/ReaderModel.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <optional>

class ReaderShellState;
class WorkspaceController;

// The documents column without widgets: the rows of the project selected in the shell (documents,
// their bookmarks, the Orders header and the orders; see DocumentsRow), what the column's bar,
// menus and progress pill show, and the column's actions on the shell state, the library model and
// the project's workspace.
//
// The rows follow the library, the shell's selection and folding flags, the offline state and the
// project's bookmarks (from its WorkspaceController, which the model makes on first use; the column
// reads the workspace's stored snapshot once so that bookmarks show before a document opens). Only
// document rows can be selected. GUI thread only.
class DocumentsColumnModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit DocumentsColumnModel(ReaderShellState* state, QObject* parent = nullptr);
    ~DocumentsColumnModel() override;

    ReaderShellState* state() const;
    // The selected project as the library holds it now; none when nothing is selected or the
    // selected project is gone.
    const std::optional<LibraryProject>& currentProject() const { return m_project; }
    const QList<DocumentsRow>& rows() const { return m_rows; }
    // The row of a document, or -1.
    int rowOfDocument(const QUuid& documentId) const;
    // The row that stands for what `row` stood for (the same document, bookmark or header), or -1.
    int rowLike(const DocumentsRow& row) const;
    // The progress of an offline save of the current project (a save of another project: none).
    std::optional<ReaderModel::OfflineProgress> offlineProgress() const;
    // Whether the current project has files left to save offline.
    bool hasOfflinePending() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // --- rows ---
    // The disclosure of a document: shows or hides its bookmarks.
    void toggleExpanded(const QUuid& documentId);
    // The Orders header: opens or closes the folder.
    void toggleOrders();
    // A tap on a row that is not a document: a bookmark opens its page, the header folds.
    void activate(int row);
    // Selects the bookmark's document and asks for its page with a fresh token, so asking twice is
    // two requests. A bookmark without anchors does nothing.
    void openBookmark(const QUuid& documentId, const WorkspaceObject& bookmark);
    // "Delete Bookmark": deleted through the current project's workspace, without confirmation; the
    // workspace queues the delete for the next sync.
    void deleteBookmark(const QUuid& bookmarkId);

    // --- document menu ---
    void retryUpload(const QUuid& documentId);
    // "Open Second View" / "Open Beside Current": the document beside, without a pending place.
    void openBeside(const QUuid& documentId);
    // "Delete File…": the deletion confirmation for the document as it is now.
    void askToDelete(const LibraryDocument& document);
    // The confirmation's "Delete" / "Cancel".
    void confirmDeletion();
    void cancelDeletion();

    // --- add-documents menu and linked-case bar ---
    void importPDF();
    // "Link a case…" / "Change case…".
    void chooseCase();
    void unlinkCase();
    void saveCaseOffline();

Q_SIGNALS:
    // The current project or any of its fields changed.
    void projectChanged();
    void offlineProgressChanged();

private:
    void rebuild();
    void attachWorkspace();
    static QCoro::Task<> readBookmarks(std::weak_ptr<WorkspaceController> workspace);
    static QCoro::Task<> deleteBookmarkTask(QPointer<ReaderModel> model, QUuid projectId, QUuid bookmarkId);

    QPointer<ReaderShellState> m_state;
    QPointer<ReaderModel> m_model;
    std::optional<LibraryProject> m_project;
    QList<DocumentsRow> m_rows;
    std::shared_ptr<WorkspaceController> m_workspace;
    QMetaObject::Connection m_bookmarksConnection;
};
