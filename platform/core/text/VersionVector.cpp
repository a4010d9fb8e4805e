/*
 * Holds per-replica counts sorted by replica, where an absent replica means zero. Lookups binary
 * search the list; isWithin and joined each walk both sorted lists in one pass. compare derives
 * its order from two isWithin calls.
 */
#include "VersionVector.h"

#include <algorithm>

quint64 VersionVector::of(Replica replica) const {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), replica,
                                     [](const auto& entry, Replica r) { return entry.first < r; });
    return it != m_entries.end() && it->first == replica ? it->second : 0;
}

// A zero count is erased, never stored, because isWithin fails on a replica missing from the other
// vector even when its count is 0. A stored zero would therefore break comparisons with vectors
// that lack it.
void VersionVector::set(Replica replica, quint64 count) {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), replica,
                                     [](const auto& entry, Replica r) { return entry.first < r; });
    if (it != m_entries.end() && it->first == replica) {
        if (count == 0)
            m_entries.erase(it);
        else
            it->second = count;
    } else if (count != 0) {
        m_entries.insert(it, {replica, count});
    }
}

// Takes the element-wise maximum by merging two sorted lists. For example, {a:2, b:1} joined with
// {b:3, c:1} gives {a:2, b:3, c:1}.
VersionVector VersionVector::joined(const VersionVector& other) const {
    VersionVector out;
    out.m_entries.reserve(m_entries.size() + other.m_entries.size());
    qsizetype i = 0, j = 0;
    while (i < m_entries.size() || j < other.m_entries.size()) {
        if (j >= other.m_entries.size() ||
            (i < m_entries.size() && m_entries[i].first < other.m_entries[j].first))
            out.m_entries.append(m_entries[i++]);
        else if (i >= m_entries.size() || other.m_entries[j].first < m_entries[i].first)
            out.m_entries.append(other.m_entries[j++]);
        else {
            out.m_entries.append(
                {m_entries[i].first, std::max(m_entries[i].second, other.m_entries[j].second)});
            ++i;
            ++j;
        }
    }
    return out;
}

VersionVector::Order VersionVector::compare(const VersionVector& other) const {
    const bool within = isWithin(other), contains = other.isWithin(*this);
    if (within && contains)
        return Order::Equal;
    if (within)
        return Order::Before;
    if (contains)
        return Order::After;
    return Order::Concurrent;
}

// j only moves forward, so the check is linear. A replica absent from other, or with a smaller
// count there, fails.
bool VersionVector::isWithin(const VersionVector& other) const {
    qsizetype j = 0;
    for (const auto& [replica, count] : m_entries) {
        while (j < other.m_entries.size() && other.m_entries[j].first < replica)
            ++j;
        if (j >= other.m_entries.size() || other.m_entries[j].first != replica ||
            other.m_entries[j].second < count)
            return false;
    }
    return true;
}

quint64 VersionVector::total() const {
    quint64 sum = 0;
    for (const auto& entry : m_entries)
        sum += entry.second;
    return sum;
}
