#include "ActivitySpinner.h"

#include "appearance/WindowAppearance.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
} // namespace

ActivitySpinner::ActivitySpinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ActivitySpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_step, m_color.isValid() ? m_color : AdaptiveColor::label(palette()));
}

void ActivitySpinner::paint(QPainter& painter, const QRectF& frame, int step, QColor color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.center());
    const qreal radius = qMin(frame.width(), frame.height()) / 2.0;
    for (int i = 0; i < kSpokes; ++i) {
        const int age = ((step - i) % kSpokes + kSpokes) % kSpokes;
        color.setAlphaF(qMax(0.18, 1.0 - age / qreal(kSpokes)));
        painter.setPen(QPen(color, qMax(1.5, radius * 0.18), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
    painter.restore();
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}
