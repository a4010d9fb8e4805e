#pragma once

#include "WorkspaceObject.h"
#include "pdf/TrackedAnchorKey.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QWidget>

// The transparent layer over the reading pane that draws a curve from each passage to its card
// beside the page, in the colour of the anchor's label, with a dot at each end. It takes no input.
class ConnectorCanvas : public QWidget {
    Q_OBJECT

public:
    explicit ConnectorCanvas(QWidget* parent = nullptr);

    void setInputs(QList<WorkspaceObject> cards, AnchorPositions sourcePositions,
                   QHash<QUuid, QPointF> cardPoints, double notesOriginX);
    // The number of curves the last paint drew.
    int lastDrawnCount() const { return m_lastDrawn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<WorkspaceObject> m_cards;
    AnchorPositions m_sourcePositions;
    QHash<QUuid, QPointF> m_cardPoints;
    double m_notesOriginX = 0;
    int m_lastDrawn = 0;
};
