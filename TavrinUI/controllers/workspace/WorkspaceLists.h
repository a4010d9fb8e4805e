#pragma once

#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"
#include "sync/workspace/WorkspaceState.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

// The lists a workspace controller shows, kept in step with a store's state by the ids a change
// touched: each touched entity leaves the list it was in and enters the one its new value belongs
// to, at its sorted place, so an edit costs a search and a shift, not a rebuild of every list.
//
// Orders are total, so that every device lists alike and an incremental list equals a full build:
// cards and cross-references by updatedAt (oldest first), bookmarks by their first anchor's page
// (none counts as page 0), each then by id; ink objects and links by id.
class WorkspaceLists {
public:
    // What an update changed: the lists; the documents whose text annotations or page ink
    // (document-space highlights, underlines, strikeouts and ink, by first anchor) changed; and the
    // entities whose entry in a list, whose markup, or whose being the brief changed.
    struct Changes {
        bool cards = false, links = false, inkObjects = false, crossRefs = false, bookmarks = false,
             brief = false;
        QSet<QUuid> markupDocuments{};
        QSet<QUuid> entities{};
    };

    // Brings the lists to `state` for the ids in `touched`; every other id must be as it was at the
    // last update.
    Changes update(const WorkspaceState& state, const QSet<QUuid>& touched);
    // Brings the lists to `state` whatever they held before.
    Changes rebuild(const WorkspaceState& state);

    // Whether an object of the store belongs in cards(), or in crossRefs().
    static bool isCard(const WorkspaceObject& object);
    static bool isCrossRef(const WorkspaceObject& object);

    // Canvas comments and excerpts.
    const QList<WorkspaceObject>& cards() const { return m_cards; }
    // The listed card with that id, found by its place in cards(); valid until the next update.
    const WorkspaceObject* card(const QUuid& id) const;
    const QList<WorkspaceLink>& links() const { return m_links; }
    // Every ink object, whatever its coordinate space.
    const QList<WorkspaceObject>& inkObjects() const { return m_inkObjects; }
    // Document-space callouts.
    const QList<WorkspaceObject>& crossRefs() const { return m_crossRefs; }
    const QList<WorkspaceObject>& bookmarks() const { return m_bookmarks; }
    // Of several brief objects, the one with the latest updatedAt (ties: the smaller id).
    const std::optional<WorkspaceObject>& brief() const { return m_brief; }

    enum class Shelf : quint8 { none, cards, inkObjects, crossRefs, bookmarks, links };
    // A listed entity's place in its list's order: updatedAt in milliseconds since the epoch (an
    // invalid time first), first anchor's page, id.
    struct Key {
        qint64 time = 0;
        qint64 page = 0;
        QUuid id{};
    };

private:
    // What the lists hold of an object that is listed or is page markup.
    struct Slot {
        Shelf shelf = Shelf::none;
        Key key{};
        std::optional<QUuid> markupDocument{};
        size_t markupDigest = 0;
    };
    struct ObjectMoves;

    void touchObject(QUuid id, const WorkspaceObject* now, ObjectMoves& moves, Changes& changes,
                     bool& briefsChanged);
    const QList<WorkspaceObject>& objectList(Shelf shelf) const;

    QList<WorkspaceObject> m_cards;
    QList<WorkspaceLink> m_links;
    QList<WorkspaceObject> m_inkObjects;
    QList<WorkspaceObject> m_crossRefs;
    QList<WorkspaceObject> m_bookmarks;
    // Every brief object, of which m_brief is the preferred one.
    QHash<QUuid, WorkspaceObject> m_briefs;
    std::optional<WorkspaceObject> m_brief;
    QHash<QUuid, Slot> m_slots;
};
