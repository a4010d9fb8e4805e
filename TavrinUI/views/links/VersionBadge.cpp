#include "links/VersionBadge.h"

#include "design/DesignFont.h"

#include <QPainter>
#include <QPainterPath>

VersionBadge::VersionBadge(const QString& version, QWidget* parent)
    : ToneLabel(version, ToneLabel::Tone::Secondary, parent) {
    QFont font = textStyleFont(TextStyle::Caption);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Monospace); // digits of even width
    setFont(font);
    setContentsMargins(8, 3, 8, 3);
    setAccessibleName(QStringLiteral("App version ") + version);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    adjustSize();
}

void VersionBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // It may sit over the white paper or the grey around it: the capsule is the window's own
        // colour, nearly opaque, so the text reads on either in both looks.
        QColor ground = palette().color(QPalette::Window);
        ground.setAlphaF(0.92f);
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(0.06f);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, ground);
        painter.fillPath(capsule, tint);
    }
    ToneLabel::paintEvent(event);
}
