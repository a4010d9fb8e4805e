#include "ReaderComments.h"

#include "common/ReaderBindings.h"
#include "workspace/WorkspaceController.h"

#include <QTimer>

namespace {

std::optional<WorkspaceObject> findIn(const QList<WorkspaceObject>& objects, QUuid id) {
    for (const WorkspaceObject& object : objects)
        if (object.id == id)
            return object;
    return std::nullopt;
}

WorkspaceAnchor wholeDocument(QUuid documentId) {
    return WorkspaceAnchor{.documentId = documentId};
}

} // namespace

ReaderComments::ReaderComments(Context context, QObject* parent)
    : QObject(parent), m_context(std::move(context)) {
    if (!m_context.clock)
        m_context.clock = Clock::system();
}

void ReaderComments::setNavigator(std::function<void(const WorkspaceAnchor&)> navigate) {
    m_navigate = std::move(navigate);
}

void ReaderComments::navigateToAnchor(const WorkspaceAnchor& anchor) {
    if (m_navigate)
        m_navigate(anchor);
    else if (anchor.documentId != m_context.documentId && m_context.requests.openDocument)
        m_context.requests.openDocument(anchor.documentId, anchor);
}

void ReaderComments::setEditingComment(std::optional<CommentEditTarget> target) {
    if (m_editing == target)
        return;
    m_editing = std::move(target);
    Q_EMIT changed();
}

void ReaderComments::setLabelTarget(std::optional<LinkLabelTarget> target) {
    if (m_labelTarget == target)
        return;
    m_labelTarget = std::move(target);
    Q_EMIT changed();
}

void ReaderComments::later(std::function<void()> step) {
    QTimer::singleShot(0, this, std::move(step));
}

CommentEditorActions ReaderComments::editorActions(const CommentEditTarget& target) {
    const QUuid id = target.id;
    auto workspace = m_context.workspace;
    QPointer self(this);
    CommentEditorActions actions;
    actions.setText = [workspace, id](const QString& text) {
        workspace->updateNoteText(id, text);
    };
    actions.setInk = [workspace, id](const QByteArray& ink) {
        workspace->setCommentInk(id, ink);
    };
    actions.linkDocument = [workspace, id](QUuid documentId) {
        workspace->addSource(id, wholeDocument(documentId));
    };
    actions.chooseText = [self, id](QUuid documentId) {
        if (!self)
            return;
        if (self->m_context.bindings)
            self->m_context.bindings->setLinkingCommentId(id);
        self->setEditingComment(std::nullopt);
        if (documentId != self->m_context.documentId)
            self->later([self, documentId] {
                if (self && self->m_context.requests.switchDocument)
                    self->m_context.requests.switchDocument(documentId);
            });
    };
    actions.removeLink = [workspace, id](qint64 index) {
        workspace->removeSource(id, index);
    };
    actions.openLink = [self](const WorkspaceAnchor& anchor) {
        if (!self)
            return;
        self->setEditingComment(std::nullopt);
        self->later([self, anchor] {
            if (self)
                self->navigateToAnchor(anchor);
        });
    };
    actions.deleteComment = [workspace, id] {
        workspace->deleteCard(id);
    };
    return actions;
}

// --- the notes panel ---

NotesPanelCallbacks ReaderComments::notesPanelCallbacks() {
    QPointer self(this);
    NotesPanelCallbacks callbacks;
    callbacks.navigate = [self](const WorkspaceAnchor& anchor) {
        if (self)
            self->navigateToAnchor(anchor);
    };
    callbacks.startLinking = [self](QUuid cardId) {
        if (self)
            self->startCommentLinking(cardId);
    };
    callbacks.editComment = [self](const WorkspaceObject& card) {
        if (self)
            self->editComment(card);
    };
    callbacks.linkWholeDocument = [self](QUuid cardId, QUuid documentId) {
        if (self)
            self->linkCardToWholeDocument(cardId, documentId);
    };
    callbacks.linkChooseText = [self](QUuid cardId, QUuid documentId) {
        if (self)
            self->linkCardChooseText(cardId, documentId);
    };
    callbacks.labelSource = [self](QUuid cardId, qint64 anchorIndex) {
        if (self)
            self->editSourceLabel(cardId, anchorIndex);
    };
    callbacks.revealCard = [self](QUuid cardId) {
        if (self)
            self->revealCard(cardId);
    };
    return callbacks;
}

void ReaderComments::startCommentLinking(QUuid cardId) {
    if (!m_context.bindings)
        return;
    m_context.bindings->setLinkingCommentId(cardId);
    if (isCompact())
        m_context.bindings->setShowNotes(false);
}

void ReaderComments::editComment(const WorkspaceObject& card) {
    setEditingComment(CommentEditTarget::forCard(card));
}

void ReaderComments::linkCardToWholeDocument(QUuid cardId, QUuid documentId) {
    linkWholeDocumentTask(cardId, documentId);
}

QCoro::Task<> ReaderComments::linkWholeDocumentTask(QUuid cardId, QUuid documentId) {
    QPointer self(this);
    auto workspace = m_context.workspace;
    co_await workspace->addSource(cardId, wholeDocument(documentId));
    if (!self)
        co_return;
    const auto card = findIn(workspace->cards(), cardId);
    if (!card)
        co_return;
    self->setLabelTarget(LinkLabelTarget{cardId, std::max<qint64>(card->anchors.size() - 1, 0), QString()});
}

void ReaderComments::linkCardChooseText(QUuid cardId, QUuid documentId) {
    if (m_context.bindings)
        m_context.bindings->setLinkingCommentId(cardId);
    if (documentId == m_context.documentId)
        return;
    QPointer self(this);
    later([self, documentId] {
        if (self && self->m_context.requests.switchDocument)
            self->m_context.requests.switchDocument(documentId);
    });
}

void ReaderComments::editSourceLabel(QUuid cardId, qint64 anchorIndex) {
    QString existing;
    if (const auto card = findIn(workspace().cards(), cardId);
        card && anchorIndex >= 0 && anchorIndex < card->anchors.size())
        existing = card->anchors.at(anchorIndex).label.value_or(QString());
    setLabelTarget(LinkLabelTarget{cardId, anchorIndex, existing});
}

void ReaderComments::revealCard(QUuid cardId) {
    if (m_context.bindings)
        m_context.bindings->setShowNotes(true);
    if (m_focusCardId != cardId) {
        m_focusCardId = cardId;
        Q_EMIT changed();
    }
    clearFocusTask(cardId);
}

QCoro::Task<> ReaderComments::clearFocusTask(QUuid cardId) {
    QPointer self(this);
    auto clock = m_context.clock;
    co_await clock->sleep(focusDuration);
    if (!self || self->m_focusCardId != cardId)
        co_return;
    self->m_focusCardId.reset();
    Q_EMIT self->changed();
}

// --- the page's badges ---

QList<CommentBubble> ReaderComments::commentBubbles(const AnchorPositions& positions,
                                                    double viewHeight) const {
    return CommentBadges::commentBubbles(positions, workspace(), m_context.documentId, viewHeight);
}

QList<CrossRefMarker> ReaderComments::crossRefMarkers(const AnchorPositions& positions,
                                                      double viewHeight) const {
    return CommentBadges::crossRefMarkers(positions, workspace(), m_context.documentId, viewHeight);
}

void ReaderComments::openComment(QUuid cardId) {
    const auto card = findIn(workspace().cards(), cardId);
    if (!card)
        return;
    if (isCompact())
        editComment(*card);
    else
        revealCard(cardId);
}

std::optional<WorkspaceAnchor> ReaderComments::otherEnd(QUuid refId, qint64 anchorIndex) const {
    const auto ref = findIn(workspace().crossRefs(), refId);
    if (!ref || ref->anchors.size() < 2)
        return std::nullopt;
    const qint64 count = ref->anchors.size();
    return ref->anchors.at(((anchorIndex + 1) % count + count) % count);
}

void ReaderComments::goToLinkedPassage(QUuid refId, qint64 anchorIndex) {
    if (const auto target = otherEnd(refId, anchorIndex))
        navigateToAnchor(*target);
}

void ReaderComments::openLinkedSideBySide(QUuid refId, qint64 anchorIndex) {
    const auto target = otherEnd(refId, anchorIndex);
    if (target && m_context.requests.openBeside)
        m_context.requests.openBeside(target->documentId, *target);
}

void ReaderComments::nameLink(const CrossRefMarker& marker) {
    setLabelTarget(LinkLabelTarget{marker.refId, std::nullopt, marker.label});
}

void ReaderComments::deleteCrossRef(QUuid refId) {
    workspace().deleteCard(refId);
}
