#include "ConnectorCanvas.h"

#include "links/LinkRelation.h"
#include "notes/ConnectorGeometry.h"

#include <QPainter>
#include <QPainterPath>

ConnectorCanvas::ConnectorCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ConnectorCanvas::setInputs(QList<WorkspaceObject> cards, AnchorPositions sourcePositions,
                                QHash<QUuid, QPointF> cardPoints, double notesOriginX) {
    m_cards = std::move(cards);
    m_sourcePositions = std::move(sourcePositions);
    m_cardPoints = std::move(cardPoints);
    m_notesOriginX = notesOriginX;
    update();
}

void ConnectorCanvas::paintEvent(QPaintEvent*) {
    const QList<Connector> connectors = ConnectorGeometry::connectors(
        m_cards, m_sourcePositions, m_cardPoints, m_notesOriginX, height(),
        [](const std::optional<QString>& label) { return LinkRelations::color(label); });
    m_lastDrawn = int(connectors.size());
    if (connectors.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Connector& connector : connectors) {
        QPainterPath curve(connector.source);
        curve.cubicTo(connector.control1, connector.control2, connector.card);
        QColor stroke = connector.color;
        stroke.setAlphaF(0.6);
        QPen pen(stroke, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(curve, pen);
        painter.setPen(Qt::NoPen);
        painter.setBrush(connector.color);
        painter.drawEllipse(QRectF(connector.source.x() - 3.5, connector.source.y() - 3.5, 7, 7));
        QColor dot = connector.color;
        dot.setAlphaF(0.75);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(connector.card.x() - 3, connector.card.y() - 3, 6, 6));
    }
}
