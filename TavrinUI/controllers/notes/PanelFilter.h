#pragma once

#include "sync/workspace/CanvasRect.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The filter of the notes panel beside the page and the card classes it sorts by.
enum class PanelFilter { All, Comments, Notes };

namespace NotesPanelRules {

// A note is a comment card none of whose anchors marks a passage (project notes, page notes,
// comments linked only to whole documents).
bool isNote(const WorkspaceObject& card);
bool keeps(PanelFilter filter, const WorkspaceObject& card);
// The cards the filter keeps, in their order.
QList<WorkspaceObject> filtered(const QList<WorkspaceObject>& cards, PanelFilter filter);

QString filterLabel(PanelFilter filter);

struct EmptyState {
    QString title;
    QString systemImage;
    QString description;
    bool operator==(const EmptyState&) const = default;
};
// What the panel shows when the filter leaves nothing.
EmptyState emptyState(PanelFilter filter);
// What the compact list shows without any card.
EmptyState listEmptyState();

// The filter once the pane reveals a card: never one that hides it.
PanelFilter afterReveal(PanelFilter filter, const std::optional<QUuid>& cardId,
                        const QList<WorkspaceObject>& cards);
// Adding a page note leaves "comments", which would hide it.
PanelFilter beforeAddingNote(PanelFilter filter);
// Where a new note is stored on the canvas, given the number of cards.
CanvasRect newNoteRect(qsizetype cardCount);

} // namespace NotesPanelRules
