/*
 * Turns the anchor positions reported by the PDF view and the card points published by the notes
 * panel into curves, pairing them by card id and anchor index through sourceKey().
 */
#include "ConnectorGeometry.h"

namespace ConnectorGeometry {

TrackedAnchorKey sourceKey(const QUuid& cardId, int anchorIndex) {
    return TrackedAnchorKey{TrackedAnchorKey::Role::Card, cardId, anchorIndex};
}

QList<Connector> connectors(const QList<WorkspaceObject>& cards, const AnchorPositions& sourcePositions,
                            const QHash<QUuid, QPointF>& cardPoints, double notesOriginX, double canvasHeight,
                            const RelationColor& color) {
    QList<Connector> result;
    // With no card points or no positions, no pair can form, so the cards are not walked.
    if (cardPoints.isEmpty() || sourcePositions.isEmpty())
        return result;
    for (const WorkspaceObject& card : cards) {
        const auto point = cardPoints.constFind(card.id);
        if (point == cardPoints.cend())
            continue;
        const QPointF c = *point;
        for (int i = 0; i < card.anchors.size(); ++i) {
            const auto found = sourcePositions.constFind(sourceKey(card.id, i));
            if (found == sourcePositions.cend())
                continue;
            const QPointF s = *found;
            // Written so that a NaN coordinate fails.
            if (!(s.x() < notesOriginX && 0 < s.y() && s.y() < canvasHeight))
                continue;
            // Both control points take the midpoint's x, so the curve leaves the passage and meets
            // the card horizontally: source (100, 40) and card (300, 90) give controls (200, 40)
            // and (200, 90).
            const double middle = (s.x() + c.x()) / 2;
            result.append({.cardId = card.id,
                           .anchorIndex = i,
                           .source = s,
                           .card = c,
                           .control1 = QPointF(middle, s.y()),
                           .control2 = QPointF(middle, c.y()),
                           .color = color(card.anchors[i].label)});
        }
    }
    return result;
}

} // namespace ConnectorGeometry
