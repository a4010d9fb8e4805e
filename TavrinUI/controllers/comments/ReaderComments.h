#pragma once

#include "CommentBadges.h"
#include "CommentEditTarget.h"
#include "CommentEditorModel.h"
#include "LinkLabelTarget.h"
#include "core/Clock.h"
#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ReaderBindings;
class WorkspaceController;

// The reading pane's comments, without widgets: which comment the editor sheet shows
// (editingComment), which card the notes panel shows as active (focusCardId), which label the link
// label sheet edits (labelTarget); the editor's and the notes panel's actions, and the taps on the
// page's bubbles and markers. Every workspace edit is one WorkspaceController operation started and
// not awaited; the controller lands edits of one object in the order they were started. What only
// the pane or the window can do (show a passage, switch or open a document beside) is asked for by
// a signal.
class ReaderComments : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds focusDuration{2000};

    struct Context {
        std::shared_ptr<WorkspaceController> workspace;
        ReaderBindings* bindings = nullptr;
        QUuid documentId;
        std::shared_ptr<Clock> clock;
        std::function<bool()> isCompact; // absent: regular width
    };

    explicit ReaderComments(Context context, QObject* parent = nullptr);

    // Asks the pane to show a passage (navigateRequested).
    void navigateToAnchor(const WorkspaceAnchor& anchor);

    const std::optional<CommentEditTarget>& editingComment() const { return m_editing; }
    void setEditingComment(std::optional<CommentEditTarget> target);
    const std::optional<QUuid>& focusCardId() const { return m_focusCardId; }
    const std::optional<LinkLabelTarget>& labelTarget() const { return m_labelTarget; }
    void setLabelTarget(std::optional<LinkLabelTarget> target);

    // Carries out the requests of an editor of one of the workspace's comments, for as long as the
    // editor lives; its steps that involve the pane, for as long as this object lives too.
    void connectEditor(CommentEditorModel& editor);

    // --- the notes panel's card actions ---
    void startCommentLinking(QUuid cardId);
    void editComment(const WorkspaceObject& card);
    void linkCardToWholeDocument(QUuid cardId, QUuid documentId);
    void linkCardChooseText(QUuid cardId, QUuid documentId);
    void editSourceLabel(QUuid cardId, qint64 anchorIndex);
    void revealCard(QUuid cardId);

    // --- the page's badges ---
    // Of the badges that lie in a view `viewHeight` high.
    QList<CommentBubble> commentBubbles(const AnchorPositions& positions,
                                        double viewHeight = std::numeric_limits<double>::infinity()) const;
    QList<CrossRefMarker> crossRefMarkers(const AnchorPositions& positions,
                                          double viewHeight = std::numeric_limits<double>::infinity()) const;
    // A bubble's tap: reveals the card in the notes panel, or in compact width opens the editor.
    void openComment(QUuid cardId);
    // A marker's tap: shows the cross-reference's other end.
    void goToLinkedPassage(QUuid refId, qint64 anchorIndex);
    void openLinkedSideBySide(QUuid refId, qint64 anchorIndex);
    void nameLink(const CrossRefMarker& marker);
    void deleteCrossRef(QUuid refId);

    WorkspaceController& workspace() const { return *m_context.workspace; }
    const std::shared_ptr<WorkspaceController>& workspaceShared() const { return m_context.workspace; }
    const std::shared_ptr<Clock>& clock() const { return m_context.clock; }
    bool isCompact() const { return m_context.isCompact && m_context.isCompact(); }

Q_SIGNALS:
    void changed();
    // A passage to show: here, in the document beside, or by opening its document.
    void navigateRequested(const WorkspaceAnchor& anchor);
    // Another document to show in the pane; raised on the turn after the action that asks for it.
    void switchDocumentRequested(QUuid documentId);
    void openBesideRequested(QUuid documentId, const std::optional<WorkspaceAnchor>& anchor);

private:
    std::optional<WorkspaceAnchor> otherEnd(QUuid refId, qint64 anchorIndex) const;
    QCoro::Task<> linkWholeDocumentTask(QUuid cardId, QUuid documentId);
    QCoro::Task<> clearFocusTask(QUuid cardId);
    // Runs on the next turn of the event loop, after the current state change has been applied.
    void later(std::function<void()> step);

    Context m_context;
    std::optional<CommentEditTarget> m_editing;
    std::optional<QUuid> m_focusCardId;
    std::optional<LinkLabelTarget> m_labelTarget;
};
