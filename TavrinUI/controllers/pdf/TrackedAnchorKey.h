#pragma once

#include <QHash>
#include <QPointF>
#include <QUuid>

// Which passage of the open document a tracked position belongs to: one anchor of a workspace
// object, and what the position is tracked for. One anchor may be tracked for two roles (a comment's
// bubble and its card's connector).
struct TrackedAnchorKey {
    enum class Role {
        Comment,  // an anchor of a comment card: its numbered bubble
        CrossRef, // one end of a cross-reference: its numbered marker
        Card,     // an anchor of any card while the notes panel stands beside the page: its connector
    };

    Role role = Role::Comment;
    QUuid objectId;
    qint64 anchorIndex = 0; // from 0, in the object's anchor list

    bool operator==(const TrackedAnchorKey&) const = default;
};

inline size_t qHash(const TrackedAnchorKey& key, size_t seed = 0) {
    return qHashMulti(seed, int(key.role), key.objectId, key.anchorIndex);
}

// Where the PDF view shows each tracked passage: its right edge at mid-height, in the view's
// coordinates.
using AnchorPositions = QHash<TrackedAnchorKey, QPointF>;
