#include "links/VersionBadge.h"

#include "design/DesignFont.h"

#include <QPainter>
#include <QPainterPath>

VersionBadge::VersionBadge(const QString& version, QWidget* parent) : QLabel(version, parent) {
    setTextFormat(Qt::PlainText);
    QFont font = textStyleFont(TextStyle::Caption);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Monospace); // digits of even width
    setFont(font);
    setForegroundRole(QPalette::PlaceholderText);
    setContentsMargins(8, 3, 8, 3);
    setAccessibleName(QStringLiteral("App version ") + version);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    adjustSize();
}

void VersionBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, fill);
    }
    QLabel::paintEvent(event);
}
