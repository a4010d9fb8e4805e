#include "sync/workspace/Outbox.h"

Outbox::Outbox(const QList<Change>& changes) {
    for (const Change& change : changes)
        put(change);
}

void Outbox::put(Change change) {
    remove(change.entityId);
    // Rather than grow into memory touched for the first time, close the holes of the memory it
    // has: a replay of many edits of the same entities then never grows it.
    if (m_slots.size() == m_slots.capacity() &&
        4 * (m_slots.size() - size_t(m_slotOf.size())) >= m_slots.size())
        compact();
    m_slotOf.insert(change.entityId, m_slots.size());
    m_slots.push_back(std::move(change));
    m_listCurrent = false;
}

void Outbox::reserve(qsizetype count) {
    // Nothing to make room for: an empty outbox keeps no memory at all.
    if (count <= 0)
        return;
    m_slots.reserve(m_slots.size() + size_t(count));
    m_slotOf.reserve(m_slotOf.size() + count);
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
    const size_t live = size_t(m_slotOf.size());
    if (4 * live < m_slots.capacity()) {
        // Mostly emptied (a push went out): give the memory back.
        Slots kept;
        kept.reserve(live);
        for (auto& slot : m_slots)
            if (slot) {
                m_slotOf[slot->entityId] = kept.size();
                kept.push_back(std::move(slot));
            }
        m_slots = std::move(kept);
        return;
    }
    // In place and in order otherwise: the memory stays for the changes to come.
    size_t kept = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i])
            continue;
        if (kept != i) {
            m_slots[kept] = std::move(m_slots[i]);
            m_slots[i].reset();
        }
        m_slotOf[m_slots[kept]->entityId] = kept;
        ++kept;
    }
    m_slots.resize(kept);
}
