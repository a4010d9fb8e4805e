/*
 * Keeps the controller's sorted lists in step with a store's state. update looks each touched id
 * up in the state. touchObject compares that object's remembered Slot (shelf, key, markup document
 * and digest) with its new value and collects moves for each shelf, while links are compared
 * directly with m_links. The moves are then applied one list at a time, either by a search and an
 * insert or replace for each move, or by one removal pass and a merge when there are many. The
 * preferred brief is chosen again whenever any brief changed. m_slots lets an object's old entry
 * be found by binary search on its old key. rebuild is update over every id the state or the lists
 * know.
 */
#include "WorkspaceLists.h"

#include "PreferredObject.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

using Shelf = WorkspaceLists::Shelf;
using Key = WorkspaceLists::Key;

// Beyond this many changes to one list, one pass over it costs less than a shift per change.
constexpr qsizetype kManyMoves = 16;

// Comments and excerpts are listed only on the canvas, and callouts only in document space. Ink
// and bookmarks are always listed. Every other kind is not listed at all.
Shelf shelfOf(const WorkspaceObject& o) {
    switch (o.kind) {
    case WorkspaceObjectKind::comment:
    case WorkspaceObjectKind::excerpt:
        return o.coordSpace == CoordSpace::canvas ? Shelf::cards : Shelf::none;
    case WorkspaceObjectKind::ink:
        return Shelf::inkObjects;
    case WorkspaceObjectKind::callout:
        return o.coordSpace == CoordSpace::document ? Shelf::crossRefs : Shelf::none;
    case WorkspaceObjectKind::bookmark:
        return Shelf::bookmarks;
    default:
        return Shelf::none;
    }
}

// Markup needs document space and at least one anchor, since touchObject reads the first anchor's
// document.
bool isPageMarkup(const WorkspaceObject& object) {
    switch (object.kind) {
    case WorkspaceObjectKind::highlight:
    case WorkspaceObjectKind::underline:
    case WorkspaceObjectKind::strikeout:
    case WorkspaceObjectKind::ink:
        return object.coordSpace == CoordSpace::document && !object.anchors.isEmpty();
    default:
        return false;
    }
}

// An invalid updatedAt becomes the smallest qint64, so it sorts before any real time. An object
// with no anchor counts as page 0.
Key keyOf(const WorkspaceObject& o) {
    return Key{.time = o.updatedAt.isValid() ? o.updatedAt.toMSecsSinceEpoch()
                                             : std::numeric_limits<qint64>::min(),
               .page = o.anchors.isEmpty() ? 0 : o.anchors.first().pageIndex,
               .id = o.id};
}

// Links carry only their id, which is what Shelf::links compares.
Key keyOf(const WorkspaceLink& l) {
    return Key{.id = l.id};
}

// For distinct ids this is a strict total order. Two cards with the same time fall through to the
// id comparison, and ink and links compare only by id.
bool precedes(Shelf shelf, const Key& a, const Key& b) {
    switch (shelf) {
    case Shelf::cards:
    case Shelf::crossRefs:
        if (a.time != b.time)
            return a.time < b.time;
        break;
    case Shelf::bookmarks:
        if (a.page != b.page)
            return a.page < b.page;
        break;
    default:
        break;
    }
    return a.id < b.id;
}

// This needs the list sorted by precedes for that shelf, which applyOne and applyMany keep.
template <typename T> qsizetype lowerBound(const QList<T>& list, Shelf shelf, const Key& key) {
    const auto at = std::lower_bound(list.cbegin(), list.cend(), key, [shelf](const T& e, const Key& k) {
        return precedes(shelf, keyOf(e), k);
    });
    return at - list.cbegin();
}

// Where the entity with `key` is listed; -1 when it is not.
template <typename T> qsizetype indexOf(const QList<T>& list, Shelf shelf, const Key& key) {
    const qsizetype at = lowerBound(list, shelf, key);
    // The lower bound is the first entry not before the key, which may be a different entity, so
    // the id is checked.
    return at < list.size() && list.at(at).id == key.id ? at : -1;
}

// Whether an entity with `key` may take the place of the one at `at` without reordering.
template <typename T> bool fitsAt(const QList<T>& list, Shelf shelf, qsizetype at, const Key& key) {
    // The new key must fall strictly between both neighbours. A card moving from time 10 to 15
    // between neighbours at 5 and 20 is replaced where it stands.
    return (at == 0 || precedes(shelf, keyOf(list.at(at - 1)), key)) &&
           (at + 1 == list.size() || precedes(shelf, key, keyOf(list.at(at + 1))));
}

// One entity leaving its place (from), taking a place (to), or both.
template <typename T> struct Move {
    std::optional<Key> from{};
    const T* to = nullptr;
};

// from is empty when the entity was not listed. If its old key is not found, only the insert is
// done.
template <typename T> void applyOne(QList<T>& list, Shelf shelf, const Move<T>& move) {
    if (move.from) {
        const qsizetype at = indexOf(list, shelf, *move.from);
        Q_ASSERT(at >= 0);
        if (at >= 0) {
            // Replacing in place avoids a removal and an insert, each of which shifts the tail of
            // the list.
            if (move.to && fitsAt(list, shelf, at, keyOf(*move.to))) {
                list[at] = *move.to;
                return;
            }
            list.removeAt(at);
        }
    }
    if (move.to)
        list.insert(lowerBound(list, shelf, keyOf(*move.to)), *move.to);
}

// Removal is one pass by id and the entering entities are sorted and merged in. This costs about n
// + m log m for n entries and m moves, instead of up to n shifts for every move.
template <typename T> void applyMany(QList<T>& list, Shelf shelf, const QList<Move<T>>& moves) {
    QSet<QUuid> leaving;
    QList<T> entering;
    for (const Move<T>& move : moves) {
        if (move.from)
            leaving.insert(move.from->id);
        if (move.to)
            entering.append(*move.to);
    }
    if (!leaving.isEmpty())
        list.removeIf([&](const T& e) { return leaving.contains(e.id); });
    const auto less = [shelf](const T& a, const T& b) {
        return precedes(shelf, keyOf(a), keyOf(b));
    };
    std::sort(entering.begin(), entering.end(), less);
    const qsizetype kept = list.size();
    list.append(std::move(entering));
    // inplace_merge needs both halves sorted. removeIf keeps the order of what stays.
    std::inplace_merge(list.begin(), list.begin() + kept, list.end(), less);
}

// Whether the list changed.
template <typename T> bool apply(QList<T>& list, Shelf shelf, const QList<Move<T>>& moves) {
    if (moves.isEmpty())
        return false;
    // With kManyMoves at 16, 17 moves take the merge path.
    if (moves.size() > kManyMoves) {
        applyMany(list, shelf, moves);
    } else {
        for (const Move<T>& move : moves)
            applyOne(list, shelf, move);
    }
    // Moves are recorded only for entities that differ, so any move means the list changed.
    return true;
}

} // namespace

struct WorkspaceLists::ObjectMoves {
    // The array is indexed by Shelf value, from none (0) to bookmarks (4). Link moves are kept
    // separately, and index 0 is never filled because touchObject skips Shelf::none.
    std::array<QList<Move<WorkspaceObject>>, 5> byShelf;
    QList<Move<WorkspaceObject>>& operator[](Shelf shelf) { return byShelf[size_t(shelf)]; }
};

// Shelf::none and Shelf::links also give m_cards, though touchObject asks only for shelves it has
// found listed.
const QList<WorkspaceObject>& WorkspaceLists::objectList(Shelf shelf) const {
    switch (shelf) {
    case Shelf::inkObjects:
        return m_inkObjects;
    case Shelf::crossRefs:
        return m_crossRefs;
    case Shelf::bookmarks:
        return m_bookmarks;
    default:
        return m_cards;
    }
}

void WorkspaceLists::touchObject(QUuid id, const WorkspaceObject* now, ObjectMoves& moves, Changes& changes,
                                 bool& briefsChanged) {
    const auto known = m_slots.constFind(id);
    // An id not known before gets an empty Slot: no shelf and no markup.
    const Slot before = known != m_slots.cend() ? *known : Slot{};
    Slot after;
    if (now) {
        after.shelf = shelfOf(*now);
        after.key = keyOf(*now);
        if (isPageMarkup(*now)) {
            after.markupDocument = now->anchors.first().documentId;
            // A hash of the whole object with a fixed seed lets a later update see that the markup
            // changed without keeping the old object.
            after.markupDigest = qHash(*now, 0x5bd1e995);
        }
    }

    // When the shelf is the same, now is not null. The entity changes only if its listed value
    // differs.
    if (before.shelf != Shelf::none && before.shelf == after.shelf) {
        const QList<WorkspaceObject>& list = objectList(before.shelf);
        const qsizetype at = indexOf(list, before.shelf, before.key);
        if (at < 0 || list.at(at) != *now) {
            // The old key is passed, so applyOne finds the old place even when updatedAt or page
            // changed.
            moves[before.shelf].append({before.key, now});
            changes.entities.insert(id);
        }
    } else if (before.shelf != Shelf::none || after.shelf != Shelf::none) {
        if (before.shelf != Shelf::none)
            moves[before.shelf].append({before.key, nullptr});
        if (after.shelf != Shelf::none)
            moves[after.shelf].append({std::nullopt, now});
        changes.entities.insert(id);
    }

    // Both the old and the new document are reported, so a highlight moved from document A to
    // document B marks both.
    if (before.markupDocument != after.markupDocument || before.markupDigest != after.markupDigest) {
        if (before.markupDocument)
            changes.markupDocuments.insert(*before.markupDocument);
        if (after.markupDocument)
            changes.markupDocuments.insert(*after.markupDocument);
        changes.entities.insert(id);
    }

    const auto brief = m_briefs.constFind(id);
    // Briefs are tracked in m_briefs, whatever their shelf. Any insert, change or removal sets
    // briefsChanged.
    if (now && now->kind == WorkspaceObjectKind::brief) {
        if (brief == m_briefs.cend() || *brief != *now) {
            m_briefs.insert(id, *now);
            briefsChanged = true;
        }
    } else if (brief != m_briefs.cend()) {
        m_briefs.remove(id);
        briefsChanged = true;
    }

    // A Slot is kept only while the object is listed or is markup, so objects that appear in no
    // list leave nothing behind.
    if (after.shelf != Shelf::none || after.markupDocument)
        m_slots.insert(id, after);
    else if (before.shelf != Shelf::none || before.markupDocument)
        m_slots.remove(id);
}

WorkspaceLists::Changes WorkspaceLists::update(const WorkspaceState& state, const QSet<QUuid>& touched) {
    Changes changes;
    bool briefsChanged = false;
    ObjectMoves objectMoves;
    QList<Move<WorkspaceLink>> linkMoves;
    // Each id is checked both as an object and as a link, because touched does not say which one
    // it is.
    for (const QUuid& id : touched) {
        const auto object = state.objects.constFind(id);
        touchObject(id, object != state.objects.cend() ? &*object : nullptr, objectMoves, changes,
                    briefsChanged);

        const auto link = state.links.constFind(id);
        const WorkspaceLink* now = link != state.links.cend() ? &*link : nullptr;
        const Key key{.id = id};
        const qsizetype at = indexOf(m_links, Shelf::links, key);
        // A link moves if it is listed and is now gone or different, or if it is not listed and
        // now exists.
        if (at >= 0 ? !now || m_links.at(at) != *now : now != nullptr) {
            linkMoves.append({at >= 0 ? std::optional(key) : std::nullopt, now});
            changes.entities.insert(id);
        }
    }

    // Moves are applied only after every id has been seen, so each list is changed at most once
    // per update.
    changes.cards = apply(m_cards, Shelf::cards, objectMoves[Shelf::cards]);
    changes.inkObjects = apply(m_inkObjects, Shelf::inkObjects, objectMoves[Shelf::inkObjects]);
    changes.crossRefs = apply(m_crossRefs, Shelf::crossRefs, objectMoves[Shelf::crossRefs]);
    changes.bookmarks = apply(m_bookmarks, Shelf::bookmarks, objectMoves[Shelf::bookmarks]);
    changes.links = apply(m_links, Shelf::links, linkMoves);
    if (briefsChanged) {
        std::optional<WorkspaceObject> preferred = preferredBrief(m_briefs);
        // When the preferred brief changes, both the old and the new brief are reported as changed
        // entities.
        if (preferred != m_brief) {
            for (const auto& brief : {m_brief, preferred})
                if (brief)
                    changes.entities.insert(brief->id);
            m_brief = std::move(preferred);
            changes.brief = true;
        }
    }
    return changes;
}

bool WorkspaceLists::isCard(const WorkspaceObject& object) {
    return shelfOf(object) == Shelf::cards;
}

// The Slot's key finds the card by binary search rather than by scanning cards.
const WorkspaceObject* WorkspaceLists::card(const QUuid& id) const {
    const auto known = m_slots.constFind(id);
    if (known == m_slots.cend() || known->shelf != Shelf::cards)
        return nullptr;
    const qsizetype at = indexOf(m_cards, Shelf::cards, known->key);
    return at >= 0 ? &m_cards.at(at) : nullptr;
}

bool WorkspaceLists::isCrossRef(const WorkspaceObject& object) {
    return shelfOf(object) == Shelf::crossRefs;
}

// Ids the lists still hold but the state no longer has are included, so they get removed. Brief
// ids are added too, since a brief that has no shelf and no markup has no Slot.
WorkspaceLists::Changes WorkspaceLists::rebuild(const WorkspaceState& state) {
    QSet<QUuid> every;
    every.reserve(state.objects.size() + state.links.size() + m_slots.size() + m_links.size());
    for (auto it = state.objects.keyBegin(); it != state.objects.keyEnd(); ++it)
        every.insert(*it);
    for (auto it = state.links.keyBegin(); it != state.links.keyEnd(); ++it)
        every.insert(*it);
    for (auto it = m_slots.keyBegin(); it != m_slots.keyEnd(); ++it)
        every.insert(*it);
    for (auto it = m_briefs.keyBegin(); it != m_briefs.keyEnd(); ++it)
        every.insert(*it);
    for (const WorkspaceLink& l : m_links)
        every.insert(l.id);
    return update(state, every);
}
