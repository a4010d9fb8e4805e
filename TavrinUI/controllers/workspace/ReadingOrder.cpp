#include "ReadingOrder.h"

#include <algorithm>

namespace ReadingOrder {

namespace {

// Where an object stands: its index in the list given, and its anchor's page and top. Sorting these
// instead of the objects themselves keeps a sort of thousands of cards from copying any of them.
struct Placed {
    qsizetype index = 0;
    qint64 pageIndex = 0;
    double top = 0;
};

QList<Placed> place(const QList<WorkspaceObject>& objects, std::optional<QUuid> documentId) {
    QList<Placed> placed;
    placed.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        for (const WorkspaceAnchor& a : objects[i].anchors)
            if (!documentId || a.documentId == *documentId) {
                placed.append({i, a.pageIndex, top(a)});
                break;
            }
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

// The order orderedCards() gives: by place, then age, then (as the cards list has them) id.
bool precedes(const WorkspaceObject& a, const WorkspaceAnchor& aAnchor, const WorkspaceObject& b,
              const WorkspaceAnchor& bAnchor) {
    const Placed pa{0, aAnchor.pageIndex, top(aAnchor)}, pb{0, bAnchor.pageIndex, top(bAnchor)};
    if (!samePlace(pa, pb))
        return aboveOrBefore(pa, pb);
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt < b.updatedAt;
    return a.id < b.id;
}

bool numbered(const WorkspaceObject& card) {
    return card.kind == WorkspaceObjectKind::comment &&
           std::any_of(card.anchors.begin(), card.anchors.end(),
                       [](const WorkspaceAnchor& a) { return !a.quads.isEmpty(); });
}

// The cards placed in reading order: by place, then age (older first); stable.
QList<Placed> ordered(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId) {
    QList<Placed> placed = place(cards, documentId);
    std::stable_sort(placed.begin(), placed.end(), [&cards](const Placed& a, const Placed& b) {
        if (!samePlace(a, b))
            return aboveOrBefore(a, b);
        return cards[a.index].updatedAt < cards[b.index].updatedAt;
    });
    return placed;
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
    const QList<Placed> placed = ordered(cards, documentId);
    QList<WorkspaceObject> result;
    result.reserve(placed.size());
    for (const Placed& p : placed)
        result.append(cards[p.index]);
    return result;
}

void reorder(QList<WorkspaceObject>& ordered, const QSet<QUuid>& ids,
             const std::function<const WorkspaceObject*(const QUuid&)>& cardNow,
             std::optional<QUuid> documentId) {
    ordered.removeIf([&ids](const WorkspaceObject& card) { return ids.contains(card.id); });
    for (const QUuid& id : ids) {
        const WorkspaceObject* card = cardNow(id);
        if (!card)
            continue;
        const std::optional<WorkspaceAnchor> at = anchor(*card, documentId);
        if (!at)
            continue;
        const auto place =
            std::partition_point(ordered.begin(), ordered.end(), [&](const WorkspaceObject& other) {
                return precedes(other, *anchor(other, documentId), *card, *at);
            });
        ordered.insert(place, *card);
    }
}

qsizetype placeOf(const QList<WorkspaceObject>& ordered, const WorkspaceObject& card,
                  std::optional<QUuid> documentId) {
    const std::optional<WorkspaceAnchor> at = anchor(card, documentId);
    if (!at)
        return -1;
    const auto place =
        std::partition_point(ordered.begin(), ordered.end(), [&](const WorkspaceObject& other) {
            return precedes(other, *anchor(other, documentId), card, *at);
        });
    return place != ordered.end() && place->id == card.id ? place - ordered.begin() : -1;
}

std::vector<int> numbersByPlace(const QList<WorkspaceObject>& orderedCards) {
    std::vector<int> numbers(size_t(orderedCards.size()), 0);
    int counter = 0;
    for (qsizetype i = 0; i < orderedCards.size(); ++i)
        if (numbered(orderedCards[i]))
            numbers[size_t(i)] = ++counter;
    return numbers;
}

QHash<QUuid, int> commentNumbers(const QList<WorkspaceObject>& cards, std::optional<QUuid> documentId) {
    return commentNumbersInOrder(orderedCards(cards, documentId));
}

QHash<QUuid, int> commentNumbersInOrder(const QList<WorkspaceObject>& orderedCards) {
    QHash<QUuid, int> numbers;
    int counter = 0;
    for (const WorkspaceObject& card : orderedCards)
        if (numbered(card))
            numbers.insert(card.id, ++counter);
    return numbers;
}

QHash<QUuid, int> crossRefNumbers(const QList<WorkspaceObject>& crossRefs, std::optional<QUuid> documentId) {
    QList<Placed> placed = place(crossRefs, documentId);
    std::stable_sort(placed.begin(), placed.end(), aboveOrBefore);
    QHash<QUuid, int> numbers;
    numbers.reserve(placed.size());
    for (qsizetype i = 0; i < placed.size(); ++i)
        numbers.insert(crossRefs[placed[i].index].id, int(i + 1));
    return numbers;
}

} // namespace ReadingOrder
