/*
 * Draws the brief's grab bar and turns a left-button drag into `moved` signals. A press records
 * the global pointer position. Each move then reports its offset from that press, once the pointer
 * has gone at least one pixel. A release clears the press and emits `released` only if a drag
 * happened. The cursor is an open hand at rest and a closed hand from press to release.
 */
#include "BriefMoveHandle.h"

#include "appearance/WindowAppearance.h"
#include "brief/BriefPanelGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

BriefMoveHandle::BriefMoveHandle(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(BriefPanelGeometry::kGrabBarHeight));
    setCursor(Qt::OpenHandCursor);
    setToolTip(tr("Move the Brief"));
    setAccessibleName(tr("Move the Brief panel"));
}

void BriefMoveHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
    QColor capsule = AdaptiveColor::secondaryLabel(palette());
    capsule.setAlphaF(capsule.alphaF() * 0.5);
    // A 44 by 5 capsule centred in the handle; a radius of 2.5, half its height, rounds both ends
    // fully.
    const QRectF bar(width() / 2.0 - 22, height() / 2.0 - 2.5, 44, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(capsule);
    painter.drawRoundedRect(bar, 2.5, 2.5);
}

void BriefMoveHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Other buttons go to QWidget, so only the left button starts a drag and sets m_pressAt, which
    // the move and release handlers test.
    m_pressAt = event->globalPosition();
    m_dragging = false;
    setCursor(Qt::ClosedHandCursor);
}

void BriefMoveHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->globalPosition() - *m_pressAt;
    // Until the pointer is one pixel from the press nothing is reported; after that every move is,
    // even one back to zero.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < 1)
        return;
    m_dragging = true;
    Q_EMIT moved(translation);
}

void BriefMoveHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    m_pressAt.reset();
    setCursor(Qt::OpenHandCursor);
    if (m_dragging)
        Q_EMIT released();
    m_dragging = false;
}
