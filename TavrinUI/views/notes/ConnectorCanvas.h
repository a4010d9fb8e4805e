#pragma once

#include "notes/ConnectorGeometry.h"
#include "pdf/TrackedAnchorKey.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QWidget>

// The transparent layer over the reading pane that draws a curve from each passage to its card
// beside the page, in the colour of the anchor's label, with a dot at each end. It takes no input.
// It lies over the whole pane, so it repaints only where a curve came, went or changed: all of it
// would repaint the page and the notes panel below at every edit. A curve's area is measured once,
// when it comes, and a paint draws only the curves whose area meets what it repaints.
class ConnectorCanvas : public QWidget {
    Q_OBJECT

public:
    explicit ConnectorCanvas(QWidget* parent = nullptr);

    void setInputs(QList<WorkspaceObject> cards, AnchorPositions sourcePositions,
                   QHash<QUuid, QPointF> cardPoints, double notesOriginX);
    // The curves drawn now, in painting order.
    const QList<Connector>& connectors() const { return m_connectors; }
    // The area a curve's paint covers, its dots included.
    static QRegion area(const Connector& connector);
    // How many curves the last paint drew (those whose area meets the region it painted).
    int lastPaintedCount() const { return m_lastPainted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Works the curves out from the inputs and repaints where they differ from those drawn.
    void rebuild();

    QList<WorkspaceObject> m_cards;
    AnchorPositions m_sourcePositions;
    QHash<QUuid, QPointF> m_cardPoints;
    double m_notesOriginX = 0;
    QList<Connector> m_connectors;
    // Parallel to m_connectors: each curve's area, measured once when the curve came.
    QList<QRegion> m_areas;
    int m_lastPainted = 0;
};
