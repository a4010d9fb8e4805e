/*
 * Lays out a symbol, the name and a spinner between two equal stretches, so the group stays
 * vertically centred at any window height and is horizontally centred by its alignment.
 */
#include "LaunchSplash.h"

#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ToneLabel.h"

#include <QLabel>
#include <QVBoxLayout>

LaunchSplash::LaunchSplash(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);

    auto* symbol = new QLabel(this);
    // Drawn once here at 56 pixels, tinted with the palette's highlight colour at the device pixel
    // ratio the widget has while it is being built.
    symbol->setPixmap(SystemIcons::tinted(QStringLiteral("doc.text.magnifyingglass"), 56,
                                          palette().color(QPalette::Highlight), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    auto* name = new ToneLabel(QStringLiteral("Tavrin"), ToneLabel::Tone::Primary, this);
    QFont nameFont = textStyleFont(TextStyle::LargeTitle);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    // A 20-pixel spinner under the name.
    auto* spinner = new ActivitySpinner(20, this);

    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
