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

// Numbers by place follow a card that leaves its place or enters one: those after it shift by one,
// and when it has a number, so do the numbers after it. Whole numbers only: no card is read.
void leavePlace(std::vector<int>& numberAt, qsizetype at) {
    const bool hadNumber = numberAt[size_t(at)] > 0;
    numberAt.erase(numberAt.begin() + at);
    if (hadNumber)
        for (size_t i = size_t(at); i < numberAt.size(); ++i)
            if (numberAt[i] > 0)
                --numberAt[i];
}

void enterPlace(std::vector<int>& numberAt, qsizetype at, bool hasNumber) {
    numberAt.insert(numberAt.begin() + at, 0);
    if (!hasNumber)
        return;
    int before = 0;
    for (size_t i = size_t(at); i-- > 0;)
        if (numberAt[i] > 0) {
            before = numberAt[i];
            break;
        }
    numberAt[size_t(at)] = before + 1;
    for (size_t i = size_t(at) + 1; i < numberAt.size(); ++i)
        if (numberAt[i] > 0)
            ++numberAt[i];
}

// Where `card`, whose anchor in the document is `at`, enters among the cards first to last (in
// reading order).
template <typename Iterator>
Iterator placeAmong(Iterator first, Iterator last, const WorkspaceObject& card, const WorkspaceAnchor& at,
                    std::optional<QUuid> documentId) {
    return std::partition_point(first, last, [&](const WorkspaceObject& other) {
        return precedes(other, *anchor(other, documentId), card, at);
    });
}

// Puts a card that is not in the order at its place, with its number when numbers are kept.
void enterOrder(QList<WorkspaceObject>& ordered, std::vector<int>* numberAt, const WorkspaceObject& card,
                const WorkspaceAnchor& at, std::optional<QUuid> documentId) {
    const qsizetype to =
        placeAmong(ordered.cbegin(), ordered.cend(), card, at, documentId) - ordered.cbegin();
    if (numberAt)
        enterPlace(*numberAt, to, numbered(card));
    ordered.insert(to, card);
}

// reorder() of one card, `card` as it is now (null when it is gone or no longer a card). Mostly an
// edit that leaves it where it stood or moves it among a few cards of the same place: only the cards
// between its old and new place move.
bool reorderOne(QList<WorkspaceObject>& ordered, std::vector<int>* numberAt, const QUuid& id,
                const WorkspaceObject* card, std::optional<QUuid> documentId) {
    const std::optional<WorkspaceAnchor> at = card ? anchor(*card, documentId) : std::nullopt;
    const auto found = std::find_if(ordered.cbegin(), ordered.cend(),
                                    [&id](const WorkspaceObject& other) { return other.id == id; });
    const qsizetype from = found - ordered.cbegin();
    if (found == ordered.cend()) {
        if (!at)
            return true; // not in this document's order, before or now
        enterOrder(ordered, numberAt, *card, *at, documentId);
        return false;
    }
    if (!at) {
        ordered.removeAt(from);
        if (numberAt)
            leavePlace(*numberAt, from);
        return false;
    }
    const auto begin = ordered.begin();
    qsizetype to = from;
    if (from > 0 && !precedes(ordered.at(from - 1), *anchor(ordered.at(from - 1), documentId), *card, *at)) {
        to = placeAmong(begin, begin + from, *card, *at, documentId) - begin;
        std::rotate(begin + to, begin + from, begin + from + 1);
    } else if (from + 1 < ordered.size() &&
               !precedes(*card, *at, ordered.at(from + 1), *anchor(ordered.at(from + 1), documentId))) {
        to = placeAmong(begin + from + 1, ordered.end(), *card, *at, documentId) - begin - 1;
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    }
    const bool kept = to == from && numbered(ordered.at(to)) == numbered(*card);
    ordered[to] = *card;
    if (!kept && numberAt) {
        leavePlace(*numberAt, from);
        enterPlace(*numberAt, to, numbered(*card));
    }
    return kept;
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

bool reorder(QList<WorkspaceObject>& ordered, std::vector<int>* numberAt, const QSet<QUuid>& ids,
             const std::function<const WorkspaceObject*(const QUuid&)>& cardNow,
             std::optional<QUuid> documentId) {
    if (ids.size() == 1)
        return reorderOne(ordered, numberAt, *ids.cbegin(), cardNow(*ids.cbegin()), documentId);
    // Each changed card leaves its place, from the last so that the places found still hold.
    QList<qsizetype> left;
    for (qsizetype i = 0; i < ordered.size(); ++i)
        if (ids.contains(ordered.at(i).id))
            left.append(i);
    for (auto at = left.crbegin(); at != left.crend(); ++at) {
        ordered.removeAt(*at);
        if (numberAt)
            leavePlace(*numberAt, *at);
    }
    for (const QUuid& id : ids) {
        const WorkspaceObject* card = cardNow(id);
        const std::optional<WorkspaceAnchor> at = card ? anchor(*card, documentId) : std::nullopt;
        if (!at)
            continue;
        enterOrder(ordered, numberAt, *card, *at, documentId);
    }
    return false;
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
