/*
 * Builds a ModeCapsule row holding a link symbol, a prompt of at most two wrapped lines, a "Link
 * here" button and a cancel button, forwarding the two buttons' clicks as linkHereClicked and
 * cancelClicked. Both icons are tinted from the palette and rebuilt when it changes. sizeHint asks
 * for the width that fits the prompt on one line, so a narrower layout makes the prompt wrap
 * instead of the bar growing.
 */
#include "links/LinkHereBar.h"

#include "design/DesignFont.h"
#include "icons/SystemIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

LinkHereBar::LinkHereBar(QWidget* parent) : ModeCapsule(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    QFont caption = textStyleFont(TextStyle::Caption);

    m_symbol = new QLabel(this);
    row->addWidget(m_symbol);

    m_prompt = new QLabel(this);
    // Plain text format shows the prompt literally, with no rich-text interpretation.
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    QFont medium = caption;
    medium.setWeight(QFont::Medium);
    m_prompt->setFont(medium);
    // Caps the prompt at two lines plus 2 pixels: with a 15-pixel line spacing the limit is 32
    // pixels, and any third line is cut off.
    m_prompt->setMaximumHeight(QFontMetrics(medium).lineSpacing() * 2 + 2);
    row->addWidget(m_prompt, 1);

    m_linkHere = new QPushButton(QStringLiteral("Link here"), this);
    QFont semibold = caption;
    semibold.setWeight(QFont::DemiBold);
    m_linkHere->setFont(semibold);
    m_linkHere->setAutoDefault(false);
    m_linkHere->setCursor(Qt::PointingHandCursor);
    // Colours come from the palette, so the button follows palette changes without refreshIcons;
    // the pressed state uses palette(dark).
    m_linkHere->setStyleSheet(
        QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                       " border: none; border-radius: 6px; padding: 4px 10px; }"
                       "QPushButton:pressed { background: palette(dark); }"));
    row->addWidget(m_linkHere);

    m_cancel = new QToolButton(this);
    m_cancel->setAutoRaise(true);
    m_cancel->setAccessibleName(QStringLiteral("Cancel linking"));
    m_cancel->setToolTip(QStringLiteral("Cancel linking"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_cancel);

    refreshIcons();
    connect(m_linkHere, &QPushButton::clicked, this, &LinkHereBar::linkHereClicked);
    connect(m_cancel, &QToolButton::clicked, this, &LinkHereBar::cancelClicked);
}

void LinkHereBar::setPrompt(const QString& prompt) {
    m_prompt->setText(prompt);
}

void LinkHereBar::refreshIcons() {
    const qreal ratio = devicePixelRatioF();
    m_symbol->setPixmap(
        SystemIcons::tinted(QStringLiteral("link"), 14, palette().color(QPalette::WindowText), ratio));
    // The cancel icon uses the placeholder-text colour, giving it a muted look next to the symbol.
    m_cancel->setIcon(QIcon(SystemIcons::tinted(QStringLiteral("xmark.circle.fill"), 16,
                                                palette().color(QPalette::PlaceholderText), ratio)));
}

void LinkHereBar::changeEvent(QEvent* event) {
    // The base class handles the event first, then only palette changes trigger rebuilding the
    // tinted pixmaps.
    ModeCapsule::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
}

QSize LinkHereBar::sizeHint() const {
    // Wide enough for the text on one line; the pane narrows it where there is no room, and the
    // text wraps to a second line.
    const QSize wrapped = ModeCapsule::sizeHint();
    // Measures the whole prompt as a single unwrapped line.
    const int oneLine = m_prompt->fontMetrics().horizontalAdvance(m_prompt->text()) + 2;
    // Swaps the prompt's own share of the width for its one-line width: a 300-pixel capsule hint,
    // a 120-pixel prompt hint and a 250-pixel line give 430; the height stays the wrapped hint's.
    return QSize(wrapped.width() - m_prompt->sizeHint().width() + oneLine, wrapped.height());
}
