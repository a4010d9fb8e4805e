#pragma once

#include "core/Clock.h"
#include "library/LibraryDocument.h"
#include "pdf/AnchorNavTarget.h"
#include "pdf/AnnotationStore.h"
#include "pdf/SelectionInfo.h"
#include "sync/workspace/WorkspaceAnchor.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class WorkspaceController;

// The highlights and ink of one open document: owns the AnnotationStore the page overlays draw,
// fills it from the project's workspace and sends every edit made on the page to the workspace.
//
// The workspace is the source and the store follows it: a highlight added or removed here goes to
// the workspace only, and once load() has filled the store, every change the workspace reports for
// this document (this pane's edit, told at once; a sync that brought another device's highlight or
// page ink; another pane on the same document) is copied into the store. The store is also compared
// with the workspace right before a stroke is added, so a stroke is never appended to page ink older
// than what the workspace holds, and the saved page keeps the other device's strokes.
//
// Strokes are refused until load() has filled the store. Page ink saves go to the workspace in the
// order of the ink changes, each with the page's whole ink, so the newest page lands last.
class DocumentMarkup : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPendingPassageDelay{450};

    DocumentMarkup(std::shared_ptr<WorkspaceController> workspace, LibraryDocument document,
                   std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);
    ~DocumentMarkup() override;

    AnnotationStore& store() { return *m_store; }
    const LibraryDocument& document() const { return m_document; }
    const std::shared_ptr<WorkspaceController>& workspace() const { return m_workspace; }

    // Whether load() has filled the store; the ink tools wait for it.
    bool isFilled() const { return m_filled; }
    // Whether a stroke can be undone or redone (the store's history); inkHistoryChanged() follows
    // every ink change.
    bool canUndoInk() const { return m_store->canUndo(); }
    bool canRedoInk() const { return m_store->canRedo(); }

    // Loads the workspace (which may start a sync), imports the document's own annotations once,
    // seeds the sample cards of an empty workspace, fills the store with the document's highlights
    // and then its ink, each step after the previous one. Then, when pendingAnchor has quads or
    // names a page past the first (a bookmark), requests navigation to it 0.45 s later on the clock.
    // Stops quietly when this object goes.
    QCoro::Task<> load(std::optional<WorkspaceAnchor> pendingAnchor);

    // Appends a stroke to a page and saves the page's ink. False when refused: before the store is
    // filled, or when the store refuses it (unreadable page ink, a number that is not finite).
    bool addStroke(const InkStroke& stroke, qint64 pageIndex);
    // Undo (true) or redo (false) of the last stroke; the changed page is saved.
    void stepInkHistory(bool undo);

    // The selection's anchor: its lowest page with that page's quads and the whole selection's text.
    std::optional<WorkspaceAnchor> anchorFromSelection(const SelectionInfo& selection) const;
    // Highlights every selected page in the colour, in the workspace (the page follows at once).
    void addHighlight(const QString& colorHex, const SelectionInfo& selection);
    // Removes the highlights that the selected lines touch from the workspace (the page follows).
    // False when there was none.
    bool removeHighlight(const SelectionInfo& selection);

    // Copies the workspace's annotations and ink of the document into the store where they differ.
    void refill();
    // The same for the objects named (a change the workspace announced): only their annotations are
    // looked at, and the ink only when one of them is or was the document's ink.
    void refill(const QSet<QUuid>& ids);

Q_SIGNALS:
    void filledChanged();
    void inkHistoryChanged();
    // The pending passage is to be shown.
    void navigationRequested(const AnchorNavTarget& target);

private:
    void inkDidChange(qint64 pageIndex, const QByteArray& json);
    // Copies the workspace's ink of the document into the store where it differs, and notes which
    // objects hold it.
    void refillInk();
    static constexpr qsizetype kMostObjectsLookedUp = 64;
    void setFilled();

    const std::shared_ptr<WorkspaceController> m_workspace;
    const LibraryDocument m_document;
    const std::shared_ptr<Clock> m_clock;
    AnnotationStore* m_store;
    bool m_filled = false;
    // The workspace announced a change of this document's markup whose objects are still to come.
    bool m_markupPending = false;
    // The document's ink objects as of the last look at the ink.
    QSet<QUuid> m_inkIds;
};
