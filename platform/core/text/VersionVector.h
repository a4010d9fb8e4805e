#pragma once

#include <QList>
#include <QtGlobal>
#include <utility>

// For each computer (a replica, named by a number of its own), how many of its revisions a revision
// was made knowing: a revision whose vector is at or above another's in every entry was made over it;
// two with neither above the other were made at the same time, each without the other.
class VersionVector {
public:
    using Replica = quint64;

    enum class Order { Equal, Before, After, Concurrent };

    quint64 of(Replica replica) const;
    // Sets the replica's count (0 removes it).
    void set(Replica replica, quint64 count);
    VersionVector joined(const VersionVector& other) const;
    Order compare(const VersionVector& other) const;
    // Every entry at or below the other's.
    bool isWithin(const VersionVector& other) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    // The sum of the counts: a revision made over another has a larger one.
    quint64 total() const;

    // By replica, counts above 0.
    const QList<std::pair<Replica, quint64>>& entries() const { return m_entries; }

    bool operator==(const VersionVector&) const = default;

private:
    QList<std::pair<Replica, quint64>> m_entries;
};
