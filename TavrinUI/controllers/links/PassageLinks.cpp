#include "links/PassageLinks.h"

#include "comments/CommentEditTarget.h"
#include "comments/ReaderComments.h"
#include "common/ReaderBindings.h"
#include "links/LinkRelation.h"
#include "markup/DocumentMarkup.h"
#include "workspace/WorkspaceController.h"

#include <QTimer>

const QString PassageLinks::highlightColor = QStringLiteral("#FFD60A");
const QStringList PassageLinks::labelPresets = {
    QStringLiteral("Follows"),    QStringLiteral("Distinguishes"), QStringLiteral("Contradicts"),
    QStringLiteral("Relied on"),  QStringLiteral("Overruled by"),  QStringLiteral("Explains"),
    QStringLiteral("Same point"), QStringLiteral("Compare")};

namespace {

const QString kCrossRefColor = QString::fromLatin1(LinkRelations::crossRefColorHex);

const WorkspaceObject* findCard(const WorkspaceController& workspace, const QUuid& id) {
    for (const WorkspaceObject& card : workspace.cards())
        if (card.id == id)
            return &card;
    return nullptr;
}

// The label sheet for the card's newest source.
LinkLabelTarget newestSource(const WorkspaceObject& card) {
    return LinkLabelTarget{
        .id = card.id, .anchorIndex = std::max<qint64>(0, card.anchors.size() - 1), .existing = {}};
}

} // namespace

PassageLinks::PassageLinks(Context context, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_bindings(m_context.bindings),
      m_comments(m_context.comments) {
    if (!m_context.clock)
        m_context.clock = Clock::system();
}

template <typename T> void PassageLinks::set(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

WorkspaceController& PassageLinks::workspace() const {
    return *m_context.markup->workspace();
}
QUuid PassageLinks::documentId() const {
    return m_context.markup->document().id;
}
bool PassageLinks::compact() const {
    return m_context.isCompact && m_context.isCompact();
}

WorkspaceAnchor PassageLinks::wholeDocumentAnchor(QUuid documentId) {
    return WorkspaceAnchor{.documentId = documentId};
}

QList<Quad> PassageLinks::quadsOf(const WorkspaceAnchor& anchor) {
    QList<Quad> quads;
    for (const QRectF& rect : anchor.rects())
        quads.append(Quad::fromRect(rect));
    return quads;
}

CanvasRect PassageLinks::cardRect(qsizetype cardCount, double height) {
    return CanvasRect{.x = 28, .y = 96 + 132 * double(cardCount % 5), .width = 240, .height = height};
}

// --- passage actions ---

std::optional<WorkspaceAnchor> PassageLinks::highlightSelection(const SelectionInfo& selection,
                                                                const QString& colorHex) {
    const auto anchor = m_context.markup->anchorFromSelection(selection);
    if (!anchor)
        return std::nullopt;
    const auto first = selection.quadsByPage.constBegin(); // the lowest page
    const ReaderAnnotation annotation{.id = QUuid::createUuid(),
                                      .kind = ReaderAnnotation::Kind::Highlight,
                                      .pageIndex = first.key(),
                                      .quads = first.value(),
                                      .colorHex = colorHex,
                                      .quote = selection.quote};
    workspace().addDocumentHighlight(annotation, documentId());
    return anchor;
}

void PassageLinks::highlightAnchor(const WorkspaceAnchor& anchor) {
    const QList<Quad> quads = quadsOf(anchor);
    if (quads.isEmpty())
        return; // a whole document is not marked
    const ReaderAnnotation annotation{.id = QUuid::createUuid(),
                                      .kind = ReaderAnnotation::Kind::Highlight,
                                      .pageIndex = anchor.pageIndex,
                                      .quads = quads,
                                      .colorHex = kCrossRefColor,
                                      .quote = anchor.quoteExact.value_or(QString())};
    // An end in another document is stored for it and shows when that document opens.
    workspace().addDocumentHighlight(annotation, anchor.documentId);
}

void PassageLinks::addComment(const SelectionInfo& selection) {
    const auto anchor = highlightSelection(selection, highlightColor);
    if (!anchor)
        return;
    createComment(*anchor, cardRect(workspace().cards().size(), 130), selection.quote);
}

QCoro::Task<> PassageLinks::createComment(WorkspaceAnchor anchor, CanvasRect at, QString quote) {
    QPointer self(this);
    auto controller = m_context.markup->workspace();
    const QList<WorkspaceAnchor> anchors{anchor};
    const WorkspaceObject comment = co_await controller->addComment(QString(), anchors, at);
    if (!self)
        co_return;
    if (!m_comments)
        co_return;
    if (compact())
        m_comments->setEditingComment(
            CommentEditTarget{.id = comment.id, .quote = quote, .initialText = {}, .initialInk = {}});
    else
        m_comments->revealCard(comment.id);
}

void PassageLinks::addExcerpt(const SelectionInfo& selection) {
    const auto anchor = highlightSelection(selection, highlightColor);
    if (!anchor)
        return;
    workspace().addExcerpt(selection.quote, *anchor, cardRect(workspace().cards().size(), 124));
    if (m_bindings)
        m_bindings->setShowNotes(true);
}

// --- the link target sheet ---

void PassageLinks::startLink(const SelectionInfo& selection) {
    const auto anchor = m_context.markup->anchorFromSelection(selection);
    if (!anchor)
        return;
    set(m_linkSource, anchor);
    set(m_showLinkTarget, true);
}

void PassageLinks::pickThisDocument() {
    if (m_bindings && m_linkSource)
        m_bindings->setPendingLinkAnchor(m_linkSource);
    set(m_linkSource, std::optional<WorkspaceAnchor>());
}

void PassageLinks::pickWholeDocument(const LibraryDocument& document) {
    if (!m_linkSource)
        return;
    const WorkspaceAnchor source = *m_linkSource;
    highlightAnchor(source);
    createCrossRef(source, wholeDocumentAnchor(document.id));
    set(m_linkSource, std::optional<WorkspaceAnchor>());
}

void PassageLinks::pickTextInDocument(const LibraryDocument& document) {
    pickThisDocument();
    if (document.id == documentId())
        return;
    // After the sheet's callback has returned and the sheet has begun to close: the switch
    // replaces this pane.
    QTimer::singleShot(0, this, [this, id = document.id] { Q_EMIT switchDocumentRequested(id); });
}

void PassageLinks::linkTargetSheetDismissed() {
    // The sheet's flag first: a view that follows the change of the source must not see a sheet
    // still asked for and open another one.
    set(m_showLinkTarget, false);
    set(m_linkSource, std::optional<WorkspaceAnchor>());
}

// --- "Link here" ---

void PassageLinks::linkHere(const std::optional<SelectionInfo>& selection) {
    if (!selection) {
        setLinkNeedsSelection(true);
        return;
    }
    if (m_bindings && m_bindings->pendingLinkAnchor())
        completeCrossReference(*selection);
    else
        attachSelectionToComment(*selection);
}

void PassageLinks::completeCrossReference(const SelectionInfo& selection) {
    if (!m_bindings || !m_bindings->pendingLinkAnchor())
        return;
    const WorkspaceAnchor source = *m_bindings->pendingLinkAnchor();
    const auto target = m_context.markup->anchorFromSelection(selection);
    if (!target)
        return;
    m_bindings->setPendingLinkAnchor(std::nullopt);
    highlightAnchor(source);
    highlightAnchor(*target);
    createCrossRef(source, *target);
}

QCoro::Task<> PassageLinks::createCrossRef(WorkspaceAnchor source, WorkspaceAnchor target) {
    QPointer self(this);
    auto controller = m_context.markup->workspace();
    const WorkspaceObject crossRef = co_await controller->addCrossRef(source, target);
    if (!self)
        co_return;
    if (m_comments)
        m_comments->setLabelTarget(
            LinkLabelTarget{.id = crossRef.id, .anchorIndex = std::nullopt, .existing = {}});
}

void PassageLinks::attachSelectionToComment(const SelectionInfo& selection) {
    if (!m_bindings || !m_bindings->linkingCommentId())
        return;
    const QUuid commentId = *m_bindings->linkingCommentId();
    const auto anchor = highlightSelection(selection, highlightColor);
    if (!anchor)
        return;
    m_bindings->setLinkingCommentId(std::nullopt);
    addPassageToComment(commentId, *anchor);
}

QCoro::Task<> PassageLinks::addPassageToComment(QUuid commentId, WorkspaceAnchor anchor) {
    QPointer self(this);
    auto controller = m_context.markup->workspace();
    co_await controller->addSource(commentId, anchor);
    if (!self || !m_comments)
        co_return;
    const WorkspaceObject* card = findCard(*controller, commentId);
    if (compact()) {
        if (card)
            m_comments->setEditingComment(CommentEditTarget::forCard(*card));
        co_return;
    }
    m_comments->revealCard(commentId);
    if (card)
        m_comments->setLabelTarget(newestSource(*card));
}

void PassageLinks::cancelCrossRefLinking() {
    if (m_bindings)
        m_bindings->setPendingLinkAnchor(std::nullopt);
}

void PassageLinks::cancelCommentLinking() {
    if (m_bindings)
        m_bindings->setLinkingCommentId(std::nullopt);
}

void PassageLinks::setLinkNeedsSelection(bool shown) {
    set(m_linkNeedsSelection, shown);
}

// --- labels ---

void PassageLinks::saveLinkLabel(const QString& label, const LinkLabelTarget& target) {
    const QString trimmed = label.trimmed();
    if (!target.anchorIndex) {
        // A cross-reference's label is its text. The sheet never hands over an empty label; one
        // from elsewhere leaves the stored label alone rather than storing an empty text.
        if (!trimmed.isEmpty())
            workspace().updateNoteText(target.id, trimmed);
        return;
    }
    workspace().setSourceLabel(target.id, *target.anchorIndex, trimmed);
}
