#include "AccountRow.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "shell/ReaderShellState.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

AccountRow::AccountRow(ReaderShellState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);
    m_person = new QLabel(this);
    m_label = new ElidingLabel(QString(), ToneLabel::Tone::Secondary, this);
    m_label->setFont(textStyleFont(TextStyle::Footnote));
    m_signOut = new FlatButton(
        QStringLiteral("Sign Out"),
        FlatButton::plain(AdaptiveColor::systemRed(palette()),
                          designFont(textStyleDesignPoints(TextStyle::Footnote), QFont::Medium)),
        this);
    m_options = new QToolButton(this);
    m_options->setAutoRaise(true);
    m_options->setIconSize(QSize(16, 16));
    m_options->setAccessibleName(QStringLiteral("Account options"));
    m_options->setToolTip(QStringLiteral("Account options"));
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_options);
    m_deleteAccount =
        menu->addAction(SystemIcons::icon(QStringLiteral("trash")), QStringLiteral("Delete Account…"));
    m_options->setMenu(menu);

    layout->addWidget(m_person);
    layout->addWidget(m_label, 1);
    layout->addSpacing(8);
    layout->addWidget(m_signOut);
    layout->addWidget(m_options);

    connect(m_signOut, &FlatButton::clicked, this, [this] {
        if (m_state)
            m_state->signOut();
    });
    connect(m_deleteAccount, &QAction::triggered, this, [this] {
        if (m_state)
            m_state->requestDeleteAccount();
    });
    if (m_state)
        connect(m_state, &ReaderShellState::accountChanged, this, &AccountRow::refresh);
    refresh();
    restyle();
}

void AccountRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void AccountRow::restyle() {
    const QColor secondary = AdaptiveColor::secondaryLabel(palette());
    m_person->setPixmap(
        SystemIcons::tinted(QStringLiteral("person.crop.circle"), 18, secondary, devicePixelRatioF()));
    m_options->setIcon(
        SystemIcons::tinted(QStringLiteral("ellipsis.circle"), 16, secondary, devicePixelRatioF()));
    FlatButton::Look look = m_signOut->look();
    look.text = AdaptiveColor::systemRed(palette());
    m_signOut->setLook(look);
}

void AccountRow::refresh() {
    if (m_state)
        m_label->setFullText(m_state->account().accountLabel.value_or(QStringLiteral("Signed in")));
}

void AccountRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
    painter.fillRect(QRect(0, 0, width(), 1), AdaptiveColor::separator(palette()));
}
