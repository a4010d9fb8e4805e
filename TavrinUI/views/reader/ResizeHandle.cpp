#include "ResizeHandle.h"

#include "reader/ReaderLayout.h"

#include <QMouseEvent>
#include <QPainter>

ResizeHandle::ResizeHandle(QWidget* parent) : QWidget(parent) {
    setFixedWidth(int(ReaderLayout::kDividerWidth));
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize ResizeHandle::sizeHint() const {
    return {int(ReaderLayout::kDividerWidth), 100};
}

void ResizeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    QColor line = palette().color(QPalette::Mid);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), line);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor grip = palette().color(QPalette::PlaceholderText);
    grip.setAlphaF(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grip);
    painter.drawRoundedRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 22, 4, 44), 2, 2);
}

void ResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressX = event->globalPosition().x();
    m_dragging = false;
    event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressX)
        return QWidget::mouseMoveEvent(event);
    const double translation = event->globalPosition().x() - *m_pressX;
    if (!m_dragging && std::abs(translation) < 1)
        return; // a drag starts after one point of movement
    m_dragging = true;
    Q_EMIT dragChanged(translation);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressX)
        return QWidget::mouseReleaseEvent(event);
    m_pressX.reset();
    if (std::exchange(m_dragging, false))
        Q_EMIT dragEnded();
}
