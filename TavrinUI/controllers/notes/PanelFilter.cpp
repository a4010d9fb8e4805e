/*
 * Sorts cards into notes and comments and derives the notes panel's filter behaviour from that. It
 * covers which cards a filter keeps, the filter's label and empty texts, how the filter must
 * change so a revealed or newly added card stays visible, and where a new note is placed. keeps()
 * is the one rule that filtered() and afterReveal() share.
 */
#include "PanelFilter.h"

namespace NotesPanelRules {

bool isNote(const WorkspaceObject& card) {
    // Every kind other than comment, such as an excerpt, is never a note, so the Comments filter
    // keeps it.
    if (card.kind != WorkspaceObjectKind::comment)
        return false;
    // A card with no anchors passes the loop and is a note. A single anchor with quads makes the
    // card a comment.
    for (const WorkspaceAnchor& anchor : card.anchors)
        if (!anchor.quads.isEmpty())
            return false;
    return true;
}

bool keeps(PanelFilter filter, const WorkspaceObject& card) {
    switch (filter) {
    case PanelFilter::All:
        return true;
    case PanelFilter::Comments:
        return !isNote(card);
    case PanelFilter::Notes:
        return isNote(card);
    }
    // Reached only for a value outside the enum, and such a card is kept.
    return true;
}

QList<WorkspaceObject> filtered(const QList<WorkspaceObject>& cards, PanelFilter filter) {
    // All keeps every card, so the list is returned unchanged.
    if (filter == PanelFilter::All)
        return cards; // shared, not copied
    QList<WorkspaceObject> kept;
    kept.reserve(cards.size());
    for (const WorkspaceObject& card : cards)
        if (keeps(filter, card))
            kept.append(card);
    return kept;
}

QString filterLabel(PanelFilter filter) {
    switch (filter) {
    case PanelFilter::All:
        return QStringLiteral("All");
    case PanelFilter::Comments:
        return QStringLiteral("Comments");
    case PanelFilter::Notes:
        return QStringLiteral("Notes");
    }
    return {};
}

EmptyState emptyState(PanelFilter filter) {
    switch (filter) {
    case PanelFilter::All:
        return {QStringLiteral("Nothing here yet"), QStringLiteral("bubble.left"),
                QStringLiteral("Select text to comment, or click the note button to jot something down.")};
    case PanelFilter::Comments:
        return {QStringLiteral("No comments yet"), QStringLiteral("bubble.left"),
                QStringLiteral("Select text in the document to comment or pull an excerpt.")};
    case PanelFilter::Notes:
        return {QStringLiteral("No notes yet"), QStringLiteral("note.text"),
                QStringLiteral("Click the note button above to jot something down beside this page.")};
    }
    return {};
}

EmptyState listEmptyState() {
    return {QStringLiteral("No notes yet"), QStringLiteral("note.text"),
            QStringLiteral("Select text in the document to highlight or pull an excerpt, or add a note.")};
}

PanelFilter afterReveal(PanelFilter filter, const std::optional<QUuid>& cardId,
                        const QList<WorkspaceObject>& cards) {
    // With no card to reveal, the filter stays as it is.
    if (!cardId)
        return filter;
    for (const WorkspaceObject& card : cards) {
        if (card.id != *cardId)
            continue;
        // Only the first card with this id counts. If the filter would hide it, the panel widens
        // to All. An id not in `cards` leaves the filter unchanged.
        return keeps(filter, card) ? filter : PanelFilter::All;
    }
    return filter;
}

PanelFilter beforeAddingNote(PanelFilter filter) {
    // All and Notes already show a new note; only Comments would hide it.
    return filter == PanelFilter::Comments ? PanelFilter::All : filter;
}

CanvasRect newNoteRect(qsizetype cardCount) {
    const double n = double(cardCount);
    // New notes cascade. x cycles through 28, 52 and 76 every three cards, and y moves down 36 per
    // card. With 4 cards, x = 28 + 1·24 = 52 and y = 96 + 4·36 = 240, and the size is always 210
    // by 96.
    return {28 + double(cardCount % 3) * 24, 96 + 36 * n, 210, 96};
}

} // namespace NotesPanelRules
