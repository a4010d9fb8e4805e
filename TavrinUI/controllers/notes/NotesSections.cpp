/*
 * Builds the notes panel's rows and the short texts its cards show. rows() lays out the project
 * notes under their header and then the open document's cards, using the two header builders
 * below. followPageTarget() picks the card to scroll to as the reader turns pages. sourceTitle()
 * and shownLabels() give a card's chip texts. The CardRows functions pick a row's form, its
 * sources caption and its delete prompt.
 */
#include "NotesSections.h"

#include "text/Graphemes.h"
#include "workspace/WorkspaceController.h"

namespace NotesSections {

QList<NotesSectionRow> rows(const QList<WorkspaceObject>& projectNotes,
                            const QList<WorkspaceObject>& documentCards) {
    QList<NotesSectionRow> result;
    // Room for every card plus at most two headers.
    result.reserve(projectNotes.size() + documentCards.size() + 2);
    // Without project notes, no header is added, so the document cards stand alone. For example, 0
    // notes and 3 cards give 3 rows, while 2 notes and 3 cards give header, 2 notes, document
    // header and 3 cards, which is 7 rows.
    if (!projectNotes.isEmpty()) {
        result.append(projectNotesHeader());
        for (const WorkspaceObject& note : projectNotes)
            result.append({.card = note});
        // The document header goes in only when cards follow it, so notes without cards end with
        // the last note.
        if (!documentCards.isEmpty())
            result.append(documentHeader());
    }
    for (const WorkspaceObject& card : documentCards)
        result.append({.card = card});
    return result;
}

NotesSectionRow projectNotesHeader() {
    return {.kind = NotesSectionRow::Kind::Header, .title = QStringLiteral("Project notes")};
}

NotesSectionRow documentHeader() {
    // Only this header gets extra space, because it always sits below the notes. The project
    // header is always first in the list.
    return {
        .kind = NotesSectionRow::Kind::Header, .title = QStringLiteral("In this document"), .spaceAbove = 6};
}

std::optional<QUuid> followPageTarget(const QList<WorkspaceObject>& orderedCards,
                                      std::optional<QUuid> documentId, qint64 page) {
    for (const WorkspaceObject& card : orderedCards) {
        // A card with no anchor in this document counts as page 0, so it matches only when `page`
        // is 0 or less. For cards on pages 1, 2 and 5, page 3 picks the third card and page 6
        // gives nothing.
        const auto anchor = WorkspaceController::anchor(card, documentId);
        if ((anchor ? anchor->pageIndex : 0) >= page)
            return card.id;
    }
    return std::nullopt;
}

QString sourceTitle(const WorkspaceAnchor& anchor, std::optional<QUuid> currentDocumentId,
                    const QList<LibraryDocument>& documents) {
    QString title;
    // The page label is 1-based, so pageIndex 4 gives "p.5". Without a current document, the title
    // branch is always taken.
    if (currentDocumentId && *currentDocumentId == anchor.documentId) {
        title = QStringLiteral("p.") + QString::number(anchor.pageIndex + 1);
    } else {
        title = QStringLiteral("Document");
        for (const LibraryDocument& document : documents) {
            if (document.id == anchor.documentId) {
                title = document.title;
                break;
            }
        }
    }
    // Both the page label and the title go through the same cut, so neither can overrun the chip.
    return Graphemes::cutWithEllipsis(title, 23);
}

QStringList shownLabels(const WorkspaceObject& card) {
    QStringList labels;
    // Absent and empty labels are skipped, so the list can be shorter than card.anchors.
    for (const WorkspaceAnchor& anchor : card.anchors)
        if (anchor.label && !anchor.label->isEmpty())
            labels.append(*anchor.label);
    return labels;
}

} // namespace NotesSections

namespace CardRows {

CardRowForm form(const WorkspaceObject& card) {
    // An excerpt keeps its form whatever its anchors. Any other card is a project note only when
    // it has no anchor at all.
    if (card.kind == WorkspaceObjectKind::excerpt)
        return CardRowForm::Excerpt;
    return card.anchors.isEmpty() ? CardRowForm::ProjectNote : CardRowForm::Comment;
}

QString sourcesCaption(qsizetype anchorCount) {
    // Negative counts are treated like zero and give an empty caption.
    if (anchorCount <= 0)
        return {};
    return anchorCount == 1 ? QStringLiteral("source") : QStringLiteral("sources");
}

QString deleteTitle(CardRowForm form) {
    return form == CardRowForm::Excerpt ? QStringLiteral("Delete this excerpt?")
                                        : QStringLiteral("Delete this comment?");
}

} // namespace CardRows
