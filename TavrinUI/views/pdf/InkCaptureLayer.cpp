#include "InkCaptureLayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

InkCaptureLayer::InkCaptureLayer(InkTool tool, QWidget* parent) : QWidget(parent), m_tool(tool) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
}

QColor InkCaptureLayer::previewColor(InkTool tool) {
    if (tool == InkTool::Pen)
        return QColor(0, 122, 255);
    QColor yellow = QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    yellow.setAlphaF(0.35f);
    return yellow;
}

double InkCaptureLayer::previewWidth(InkTool tool) {
    return tool == InkTool::Pen ? 3.0 : 18.0;
}

void InkCaptureLayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_points = {event->position()};
    update();
}

void InkCaptureLayer::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    m_points.append(event->position());
    update();
}

void InkCaptureLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    QList<QPointF> stroke = std::exchange(m_points, {});
    update();
    if (stroke.size() >= 2)
        Q_EMIT strokeFinished(stroke);
}

void InkCaptureLayer::paintEvent(QPaintEvent*) {
    if (m_points.size() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(previewColor(m_tool), previewWidth(m_tool), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10.0);
    painter.setPen(pen);
    QPainterPath path(m_points.first());
    for (qsizetype i = 1; i < m_points.size(); ++i)
        path.lineTo(m_points[i]);
    painter.drawPath(path);
}
