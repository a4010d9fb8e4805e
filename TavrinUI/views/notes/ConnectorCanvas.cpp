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
    // Each piece of the cubic lies inside the hull of its own four control points, so the boxes of
    // those hulls cover the curve exactly, without measuring its length.
    const auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * connector.source + 3 * u * u * t * connector.control1 +
               3 * u * t * t * connector.control2 + t * t * t * connector.card;
    };
    const auto slope = [&](double t) {
        const double u = 1 - t;
        return 3 * u * u * (connector.control1 - connector.source) +
               6 * u * t * (connector.control2 - connector.control1) +
               3 * t * t * (connector.card - connector.control2);
    };
    QRegion region;
    for (int i = 0; i < kPieces; ++i) {
        const double t0 = double(i) / kPieces;
        const double t1 = double(i + 1) / kPieces;
        const QPointF p0 = at(t0);
        const QPointF p3 = at(t1);
        const QPointF p1 = p0 + slope(t0) * ((t1 - t0) / 3);
        const QPointF p2 = p3 - slope(t1) * ((t1 - t0) / 3);
        const double left = std::min({p0.x(), p1.x(), p2.x(), p3.x()});
        const double right = std::max({p0.x(), p1.x(), p2.x(), p3.x()});
        const double top = std::min({p0.y(), p1.y(), p2.y(), p3.y()});
        const double bottom = std::max({p0.y(), p1.y(), p2.y(), p3.y()});
        region += QRectF(QPointF(left, top), QPointF(right, bottom))
                      .adjusted(-kReach, -kReach, kReach, kReach)
                      .toAlignedRect();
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
    // now painted in the other order. A curve that stays keeps the area measured when it came.
    QHash<std::pair<QUuid, int>, qsizetype> before;
    before.reserve(m_connectors.size());
    for (qsizetype i = 0; i < m_connectors.size(); ++i)
        before.insert({m_connectors[i].cardId, m_connectors[i].anchorIndex}, i);
    QList<bool> stays(m_connectors.size(), false);
    QList<QRegion> areas;
    areas.reserve(now.size());
    QList<qsizetype> keptNow; // positions in `now` of the curves that stay
    QList<qsizetype> keptWas; // and their positions before
    QRegion changed;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const Connector& c = now[i];
        const auto it = before.constFind({c.cardId, c.anchorIndex});
        if (it != before.cend() && !stays[*it] && m_connectors[*it] == c) {
            stays[*it] = true;
            areas.append(m_areas[*it]);
            keptNow.append(i);
            keptWas.append(*it);
        } else {
            areas.append(area(c));
            changed += areas.last();
        }
    }
    for (qsizetype i = 0; i < m_connectors.size(); ++i)
        if (!stays[i])
            changed += m_areas[i];
    if (!std::is_sorted(keptWas.cbegin(), keptWas.cend()))
        for (qsizetype a = 0; a < keptNow.size(); ++a)
            for (qsizetype b = a + 1; b < keptNow.size(); ++b)
                if (keptWas[a] > keptWas[b])
                    changed += areas[keptNow[a]] & areas[keptNow[b]];
    m_connectors = std::move(now);
    m_areas = std::move(areas);
    update(changed);
}

void ConnectorCanvas::paintEvent(QPaintEvent* event) {
    m_lastPainted = 0;
    if (m_connectors.isEmpty())
        return;
    const QRegion& dirty = event->region();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_connectors.size(); ++i) {
        const Connector& connector = m_connectors[i];
        if (!dirty.intersects(m_areas[i]))
            continue;
        ++m_lastPainted;
        const QPainterPath curve = curveOf(connector);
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
