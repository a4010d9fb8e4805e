#pragma once

#include "sync/workspace/WorkspaceObject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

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

// Brings `ordered`, what orderedCards() gave, to the cards as they are now when only those in `ids`
// changed: each leaves its place and, when `cardNow` still gives it (as a card), enters at its new
// one. Equals orderedCards() of the cards now. `numberAt`, when given, is what numbersByPlace() gave
// for `ordered` and is brought along. Whether every card kept its place and its having a number or
// not (the numbers worked out before then still hold).
bool reorder(QList<WorkspaceObject>& ordered, std::vector<int>* numberAt, const QSet<QUuid>& ids,
             const std::function<const WorkspaceObject*(const QUuid&)>& cardNow,
             std::optional<QUuid> documentId);

// Where the card stands in `ordered` (what orderedCards() gave, the card as it is listed there),
// found by a binary search; -1 when it is not there.
qsizetype placeOf(const QList<WorkspaceObject>& ordered, const WorkspaceObject& card,
                  std::optional<QUuid> documentId);

// 1, 2, 3 ... over the comments of orderedCards() that have a rectangle in any anchor; other cards
// get no number and use up none.
QHash<QUuid, int> commentNumbers(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId);
// The same from what orderedCards() gave.
QHash<QUuid, int> commentNumbersInOrder(const QList<WorkspaceObject>& orderedCards);
// The same by place in what orderedCards() gave: 0 for a card without a number.
std::vector<int> numbersByPlace(const QList<WorkspaceObject>& orderedCards);

// 1, 2, 3 ... over the cross-references with an anchor in the document, by page then top; equal
// places keep the order of `crossRefs` (oldest first).
QHash<QUuid, int> crossRefNumbers(const QList<WorkspaceObject>& crossRefs, std::optional<QUuid> documentId);

} // namespace ReadingOrder
