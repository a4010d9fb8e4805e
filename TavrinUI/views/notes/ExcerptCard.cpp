/*
 * Builds the card's quote, Source button and delete button once, in the constructor. setCard then
 * only refreshes the quote's text; the buttons read m_card when clicked, so they always act on the
 * current card. paintEvent draws the tinted rounded frame and the accent bar from the palette at
 * each paint. changeEvent reapplies the one colour that was fixed when the parts were made. The
 * delete button asks for confirmation, but the context menu's Delete calls the panel at once.
 */
#include "ExcerptCard.h"

#include "CapsuleButton.h"
#include "CardDeletion.h"
#include "NotesStyle.h"
#include "icons/SystemIcons.h"
#include "notes/NotesPanelModel.h"
#include "widgets/AlertDialog.h"
#include "widgets/FlatButton.h"
#include "widgets/LineClampLabel.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ExcerptCard::ExcerptCard(NotesPanelModel& panel, WorkspaceObject card, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_card(std::move(card)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // A card with no text shows an empty quote rather than failing; the label cuts it at four
    // lines.
    m_quote = new LineClampLabel(m_card.text.value_or(QString()), 4, this);
    QFont italic = textStyleFont(TextStyle::Callout);
    italic.setItalic(true);
    m_quote->setFont(italic);
    column->addWidget(m_quote);

    auto* actions = new QHBoxLayout;
    const QColor tint = NotesStyle::accent(palette());
    FlatButton::Look look =
        FlatButton::plain(tint, designFont(textStyleDesignPoints(TextStyle::Caption), QFont::DemiBold));
    look.iconSize = 12;
    look.iconSpacing = 4;
    look.fillWidth = false;
    m_source = new FlatButton(QStringLiteral("Source"), look, this);
    m_source->setPictogram(QStringLiteral("arrow.up.right.square"));
    // The lambda reads m_card when clicked, not when connected, so a card swapped in by setCard is
    // the one opened.
    connect(m_source, &QAbstractButton::clicked, this, [this] { m_panel.openExcerptSource(m_card); });
    actions->addWidget(m_source);
    actions->addStretch(1);
    m_delete = new PictogramButton(QStringLiteral("trash"), 14, AdaptiveColor::tertiaryLabel(palette()),
                                   QStringLiteral("Delete"), this);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // m_confirm is a QPointer, so while the confirmation exists, further taps open no second
        // dialog.
        if (m_confirm)
            return;
        m_confirm = confirmCardDeletion(QStringLiteral("Delete this excerpt?"), m_panel, m_card.id, window());
    });
    actions->addWidget(m_delete);
    column->addLayout(actions);
}

void ExcerptCard::setCard(WorkspaceObject card) {
    // An identical card leaves the label untouched, so it does no needless relayout.
    if (card == m_card)
        return;
    m_card = std::move(card);
    m_quote->setText(m_card.text.value_or(QString()));
}

void ExcerptCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px hairline on whole pixels inside the widget instead of
    // blurring across its edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 12, 12);
    const QColor accent = NotesStyle::accent(palette());
    painter.fillPath(shape, NotesStyle::withAlpha(accent, 0.12));
    QPainterPath bar;
    // The bar runs 10 px in from the top and bottom; with height 100 it spans y 10 to 90, and max
    // keeps its height at zero for cards shorter than 20 px.
    bar.addRoundedRect(QRectF(0, 10, 4, std::max(0, height() - 20)), 2, 2);
    painter.fillPath(bar, accent);
    QPen pen(NotesStyle::hairline(palette(), 0.08), 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(shape, pen);
}

void ExcerptCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The id is copied when the menu opens, so the deletion targets that card even if setCard
    // swaps m_card while the menu is open.
    menu.addAction(SystemIcons::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
                   [this, id = m_card.id] { m_panel.deleteCard(id); });
    menu.exec(event->globalPos());
}

void ExcerptCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours of the parts are taken from the look when they are made.
    if (event->type() != QEvent::PaletteChange)
        return;
    m_delete->setColor(AdaptiveColor::tertiaryLabel(palette()));
    update();
}
