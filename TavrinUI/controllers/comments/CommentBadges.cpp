#include "CommentBadges.h"

#include "workspace/WorkspaceController.h"

namespace CommentBadges {
namespace {

// Whether the position is one of `role`'s and lies below the view's top edge.
bool shown(const TrackedAnchorKey& key, const QPointF& point, TrackedAnchorKey::Role role) {
    return key.role == role && point.y() > 0;
}

} // namespace

QList<CommentBubble> commentBubbles(const AnchorPositions& positions, const WorkspaceController& workspace,
                                    QUuid documentId) {
    const QHash<QUuid, int> numbers = workspace.commentNumbers(documentId);
    QList<CommentBubble> bubbles;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it)
        if (shown(it.key(), it.value(), TrackedAnchorKey::Role::Comment))
            bubbles.append(
                CommentBubble{it.key(), it.key().objectId, numbers.value(it.key().objectId, 0), it.value()});
    return bubbles;
}

QList<CrossRefMarker> crossRefMarkers(const AnchorPositions& positions, const WorkspaceController& workspace,
                                      QUuid documentId) {
    const QHash<QUuid, int> numbers = workspace.crossRefNumbers(documentId);
    QHash<QUuid, QString> labels;
    for (const WorkspaceObject& ref : workspace.crossRefs())
        labels.insert(ref.id, ref.text.value_or(QString()));
    QList<CrossRefMarker> markers;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        if (!shown(it.key(), it.value(), TrackedAnchorKey::Role::CrossRef))
            continue;
        const QUuid id = it.key().objectId;
        markers.append(CrossRefMarker{it.key(), id, it.key().anchorIndex, numbers.value(id, 0), it.value(),
                                      labels.value(id)});
    }
    return markers;
}

} // namespace CommentBadges
