#include "BannerStrip.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

BannerStrip::BannerStrip(QColor light, QColor dark, qreal alpha, QWidget* parent)
    : QWidget(parent), m_light(light), m_dark(dark), m_alpha(alpha) {}

void BannerStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Window).lightness() < 128 ? m_dark : m_light;
    tint.setAlphaF(m_alpha);
    painter.fillRect(rect(), tint);
    painter.fillRect(QRect(0, height() - 1, width(), 1), AdaptiveColor::separator(palette()));
}

std::pair<QHBoxLayout*, ToneLabel*> BannerStrip::addWarningRow() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    auto* warning = new QLabel(this);
    warning->setPixmap(SystemIcons::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(16, 16));
    auto* note = new ToneLabel(QString(), ToneLabel::Tone::Primary, this);
    note->setFont(textStyleFont(TextStyle::Footnote));
    note->setWordWrap(true);
    layout->addWidget(warning, 0, Qt::AlignVCenter);
    layout->addWidget(note, 1, Qt::AlignVCenter);
    return {layout, note};
}
