/*
 * Builds a horizontal bar of a link pictogram, the case-number label and an options button whose
 * menu re-emits its two actions as the bar's changeCaseRequested and unlinkRequested signals. The
 * pictogram and the button icon are tinted with the palette's highlight colour at the widget's
 * device pixel ratio, so restyle runs once at construction and again after every palette change.
 * paintEvent draws the background and a one-pixel separator along the bottom edge.
 */
#include "LinkedCaseBar.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "text/PlainText.h"
#include "widgets/ElidingLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

LinkedCaseBar::LinkedCaseBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(6);
    m_link = new QLabel(this);
    m_number = new ElidingLabel(QString(), ToneLabel::Tone::Primary, this);
    m_number->setFont(designFont(textStyleDesignPoints(TextStyle::Caption), QFont::Medium));
    m_options = new QToolButton(this);
    m_options->setAutoRaise(true);
    // InstantPopup opens the menu on the first press, with no separate arrow to hit.
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setAccessibleName(QStringLiteral("Linked case options"));
    m_options->setToolTip(PlainText::toolTip(m_options->accessibleName()));
    // Hides the menu indicator that a button with a menu would otherwise draw, so only the
    // ellipsis icon shows.
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_options);
    QAction* change = menu->addAction(SystemIcons::icon(QStringLiteral("folder.badge.gearshape")),
                                      QStringLiteral("Change case\u2026"));
    QAction* unlink = menu->addAction(SystemIcons::icon(QStringLiteral("folder.badge.minus")),
                                      QStringLiteral("Unlink case"));
    connect(change, &QAction::triggered, this, &LinkedCaseBar::changeCaseRequested);
    connect(unlink, &QAction::triggered, this, &LinkedCaseBar::unlinkRequested);
    m_options->setMenu(menu);
    layout->addWidget(m_link);
    // Stretch factor 1 gives the number label all the spare width, pushing the options button to
    // the trailing edge.
    layout->addWidget(m_number, 1);
    layout->addSpacing(6);
    layout->addWidget(m_options);
    restyle();
}

void LinkedCaseBar::setCaseNumber(const QString& cnr) {
    m_number->setFullText(cnr);
}

QString LinkedCaseBar::caseNumber() const {
    // Reads back the full text given to setCaseNumber, not whatever the label currently shows.
    return m_number->fullText();
}

void LinkedCaseBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Tinted pixmaps are fixed images that do not follow the palette, so they must be rebuilt
    // here.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void LinkedCaseBar::restyle() {
    const qreal ratio = devicePixelRatioF();
    m_link->setPixmap(
        SystemIcons::tinted(QStringLiteral("link"), 11, palette().color(QPalette::Highlight), ratio));
    m_options->setIcon(SystemIcons::tinted(QStringLiteral("ellipsis.circle"), 14,
                                           palette().color(QPalette::Highlight), ratio));
    m_options->setIconSize(QSize(14, 14));
}

void LinkedCaseBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
    // Overdraws the last row of pixels with the separator colour, e.g. y = 29 on a 30-pixel-tall
    // bar.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AdaptiveColor::separator(palette()));
}
