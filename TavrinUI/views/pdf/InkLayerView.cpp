#include "InkLayerView.h"

#include "pdf/ColorHex.h"
#include "pdf/InkDrawing.h"

#include <QPainter>
#include <QPainterPath>

InkLayerView::InkLayerView(const PageGeometry& geometry, QWidget* parent)
    : QWidget(parent), m_geometry(geometry) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void InkLayerView::setStrokes(const QList<InkStroke>& strokes) {
    m_strokes = strokes;
    update();
}

void InkLayerView::setDrawing(const std::optional<QByteArray>& ink) {
    std::optional<InkDrawing> drawing = ink ? InkDrawing::fromJson(*ink) : std::nullopt;
    setStrokes(drawing ? drawing->strokes : QList<InkStroke>{});
}

void InkLayerView::setZoom(double zoom) {
    m_zoom = zoom;
    update();
}

void InkLayerView::paintEvent(QPaintEvent*) {
    if (m_strokes.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform toWidget = m_geometry.pageToDisplay() * QTransform::fromScale(m_zoom, m_zoom);
    for (const InkStroke& stroke : m_strokes) {
        if (stroke.points.size() < 2)
            continue;
        QColor color = colorFromHex(stroke.colorHex);
        painter.save();
        if (stroke.drawsAsHighlighter()) {
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            color.setAlphaF(highlighterAlpha);
        }
        painter.setPen(QPen(color, stroke.width * m_zoom, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path(toWidget.map(stroke.points.first()));
        for (qsizetype i = 1; i < stroke.points.size(); ++i)
            path.lineTo(toWidget.map(stroke.points[i]));
        painter.drawPath(path);
        painter.restore();
    }
}
