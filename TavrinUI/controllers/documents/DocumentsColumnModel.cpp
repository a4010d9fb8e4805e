/*
 * Keeps the documents column's list model in step with the shell state, the library model and the
 * selected project's workspace. Every relevant signal calls rebuild, which re-reads the selected
 * project, attaches that project's workspace when the project switches, derives rows with
 * documentsRows, and resets the model only when the rows differ. The attached workspace's
 * bookmarksChanged also calls rebuild, and a coroutine hydrates its store so stored bookmarks
 * appear early. The action methods forward taps and menu choices to the shell state or library
 * model, each doing nothing when the state, model or project it needs is missing.
 */
#include "DocumentsColumnModel.h"

#include "DocumentTexts.h"
#include "shell/ReaderShellState.h"
#include "workspace/WorkspaceController.h"

DocumentsColumnModel::DocumentsColumnModel(ReaderShellState* state, QObject* parent)
    : QAbstractListModel(parent), m_state(state), m_model(state ? state->model() : nullptr) {
    if (m_state) {
        connect(m_state, &ReaderShellState::selectedProjectChanged, this, &DocumentsColumnModel::rebuild);
        connect(m_state, &ReaderShellState::expandedDocumentsChanged, this, &DocumentsColumnModel::rebuild);
        connect(m_state, &ReaderShellState::ordersExpandedChanged, this, &DocumentsColumnModel::rebuild);
    }
    if (m_model) {
        connect(m_model, &ReaderModel::projectsChanged, this, &DocumentsColumnModel::rebuild);
        connect(m_model, &ReaderModel::offlineFileIdsChanged, this, &DocumentsColumnModel::rebuild);
        // Offline progress changes both the rows' offline marks and the progress pill, so both are
        // refreshed.
        connect(m_model, &ReaderModel::offlineProgressChanged, this, [this] {
            rebuild();
            Q_EMIT offlineProgressChanged();
        });
        // The model drops its controllers when the account or a project's syncing changes.
        connect(m_model, &ReaderModel::workspacesChanged, this, [this] {
            // Reattaches only when a workspace is attached and the model now holds a different
            // one, or none, for this project.
            if (m_project && m_workspace && m_model->workspaces().value(m_project->id) != m_workspace)
                attachWorkspace();
        });
    }
    // Builds the first rows so the view has data before any signal fires.
    rebuild();
}

DocumentsColumnModel::~DocumentsColumnModel() = default;

ReaderShellState* DocumentsColumnModel::state() const {
    return m_state;
}

int DocumentsColumnModel::rowOfDocument(const QUuid& documentId) const {
    // Linear scan; the first row whose selection tag equals the id wins.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].selectionTag() == documentId)
            return row;
    }
    return -1;
}

int DocumentsColumnModel::rowLike(const DocumentsRow& like) const {
    // Rows are matched by kind, document id and bookmark id rather than by value, so a row whose
    // title or marks changed is still found after a rebuild.
    const std::optional<QUuid> bookmark = like.bookmark ? std::optional(like.bookmark->id) : std::nullopt;
    for (int row = 0; row < m_rows.size(); ++row) {
        const DocumentsRow& r = m_rows[row];
        if (r.kind == like.kind && r.document.id == like.document.id &&
            (r.bookmark ? std::optional(r.bookmark->id) : std::nullopt) == bookmark)
            return row;
    }
    return -1;
}

std::optional<ReaderModel::OfflineProgress> DocumentsColumnModel::offlineProgress() const {
    // The library reports progress of one download; a save running for another project shows none
    // here.
    if (!m_model || !m_project || !m_model->isDownloadingOffline(m_project->id))
        return std::nullopt;
    return m_model->offlineProgress();
}

bool DocumentsColumnModel::hasOfflinePending() const {
    return m_model && m_project && m_model->hasOfflinePending(m_project->id);
}

int DocumentsColumnModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DocumentsColumnModel::data(const QModelIndex& index, int role) const {
    // An index past the end, such as one a view kept from before a reset, gives an empty variant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DocumentsRow& row = m_rows[index.row()];
    switch (role) {
    case RowRole:
        return QVariant::fromValue(row);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (row.kind == DocumentsRow::Kind::OrdersHeader)
            return QStringLiteral("Orders");
        // A bookmark row reads "<title> p.<n>", e.g. "Bookmark p.3"; this relies on the bookmark
        // having at least one anchor.
        if (row.kind == DocumentsRow::Kind::Bookmark)
            return DocumentTexts::bookmarkTitle(row.bookmark->text) + QLatin1Char(' ') +
                   DocumentTexts::pageLabel(row.bookmark->anchors.first().pageIndex);
        return row.document.title;
    case Qt::AccessibleDescriptionRole: {
        // Lists the AI, upload and offline labels that are present, in that order, joined by
        // commas; a row with none gives an empty string.
        QStringList labels;
        for (const std::optional<StatusMark>& mark : {row.aiMark, row.uploadMark})
            if (mark)
                labels << mark->accessibilityLabel;
        if (row.offlineMark != OfflineMark::None)
            labels << DocumentMarks::offlineStatusMark(row.offlineMark).accessibilityLabel;
        return labels.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

Qt::ItemFlags DocumentsColumnModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // Headers and bookmarks stay enabled for taps but cannot be selected.
    return m_rows[index.row()].isDocument() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

void DocumentsColumnModel::rebuild() {
    ReaderModel* model = m_model;
    // The project is looked up afresh each time, so edits to its fields are seen.
    std::optional<LibraryProject> project =
        model && m_state ? model->project(m_state->selectedProject()) : std::nullopt;
    // Switched compares ids only, edited compares whole values: renaming the same project is
    // edited but not switched.
    const bool projectSwitched = (project ? std::optional(project->id) : std::nullopt) !=
                                 (m_project ? std::optional(m_project->id) : std::nullopt);
    const bool projectEdited = project != m_project;
    m_project = std::move(project);
    // Attached before the rows are built, because the bookmark lookup below captures m_workspace.
    if (projectSwitched)
        attachWorkspace();

    QList<DocumentsRow> rows;
    if (m_project) {
        DocumentsRowsInput input;
        // Captured by value, so the lookup keeps the controller it was built with even if
        // m_workspace is replaced.
        std::shared_ptr<WorkspaceController> workspace = m_workspace;
        input.bookmarksOf = [workspace](const QUuid& documentId) {
            return workspace ? workspace->bookmarks(documentId) : QList<WorkspaceObject>{};
        };
        input.expandedDocuments = m_state->expandedDocuments();
        input.ordersExpanded = m_state->ordersExpanded();
        // m_project is set only when both model and m_state were non-null, so both are valid here.
        input.availableOffline = [model](const LibraryDocument& d) {
            return model->isAvailableOffline(d);
        };
        input.projectSavingOffline = model->isDownloadingOffline(m_project->id);
        rows = documentsRows(*m_project, input);
    }
    // Unchanged rows skip the reset, so the view keeps its selection and scroll when an unrelated
    // signal fires.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Signals go out after the rows are in place, so listeners read the new project and rows
    // together.
    if (projectEdited)
        Q_EMIT projectChanged();
    if (projectSwitched)
        Q_EMIT offlineProgressChanged();
}

void DocumentsColumnModel::attachWorkspace() {
    // The old controller's connection is dropped first, so a replaced controller can no longer
    // rebuild this column.
    disconnect(m_bookmarksConnection);
    m_workspace.reset();
    // Without a project or model no workspace is held, and bookmarks read as empty.
    if (!m_project || !m_model)
        return;
    m_workspace = m_model->workspace(m_project->id);
    m_bookmarksConnection = connect(m_workspace.get(), &WorkspaceController::bookmarksChanged, this,
                                    &DocumentsColumnModel::rebuild);
    // Started and not awaited; the task holds only a weak pointer, so the controller can be
    // dropped while its store hydrates.
    readBookmarks(m_workspace);
}

QCoro::Task<> DocumentsColumnModel::readBookmarks(std::weak_ptr<WorkspaceController> workspace) {
    std::shared_ptr<WorkspaceStore> store;
    if (std::shared_ptr<WorkspaceController> controller = workspace.lock())
        store = controller->store();
    // A controller already gone, or one without a store, ends the task at once.
    if (!store)
        co_return;
    co_await store->hydrate();
    // Locked again after the await, because the model may have dropped the controller meanwhile;
    // refresh runs only if it still exists.
    if (std::shared_ptr<WorkspaceController> controller = workspace.lock())
        co_await controller->refresh();
}

// --- rows ---

void DocumentsColumnModel::toggleExpanded(const QUuid& documentId) {
    if (!m_state)
        return;
    // Works on a copy: removal succeeding means it was expanded, otherwise it is inserted; the
    // state's change signal then rebuilds.
    QSet<QUuid> expanded = m_state->expandedDocuments();
    if (!expanded.remove(documentId))
        expanded.insert(documentId);
    m_state->setExpandedDocuments(expanded);
}

void DocumentsColumnModel::toggleOrders() {
    if (m_state)
        m_state->setOrdersExpanded(!m_state->ordersExpanded());
}

void DocumentsColumnModel::activate(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    // Copied, because toggling rebuilds and may replace m_rows.
    const DocumentsRow target = m_rows[row];
    // Document rows do nothing here; they are chosen through selection.
    if (target.kind == DocumentsRow::Kind::OrdersHeader)
        toggleOrders();
    else if (target.kind == DocumentsRow::Kind::Bookmark)
        openBookmark(target.document.id, *target.bookmark);
}

void DocumentsColumnModel::openBookmark(const QUuid& documentId, const WorkspaceObject& bookmark) {
    if (!m_state || bookmark.anchors.isEmpty())
        return;
    // The request first: the reading pane is built when the selection changes and reads it then.
    m_state->setPendingNav(PendingNav::make(documentId, bookmark.anchors.first()));
    m_state->setSelectedDocument(documentId);
}

void DocumentsColumnModel::deleteBookmark(const QUuid& bookmarkId) {
    // With no current project nothing happens; the task gets the project id and a guarded model
    // pointer rather than this object.
    if (m_project)
        deleteBookmarkTask(m_model, m_project->id, bookmarkId);
}

QCoro::Task<> DocumentsColumnModel::deleteBookmarkTask(QPointer<ReaderModel> model, QUuid projectId,
                                                       QUuid bookmarkId) {
    if (!model)
        co_return;
    // The workspace is looked up by project id when the task runs, not taken from m_workspace.
    std::shared_ptr<WorkspaceController> workspace = model->workspace(projectId);
    co_await workspace->deleteCard(bookmarkId);
}

// --- document menu ---

void DocumentsColumnModel::retryUpload(const QUuid& documentId) {
    if (m_model && m_project)
        m_model->retryUpload(documentId, m_project->id);
}

void DocumentsColumnModel::openBeside(const QUuid& documentId) {
    if (!m_state)
        return;
    // Clearing the secondary nav keeps a request left from an earlier beside view from moving the
    // new one.
    m_state->setSecondaryDocument(documentId);
    m_state->setSecondaryNav(std::nullopt);
}

void DocumentsColumnModel::askToDelete(const LibraryDocument& document) {
    if (m_state)
        m_state->alerts()->setDeleteDocCandidate(document);
}

void DocumentsColumnModel::confirmDeletion() {
    // Confirming without a current project only dismisses the pending candidate.
    if (m_state && m_project)
        m_state->confirmDocumentDeletion(m_project->id);
    else if (m_state)
        m_state->alerts()->setDeleteDocCandidate(std::nullopt);
}

void DocumentsColumnModel::cancelDeletion() {
    if (m_state)
        m_state->alerts()->setDeleteDocCandidate(std::nullopt);
}

// --- add-documents menu and linked-case bar ---

void DocumentsColumnModel::importPDF() {
    if (m_state)
        m_state->alerts()->setShowImporter(true);
}

void DocumentsColumnModel::chooseCase() {
    if (m_state)
        m_state->openCasePicker();
}

void DocumentsColumnModel::unlinkCase() {
    // Unlinking and the offline save act on the current project; with none they do nothing.
    if (m_model && m_project)
        m_model->unlinkCase(m_project->id);
}

void DocumentsColumnModel::saveCaseOffline() {
    if (m_model && m_project)
        m_model->downloadCaseOffline(m_project->id);
}
