#include "CommentBadges.h"

#include "workspace/WorkspaceController.h"

namespace CommentBadges {
namespace {

// Whether the position is one of `role`'s and lies below the view's top edge, its badge not wholly
// below the bottom edge.
bool shown(const TrackedAnchorKey& key, const QPointF& point, TrackedAnchorKey::Role role,
           double viewHeight) {
    return key.role == role && point.y() > 0 && point.y() - diameter / 2 < viewHeight;
}

} // namespace

QList<CommentBubble> commentBubbles(const AnchorPositions& positions, const WorkspaceController& workspace,
                                    QUuid documentId, double viewHeight) {
    QList<CommentBubble> bubbles;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it)
        if (shown(it.key(), it.value(), TrackedAnchorKey::Role::Comment, viewHeight))
            bubbles.append(CommentBubble{it.key(), it.key().objectId,
                                         workspace.commentNumber(it.key().objectId, documentId).value_or(0),
                                         it.value()});
    return bubbles;
}

QList<CrossRefMarker> crossRefMarkers(const AnchorPositions& positions, const WorkspaceController& workspace,
                                      QUuid documentId, double viewHeight) {
    QList<CrossRefMarker> markers;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        if (!shown(it.key(), it.value(), TrackedAnchorKey::Role::CrossRef, viewHeight))
            continue;
        const QUuid id = it.key().objectId;
        markers.append(CrossRefMarker{it.key(), id, it.key().anchorIndex, 0, it.value(), QString()});
    }
    if (markers.isEmpty())
        return markers;
    const QHash<QUuid, int> numbers = workspace.crossRefNumbers(documentId);
    QHash<QUuid, QString> labels;
    for (const WorkspaceObject& ref : workspace.crossRefs())
        labels.insert(ref.id, ref.text.value_or(QString()));
    for (CrossRefMarker& marker : markers) {
        marker.number = numbers.value(marker.refId, 0);
        marker.label = labels.value(marker.refId);
    }
    return markers;
}

} // namespace CommentBadges
