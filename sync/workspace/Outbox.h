#pragma once

#include "sync/workspace/Change.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <optional>
#include <vector>

// The local changes not yet pushed, at most one per entity, in the order they were queued. Putting,
// finding and removing an entity's change cost O(1) amortised whatever the length, so that
// importing N objects is linear.
class Outbox {
public:
    Outbox() = default;
    // The changes in order; a later change of an entity replaces an earlier one.
    explicit Outbox(const QList<Change>& changes);

    // Puts `change` in place of any pending change of its entity id; it goes to the end.
    void put(Change change);
    // Removes the pending change of `entityId`; false when there was none.
    bool remove(QUuid entityId);
    // The pending change of `entityId`, or null; valid until the next put or remove.
    const Change* find(QUuid entityId) const;
    // Room for `count` more changes: a load that knows how many it will put grows it once.
    void reserve(qsizetype count);
    qsizetype size() const { return m_slotOf.size(); }
    bool isEmpty() const { return m_slotOf.isEmpty(); }

    // The pending changes in order. Built again after a change, so reading it costs O(size) once
    // per change, not per edit.
    const QList<Change>& list() const;

private:
    void compact();

    // In order; a removed or replaced change leaves a hole until the next compaction.
    using Slots = std::vector<std::optional<Change>>;
    Slots m_slots;
    QHash<QUuid, size_t> m_slotOf;
    mutable QList<Change> m_list;
    mutable bool m_listCurrent = true;
};
