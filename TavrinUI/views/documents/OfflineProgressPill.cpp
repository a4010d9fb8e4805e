/*
 * Lays out a small spinner and a caption label, and paints itself as a nearly opaque capsule with
 * a separator-coloured outline. setProgress replaces the label text via
 * DocumentTexts::offlineProgress and resizes the widget to fit it.
 */
#include "OfflineProgressPill.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "documents/DocumentTexts.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

OfflineProgressPill::OfflineProgressPill(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(8);
    m_spinner = new ActivitySpinner(14, this);
    m_label = new ToneLabel(QString(), ToneLabel::Tone::Primary, this);
    m_label->setFont(textStyleFont(TextStyle::Caption));
    layout->addWidget(m_spinner);
    layout->addWidget(m_label);
}

void OfflineProgressPill::setProgress(qint64 completed, qint64 total) {
    m_label->setText(DocumentTexts::offlineProgress(completed, total));
    // adjustSize resizes the widget to its new size hint, so its width tracks the new label text
    // instead of keeping the old width.
    adjustSize();
}

QString OfflineProgressPill::text() const {
    return m_label->text();
}

void OfflineProgressPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, keeping it inside the
    // widget rect.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height gives fully round ends; a 36-pixel-tall widget has a 35-pixel
    // frame and a radius of 17.5.
    capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    QColor fill = AdaptiveColor::groupedSectionBackground(palette());
    // An alpha of 0.96 lets whatever lies beneath show through very faintly.
    fill.setAlphaF(0.96);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(AdaptiveColor::separator(palette()), 1));
    painter.drawPath(capsule);
}
