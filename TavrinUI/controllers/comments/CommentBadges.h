#pragma once

#include "pdf/TrackedAnchorKey.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <limits>

class WorkspaceController;

// A numbered bubble beside a passage a comment is anchored to.
struct CommentBubble {
    TrackedAnchorKey key; // role Comment
    QUuid commentId;
    qint64 number = 0; // 0: none
    QPointF point;     // the passage's right edge and middle, in the PDF view's coordinates

    bool operator==(const CommentBubble&) const = default;
};

// A numbered marker at one end of a cross-reference that lies in this document.
struct CrossRefMarker {
    TrackedAnchorKey key; // role CrossRef
    QUuid refId;
    qint64 anchorIndex = 0;
    qint64 number = 0;
    QPointF point;
    QString label; // the cross-reference's own text; empty when it has none

    bool operator==(const CrossRefMarker&) const = default;
};

// Derived at every redraw from the positions the PDF view reports and the workspace's lists; never
// stored. Positions of another role, points at or above the view's top edge (y <= 0) and points
// whose badge would lie wholly below `viewHeight` (the view's bottom edge) give none.
namespace CommentBadges {

// Where a badge's centre stands, relative to its reported point.
inline constexpr double bubbleOffsetX = 14;
inline constexpr double markerOffsetX = 12;
inline constexpr double diameter = 22;

QList<CommentBubble> commentBubbles(const AnchorPositions& positions, const WorkspaceController& workspace,
                                    QUuid documentId,
                                    double viewHeight = std::numeric_limits<double>::infinity());
QList<CrossRefMarker> crossRefMarkers(const AnchorPositions& positions, const WorkspaceController& workspace,
                                      QUuid documentId,
                                      double viewHeight = std::numeric_limits<double>::infinity());

} // namespace CommentBadges
