#pragma once

#include "pdf/TrackedAnchorKey.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// One curve from a passage on the page to its card beside the page: a cubic that leaves the
// passage and reaches the card horizontally.
struct Connector {
    QUuid cardId;
    int anchorIndex = 0;
    QPointF source;   // the passage's right end at mid-height
    QPointF card;     // the card's point
    QPointF control1; // (middle x, source y)
    QPointF control2; // (middle x, card y)
    QColor color;     // the relation colour of the anchor's label, opaque

    bool operator==(const Connector&) const = default;
};

namespace ConnectorGeometry {

using RelationColor = std::function<QColor(const std::optional<QString>& label)>;

// The key under which the PDF view reports the position of a card's anchor.
TrackedAnchorKey sourceKey(const QUuid& cardId, int anchorIndex);

// Every connector to draw, in painting order: cards in list order, then anchor order. A card
// without a point, or an anchor without a reported position, gets none; a passage at or right of
// the panel's left edge, or not strictly inside the canvas's height, is hidden. The card point is
// not tested: a card scrolled away still gets its curve while its point is published.
QList<Connector> connectors(const QList<WorkspaceObject>& cards, const AnchorPositions& sourcePositions,
                            const QHash<QUuid, QPointF>& cardPoints, double notesOriginX, double canvasHeight,
                            const RelationColor& color);

} // namespace ConnectorGeometry
