/*
 * Turns left-button presses and moves over a small widget into pressed, dragged and released
 * signals, and paints one of three looks fixed at construction. The press stores the global
 * position in m_pressAt. Each move measures the translation from it, and dragged starts to flow
 * only once that translation reaches startDistance(). Release clears the press and emits released
 * only if a drag happened. The look also chooses the cursor, a corner's fixed size and what
 * sizeHint proposes.
 */
#include "DragHandle.h"

#include "appearance/WindowAppearance.h"
#include "icons/SystemIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

DragHandle::DragHandle(Look look, QWidget* parent) : QWidget(parent), m_look(look) {
    switch (m_look) {
    case Look::GrabBar:
        setCursor(Qt::OpenHandCursor);
        break;
    case Look::Corner:
        // The symbol plus a margin on every side gives 11 + 2 × 10 = 31 points square, and the
        // margin takes presses too.
        setFixedSize(kCornerSymbolSize + 2 * kCornerMargin, kCornerSymbolSize + 2 * kCornerMargin);
        setCursor(Qt::SizeFDiagCursor);
        break;
    case Look::Divider:
        setCursor(Qt::SplitHCursor);
        // The divider fills every pixel it paints, so Qt need not clear behind it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        break;
    }
}

QSize DragHandle::sizeHint() const {
    // Only the height is proposed; the width stays whatever minimum the owner set.
    if (m_look == Look::Divider)
        return {minimumWidth(), 100};
    return QWidget::sizeHint();
}

double DragHandle::startDistance() const {
    // A corner waits for the pointer to travel the margin's 10 points; the other looks start after
    // 1 point.
    return m_look == Look::Corner ? kCornerMargin : 1;
}

void DragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    switch (m_look) {
    case Look::GrabBar: {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
        QColor capsule = AdaptiveColor::secondaryLabel(palette());
        capsule.setAlphaF(capsule.alphaF() * 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(capsule);
        // A 44 × 5 capsule centred in the handle, with a radius of half its height so both ends
        // are round.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 22, height() / 2.0 - 2.5, 44, 5), 2.5, 2.5);
        break;
    }
    case Look::Corner:
        painter.drawPixmap(QPoint(kCornerMargin, kCornerMargin),
                           SystemIcons::tinted(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                               kCornerSymbolSize, AdaptiveColor::secondaryLabel(palette()),
                                               devicePixelRatioF()));
        break;
    case Look::Divider: {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), palette().color(QPalette::Mid));
        painter.setRenderHint(QPainter::Antialiasing);
        QColor grip = palette().color(QPalette::PlaceholderText);
        grip.setAlphaF(0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grip);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 22, 4, 44), 2, 2);
        break;
    }
    }
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Kept in global coordinates, so the translation stays right even if the handle itself moves
    // while the owner acts on the drag.
    m_pressAt = event->globalPosition();
    // A new press never inherits the state of an earlier drag.
    m_dragging = false;
    event->accept();
    if (m_look == Look::GrabBar)
        setCursor(Qt::ClosedHandCursor);
    Q_EMIT pressed();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseMoveEvent(event);
    QPointF translation = event->globalPosition() - *m_pressAt;
    // A divider resizes sideways only, so vertical movement is dropped before the distance test.
    if (m_look == Look::Divider)
        translation.setY(0);
    // Example for a corner: a move of (6, 8) is 10 points away, not below 10, so the drag starts;
    // (3, 4) is 5 and is ignored. Once dragging, every move is reported, even back near the press
    // point.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < startDistance())
        return;
    m_dragging = true;
    Q_EMIT dragged(translation);
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    m_pressAt.reset();
    if (m_look == Look::GrabBar)
        setCursor(Qt::OpenHandCursor);
    // std::exchange clears the flag and yields its old value, so released fires only after a real
    // drag.
    if (std::exchange(m_dragging, false))
        Q_EMIT released();
}
