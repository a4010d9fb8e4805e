#include "ConnectorCanvas.h"

#include "links/LinkRelation.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

QPainterPath curveOf(const Connector& connector) {
    QPainterPath curve(connector.source);
    curve.cubicTo(connector.control1, connector.control2, connector.card);
    return curve;
}

// The pen's half width and the larger dot's radius, with a pixel for antialiasing.
constexpr double kReach = 5;
// Pieces a curve's area is cut into: one box round a long diagonal curve would cover much of the page.
constexpr int kPieces = 12;

} // namespace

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
    rebuild();
}

void ConnectorCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

QRegion ConnectorCanvas::area(const Connector& connector) {
    const QPainterPath curve = curveOf(connector);
    QRegion region;
    QPointF from = curve.pointAtPercent(0);
    for (int i = 1; i <= kPieces; ++i) {
        const QPointF to = curve.pointAtPercent(double(i) / kPieces);
        region += QRectF(from, to).normalized().adjusted(-kReach, -kReach, kReach, kReach).toAlignedRect();
        from = to;
    }
    return region;
}

void ConnectorCanvas::rebuild() {
    QList<Connector> now = ConnectorGeometry::connectors(
        m_cards, m_sourcePositions, m_cardPoints, m_notesOriginX, height(),
        [](const std::optional<QString>& label) { return LinkRelations::color(label); });
    if (now == m_connectors)
        return;
    // What changes on screen: the curves that came or went, and where two curves that overlap are
    // now painted in the other order.
    QRegion changed;
    QList<Connector> kept;
    for (const Connector& c : m_connectors) {
        if (now.contains(c))
            kept.append(c);
        else
            changed += area(c);
    }
    QList<Connector> keptNow;
    for (const Connector& c : now) {
        if (m_connectors.contains(c))
            keptNow.append(c);
        else
            changed += area(c);
    }
    if (kept != keptNow) {
        QList<QRegion> areas;
        for (const Connector& c : kept)
            areas.append(area(c));
        for (qsizetype a = 0; a < kept.size(); ++a)
            for (qsizetype b = a + 1; b < kept.size(); ++b)
                if (keptNow.indexOf(kept[a]) > keptNow.indexOf(kept[b]))
                    changed += areas[a] & areas[b];
    }
    m_connectors = std::move(now);
    update(changed);
}

void ConnectorCanvas::paintEvent(QPaintEvent* event) {
    if (m_connectors.isEmpty())
        return;
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Connector& connector : m_connectors) {
        const QPainterPath curve = curveOf(connector);
        if (!curve.controlPointRect().adjusted(-kReach, -kReach, kReach, kReach).intersects(dirty))
            continue;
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
