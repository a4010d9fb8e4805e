#pragma once

#include "WorkspaceObject.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <optional>

// Reading order and numbering of a document's cards and cross-references. The notes panel and the
// page take their numbers from here, so both always agree. Pure functions over the lists given.
namespace ReadingOrder {

// The object's first anchor in `documentId`, or, without a document, its first anchor at all.
std::optional<WorkspaceAnchor> anchor(const WorkspaceObject& object, std::optional<QUuid> documentId);

// The largest number at an odd position of any of the anchor's quad lists (the upper edge of its
// highest rectangle); 0 when there is none.
double top(const WorkspaceAnchor& anchor);

// The cards that have an anchor in the document, by that anchor's page, then top (higher first),
// then age (older first); stable.
QList<WorkspaceObject> orderedCards(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId);

// 1, 2, 3 ... over the comments of orderedCards() that have a rectangle in any anchor; other cards
// get no number and use up none.
QHash<QUuid, int> commentNumbers(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId);

// 1, 2, 3 ... over the cross-references with an anchor in the document, by page then top; equal
// places keep the order of `crossRefs` (oldest first).
QHash<QUuid, int> crossRefNumbers(const QList<WorkspaceObject>& crossRefs, std::optional<QUuid> documentId);

} // namespace ReadingOrder
