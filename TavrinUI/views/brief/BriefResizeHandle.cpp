/*
 * Paints the resize symbol inset by kMargin and reports left-button drags. A press records the
 * global position and emits `pressed` at once. Each move reports its offset from the press, once
 * that offset has reached kMargin. A release emits `released` only after a drag.
 */
#include "BriefResizeHandle.h"

#include "appearance/WindowAppearance.h"
#include "icons/SystemIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

BriefResizeHandle::BriefResizeHandle(QWidget* parent) : QWidget(parent) {
    // 11 + 2 × 10 gives a 31-point square, the symbol plus its margin on each side.
    setFixedSize(kSymbolSize + 2 * kMargin, kSymbolSize + 2 * kMargin);
    setCursor(Qt::SizeFDiagCursor);
    setAccessibleName(tr("Resize the Brief"));
}

void BriefResizeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(kMargin, kMargin),
                       SystemIcons::tinted(QStringLiteral("arrow.up.left.and.arrow.down.right"), kSymbolSize,
                                           AdaptiveColor::secondaryLabel(palette()), devicePixelRatioF()));
}

void BriefResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->globalPosition();
    m_dragging = false;
    Q_EMIT pressed();
}

void BriefResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->globalPosition() - *m_pressAt;
    // A drag starts once the offset reaches 10: (6, 8) has length 10 and starts it, (6, 7) does
    // not. Once started, every move is reported.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < kMargin)
        return;
    m_dragging = true;
    Q_EMIT resized(translation);
}

void BriefResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the signal, so a handler of `released` sees no press under way.
    m_pressAt.reset();
    if (m_dragging)
        Q_EMIT released();
    m_dragging = false;
}
