#include "ReadingOrder.h"

#include <algorithm>

namespace ReadingOrder {

namespace {

struct Placed {
    WorkspaceObject object;
    qint64 pageIndex = 0;
    double top = 0;
};

QList<Placed> place(const QList<WorkspaceObject>& objects, std::optional<QUuid> documentId) {
    QList<Placed> placed;
    for (const WorkspaceObject& object : objects)
        if (const auto found = anchor(object, documentId))
            placed.append({object, found->pageIndex, top(*found)});
    return placed;
}

bool aboveOrBefore(const Placed& a, const Placed& b) {
    if (a.pageIndex != b.pageIndex)
        return a.pageIndex < b.pageIndex;
    return a.top > b.top;
}

bool samePlace(const Placed& a, const Placed& b) {
    return a.pageIndex == b.pageIndex && a.top == b.top;
}

} // namespace

std::optional<WorkspaceAnchor> anchor(const WorkspaceObject& object, std::optional<QUuid> documentId) {
    for (const WorkspaceAnchor& a : object.anchors)
        if (!documentId || a.documentId == *documentId)
            return a;
    return std::nullopt;
}

double top(const WorkspaceAnchor& anchor) {
    std::optional<double> highest;
    for (const auto& list : anchor.quads)
        for (qsizetype i = 1; i < list.size(); i += 2)
            highest = highest ? std::max(*highest, list[i]) : list[i];
    return highest.value_or(0);
}

QList<WorkspaceObject> orderedCards(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId) {
    QList<Placed> placed = place(cards, documentId);
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (!samePlace(a, b))
            return aboveOrBefore(a, b);
        return a.object.updatedAt < b.object.updatedAt;
    });
    QList<WorkspaceObject> result;
    result.reserve(placed.size());
    for (const Placed& p : placed)
        result.append(p.object);
    return result;
}

QHash<QUuid, int> commentNumbers(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId) {
    QHash<QUuid, int> numbers;
    int counter = 0;
    for (const WorkspaceObject& card : orderedCards(cards, documentId)) {
        if (card.kind != WorkspaceObjectKind::comment)
            continue;
        const bool hasRectangle = std::any_of(card.anchors.begin(), card.anchors.end(),
                                              [](const WorkspaceAnchor& a) { return !a.quads.isEmpty(); });
        if (hasRectangle)
            numbers.insert(card.id, ++counter);
    }
    return numbers;
}

QHash<QUuid, int> crossRefNumbers(const QList<WorkspaceObject>& crossRefs, std::optional<QUuid> documentId) {
    QList<Placed> placed = place(crossRefs, documentId);
    std::stable_sort(placed.begin(), placed.end(), aboveOrBefore);
    QHash<QUuid, int> numbers;
    for (qsizetype i = 0; i < placed.size(); ++i)
        numbers.insert(placed[i].object.id, int(i + 1));
    return numbers;
}

} // namespace ReadingOrder
