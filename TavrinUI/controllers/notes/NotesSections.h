#pragma once

#include "library/LibraryDocument.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// What the stack of the notes panel beside the page holds: the project's notes under their header,
// then the open document's cards (under "In this document" only when notes stand above them).
struct NotesSectionRow {
    enum class Kind { Header, Card };
    Kind kind = Kind::Card;
    QString title;         // a header's text
    double spaceAbove = 0; // extra space above a header
    WorkspaceObject card;  // a card row's object

    bool operator==(const NotesSectionRow&) const = default;
};

namespace NotesSections {

QList<NotesSectionRow> rows(const QList<WorkspaceObject>& projectNotes,
                            const QList<WorkspaceObject>& documentCards);
// The header over the project's notes, and the one over the document's cards below them.
NotesSectionRow projectNotesHeader();
NotesSectionRow documentHeader();

// The card the panel scrolls to when the reader turns to `page`: the first of the open document's
// cards (in panel order) whose anchor there lies on that page or later; a card without one counts
// as page 0.
std::optional<QUuid> followPageTarget(const QList<WorkspaceObject>& orderedCards,
                                      std::optional<QUuid> documentId, qint64 page);

// The text of a source chip: "p." and the page in the open document, else the document's title
// ("Document" when unknown), cut to 22 characters and "…" from 23 on.
QString sourceTitle(const WorkspaceAnchor& anchor, std::optional<QUuid> currentDocumentId,
                    const QList<LibraryDocument>& documents);

// The anchors' labels that are shown, in anchor order.
QStringList shownLabels(const WorkspaceObject& card);

} // namespace NotesSections

// The three forms of a row of the compact list.
enum class CardRowForm { Excerpt, Comment, ProjectNote };

namespace CardRows {

CardRowForm form(const WorkspaceObject& card);
// "source" for one anchor, "sources" for more, nothing without.
QString sourcesCaption(qsizetype anchorCount);
QString deleteTitle(CardRowForm form);

} // namespace CardRows
