/*
 * Lays out suggestion chips in rows, with ActsTexts::flowRows choosing which strings share a row.
 * Every chip is a FlatButton with the same look, and a click passes that chip's text to onTap.
 */
#include "FlowSuggestions.h"

#include "ActsStyle.h"
#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "widgets/FlatButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

FlowSuggestions::FlowSuggestions(const QStringList& items, std::function<void(const QString&)> onTap,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    FlatButton::Look chip;
    chip.text = AdaptiveColor::label(palette());
    chip.fill = ActsStyle::secondaryFill(palette());
    chip.font = textStyleFont(TextStyle::Caption);
    // The chip is the font's line height plus 12 tall, and its corner radius of half that height
    // makes the ends fully round.
    chip.height = QFontMetrics(chip.font).height() + 12;
    chip.cornerRadius = chip.height / 2.0;
    chip.fillWidth = false;
    for (const QStringList& row : ActsTexts::flowRows(items)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (const QString& text : row) {
            auto* button = new FlatButton(text, chip, this);
            // The minimum width is the text's advance plus 22, so the text is never clipped
            // against the rounded ends.
            button->setMinimumWidth(QFontMetrics(chip.font).horizontalAdvance(text) + 22);
            // The lambda copies both the callback and the text, so each chip keeps its own string.
            connect(button, &QAbstractButton::clicked, this, [onTap, text] { onTap(text); });
            line->addWidget(button);
            m_chips.append(button);
        }
        // The trailing stretch pushes each row's chips to the leading edge.
        line->addStretch(1);
        lines->addLayout(line);
    }
}
