#include "ContentUnavailableView.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {
constexpr int kPictogramSize = 44;
}

ContentUnavailableView::ContentUnavailableView(const QString& systemImage, const QString& title,
                                               const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    m_pictogram = new QLabel(this);
    m_pictogram->setAlignment(Qt::AlignCenter);
    setSystemImage(systemImage);
    m_title = new ToneLabel(QString(), ToneLabel::Tone::Primary, this);
    m_title->setFont(designFont(textStyleDesignPoints(TextStyle::Title) - 6, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_description = new ToneLabel(QString(), ToneLabel::Tone::Secondary, this);
    m_description->setFont(textStyleFont(TextStyle::Callout));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    layout->addStretch(1);
    layout->addWidget(m_pictogram);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    FlatButton::Look look =
        FlatButton::prominent(palette().color(QPalette::Highlight), textStyleFont(TextStyle::Body), 32);
    look.fillWidth = false;
    m_action = new FlatButton(QString(), look, this);
    m_action->setMinimumWidth(120);
    m_action->hide();
    layout->addSpacing(6);
    layout->addWidget(m_action, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_action, &FlatButton::clicked, this, &ContentUnavailableView::actionTriggered);
    setTexts(title, description);
}

void ContentUnavailableView::setAction(const QString& label) {
    m_action->setText(label);
    m_action->setVisible(!label.isEmpty());
}

QString ContentUnavailableView::title() const {
    return m_title->text();
}

QString ContentUnavailableView::description() const {
    return m_description->text();
}

void ContentUnavailableView::setSystemImage(const QString& systemImage) {
    if (systemImage == m_systemImage && !m_pictogram->pixmap().isNull())
        return;
    m_systemImage = systemImage;
    drawPictogram();
}

// In the secondary tone, which reads at 4.5:1 on the look's backgrounds (the theme's dimmed
// rendering of a disabled icon read below 2:1); drawn again when the look changes.
void ContentUnavailableView::drawPictogram() {
    m_pictogram->setPixmap(m_systemImage.isEmpty()
                               ? QPixmap()
                               : SystemIcons::tinted(m_systemImage, kPictogramSize,
                                                     AdaptiveColor::secondaryLabel(palette()),
                                                     devicePixelRatioF()));
}

void ContentUnavailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_systemImage.isEmpty())
        drawPictogram();
}

void ContentUnavailableView::setTexts(const QString& title, const QString& description) {
    m_title->setText(title);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}
