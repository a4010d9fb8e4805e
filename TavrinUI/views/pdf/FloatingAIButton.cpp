#include "FloatingAIButton.h"

#include "GlassControl.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"

#include <QPainter>

FloatingAIButton::FloatingAIButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Ask about this document"));
    setToolTip(QString());
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

bool FloatingAIButton::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    const double radius = kDiameter / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

int FloatingAIButton::pictogramSide() {
    return int(textStyleDesignPoints(TextStyle::Title) * 22 / 28);
}

void FloatingAIButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()).adjusted(1, 0.5, -1, -2)); // room for the shadow below
    GlassControl::paint(painter, circle, palette(), underMouse(), isDown());
    // The title-2 style is 22 points; the pictogram takes that size, semibold weight being its stroke.
    const int side = pictogramSide();
    const QPixmap sparkles = SystemIcons::tinted(QStringLiteral("sparkles"), side,
                                                 palette().color(QPalette::Highlight), devicePixelRatioF());
    painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), sparkles);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}
