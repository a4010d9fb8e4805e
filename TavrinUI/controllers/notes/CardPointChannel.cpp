/*
 * Keeps, for each publisher, the card id and point it last published, with an order number taken
 * on its first publish. Only the ids a call touches are merged again. publish() and withdraw()
 * change the entries, and remerge() gives an id the point of its entry with the highest order.
 * changed() then emits pointsChanged(), or inside a Batch marks it to be emitted when the batch
 * ends.
 */
#include "CardPointChannel.h"

void CardPointChannel::publish(Publisher publisher, const QUuid& id, const QPointF& point) {
    auto found = m_entries.find(publisher);
    if (found != m_entries.end()) {
        // Publishing the same id and point again emits nothing.
        if (found->id == id && found->point == point)
            return;
        const QUuid previous = found->id;
        found->id = id;
        found->point = point;
        // The publisher's old id is merged again, so another publisher's point for it takes over,
        // or the id leaves points() when no publisher is left.
        if (previous != id)
            remerge(previous);
    } else {
        // The order is taken once, so republishing never makes an entry later than it was.
        m_entries.insert(publisher, {id, point, m_nextOrder++});
    }
    remerge(id);
    changed();
}

void CardPointChannel::withdraw(Publisher publisher) {
    const auto found = m_entries.constFind(publisher);
    if (found == m_entries.cend())
        return;
    const QUuid id = found->id;
    m_entries.erase(found);
    remerge(id);
    changed();
}

void CardPointChannel::remerge(const QUuid& id) {
    const Entry* latest = nullptr;
    for (const Entry& entry : std::as_const(m_entries))
        if (entry.id == id && (!latest || entry.order > latest->order))
            latest = &entry;
    if (latest)
        m_points.insert(id, latest->point);
    else
        m_points.remove(id);
}

void CardPointChannel::changed() {
    if (m_batchDepth > 0) {
        m_pending = true;
        return;
    }
    Q_EMIT pointsChanged();
}

CardPointChannel::Batch::Batch(CardPointChannel& channel) : m_channel(channel) {
    ++m_channel.m_batchDepth;
}

CardPointChannel::Batch::~Batch() {
    if (--m_channel.m_batchDepth == 0 && m_channel.m_pending) {
        m_channel.m_pending = false;
        Q_EMIT m_channel.pointsChanged();
    }
}
