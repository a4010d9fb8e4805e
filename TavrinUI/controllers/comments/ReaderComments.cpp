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

void ReaderComments::navigateToAnchor(const WorkspaceAnchor& anchor) {
    Q_EMIT navigateRequested(anchor);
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

void ReaderComments::connectEditor(CommentEditorModel& editor) {
    const QUuid id = editor.target().id;
    auto workspace = m_context.workspace;
    connect(&editor, &CommentEditorModel::saveTextRequested, &editor,
            [workspace, id](const QString& text) { workspace->updateNoteText(id, text); });
    connect(&editor, &CommentEditorModel::saveInkRequested, &editor,
            [workspace, id](const QByteArray& ink) { workspace->setCommentInk(id, ink); });
    connect(&editor, &CommentEditorModel::linkDocumentRequested, &editor,
            [workspace, id](QUuid documentId) { workspace->addSource(id, wholeDocument(documentId)); });
    connect(&editor, &CommentEditorModel::removeLinkRequested, &editor,
            [workspace, id](qint64 index) { workspace->removeSource(id, index); });
    connect(&editor, &CommentEditorModel::deleteRequested, &editor,
            [workspace, id] { workspace->deleteCard(id); });
    connect(&editor, &CommentEditorModel::chooseTextRequested, this, [this, id](QUuid documentId) {
        if (m_context.bindings)
            m_context.bindings->setLinkingCommentId(id);
        setEditingComment(std::nullopt);
        if (documentId != m_context.documentId)
            later([this, documentId] { Q_EMIT switchDocumentRequested(documentId); });
    });
    connect(&editor, &CommentEditorModel::openLinkRequested, this, [this](const WorkspaceAnchor& anchor) {
        setEditingComment(std::nullopt);
        later([this, anchor] { navigateToAnchor(anchor); });
    });
}

// --- the notes panel's card actions ---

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
    if (documentId != m_context.documentId)
        later([this, documentId] { Q_EMIT switchDocumentRequested(documentId); });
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
    if (const auto target = otherEnd(refId, anchorIndex))
        Q_EMIT openBesideRequested(target->documentId, *target);
}

void ReaderComments::nameLink(const CrossRefMarker& marker) {
    setLabelTarget(LinkLabelTarget{marker.refId, std::nullopt, marker.label});
}

void ReaderComments::deleteCrossRef(QUuid refId) {
    workspace().deleteCard(refId);
}
