/*
 * Splits the items into two rows with rows(), creates a flat button per item and stacks the rows
 * in a vertical column, each row ending in a stretch so its chips sit at the leading edge. All
 * chips share one stylesheet tinted from the palette's highlight colour, and a click emits tapped
 * with that chip's text. m_chips holds the buttons top row first, in item order.
 */
#include "links/FlowChips.h"

#include "design/DesignFont.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

std::pair<QStringList, QStringList> FlowChips::rows(const QStringList& items) {
    // Rounds up for the first row: 5 items give 3 and 2, 4 give 2 and 2, 1 gives 1 and none, 0
    // gives two empty lists.
    const qsizetype first = (items.size() + 1) / 2;
    return {items.mid(0, first), items.mid(first)};
}

FlowChips::FlowChips(QStringList items, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto [top, bottom] = rows(items);
    QFont font = textStyleFont(TextStyle::Caption);
    font.setWeight(QFont::Medium);
    // The accent is read once here, so the stylesheet keeps the colour current at construction.
    const QColor accent = palette().color(QPalette::Highlight);
    // Radius is half the font height plus 6, matching the 6-pixel vertical padding for pill-shaped
    // ends; the tint alpha is 33 of 255 at rest and 70 while pressed.
    const QString style = QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: 6px 11px;"
                                         " background: rgba(%2, %3, %4, 33); color: palette(text); }"
                                         "QPushButton:pressed { background: rgba(%2, %3, %4, 70); }")
                              .arg(QFontMetrics(font).height() / 2 + 6)
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue());
    for (const QStringList& row : {top, bottom}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (const QString& item : row) {
            auto* chip = new QPushButton(item, this);
            chip->setFont(font);
            chip->setFlat(true);
            // Without this, a chip inside a dialog could become the default button and respond to
            // Enter.
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(style);
            // item is captured by value, so each chip emits its own text.
            connect(chip, &QPushButton::clicked, this, [this, item] { Q_EMIT tapped(item); });
            line->addWidget(chip);
            m_chips.append(chip);
        }
        line->addStretch(1);
        column->addLayout(line);
    }
}
