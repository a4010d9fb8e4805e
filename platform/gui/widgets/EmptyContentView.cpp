/*
 * Builds a vertical stack of pictogram, title and description between two stretches, so the group
 * sits in the middle, and fills it through setContent. The pictogram is a pixmap tinted with the
 * palette's secondary label colour, so the image name is kept and the pixmap drawn again when the
 * palette changes.
 */
#include "EmptyContentView.h"

#include "ToneLabel.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

EmptyContentView::EmptyContentView(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new ToneLabel({}, ToneLabel::Tone::Primary, this)),
      m_description(new ToneLabel({}, ToneLabel::Tone::Secondary, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    layout->addSpacing(6);
    m_title->setFont(designFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_description->setFont(textStyleFont(TextStyle::Callout));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // Capped at 420 so a long description wraps into a column instead of one wide line.
    m_description->setMaximumWidth(420);
    // In a row between stretches rather than aligned: an aligned label gets its one-line height.
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(1);
    // A stretch factor of 100 against 1 on each side gives the label nearly the whole row, up to
    // its maximum width.
    descriptionRow->addWidget(m_description, 100);
    descriptionRow->addStretch(1);
    layout->addLayout(descriptionRow);
    layout->addStretch(1);
}

void EmptyContentView::setContent(const QString& systemImage, const QString& title, const QString& description) {
    m_systemImage = systemImage;
    m_title->setText(title);
    m_description->setText(description);
    // An empty description hides its label so it takes no spacing.
    m_description->setVisible(!description.isEmpty());
    paintIcon();
}

QString EmptyContentView::title() const {
    return m_title->text();
}

QString EmptyContentView::description() const {
    return m_description->isHidden() ? QString() : m_description->text();
}

void EmptyContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tint is baked into the pixmap, so a new palette needs a new pixmap.
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

void EmptyContentView::paintIcon() {
    // An empty name shows no pictogram rather than asking for an image.
    if (m_systemImage.isEmpty()) {
        m_icon->clear();
        return;
    }
    m_icon->setPixmap(SystemIcons::tinted(m_systemImage, 44, AdaptiveColor::secondaryLabel(palette()),
                                          devicePixelRatioF()));
}
