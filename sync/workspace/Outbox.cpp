#include "Outbox.h"

Outbox::Outbox(const QList<Change>& changes) {
    for (const Change& change : changes)
        put(change);
}

void Outbox::put(Change change) {
    remove(change.entityId);
    m_slotOf.insert(change.entityId, m_slots.size());
    m_slots.push_back(std::move(change));
    m_listCurrent = false;
}

bool Outbox::remove(QUuid entityId) {
    const auto it = m_slotOf.constFind(entityId);
    if (it == m_slotOf.constEnd())
        return false;
    m_slots[*it].reset();
    m_slotOf.erase(it);
    m_listCurrent = false;
    // Holes never outnumber the live changes by much, so compaction is paid for by the removals.
    if (m_slots.size() > 2 * size_t(m_slotOf.size()) + 64)
        compact();
    return true;
}

const Change* Outbox::find(QUuid entityId) const {
    const auto it = m_slotOf.constFind(entityId);
    return it == m_slotOf.constEnd() ? nullptr : &*m_slots[*it];
}

const QList<Change>& Outbox::list() const {
    if (!m_listCurrent) {
        m_list.clear();
        m_list.reserve(m_slotOf.size());
        for (const auto& slot : m_slots)
            if (slot)
                m_list.append(*slot);
        m_listCurrent = true;
    }
    return m_list;
}

void Outbox::compact() {
    Slots kept;
    kept.reserve(size_t(m_slotOf.size()));
    for (auto& slot : m_slots)
        if (slot) {
            m_slotOf[slot->entityId] = kept.size();
            kept.push_back(std::move(slot));
        }
    m_slots = std::move(kept);
}
