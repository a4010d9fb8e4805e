/*
 * Breaks the text into lines with a QTextLayout on every query and cuts after m_maxLines. The same
 * linesAt serves the height it asks for and the painting, so what is measured is what is drawn.
 * Each line is painted in its own row, one line spacing high.
 */
#include "LineClampLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

LineClampLabel::LineClampLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width, so layouts ask heightForWidth once they know the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void LineClampLabel::setMaxLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
    update();
}

void LineClampLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

namespace {

// The text with every line break as the one character a text layout breaks a line at. Each drawn
// line is one line of the layout: a break left inside one would draw two lines in its place.
QString withLineSeparators(const QString& text) {
    QString result = text;
    // CRLF goes first, so that one break becomes one separator and not two.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        // Line feed, vertical tab, form feed, carriage return, next line and paragraph separator
        // all become line separators.
        if ((u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2029)
            c = QChar::LineSeparator;
    }
    return result;
}

} // namespace

QStringList LineClampLabel::linesAt(int width) const {
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QString text = withLineSeparators(m_text);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 3, the first two lines are taken as laid out and the third holds the rest;
        // with maxLines 1, the first line already holds everything; 0 never enters this branch.
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest, cut with an ellipsis when it does not fit.
            const QString rest = text.mid(line.textStart()).simplified();
            // The rest was simplified, so its remaining breaks and runs of blanks are single
            // spaces here.
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Trimmed so blanks at a wrap point do not shift or widen a line.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int LineClampLabel::heightForWidth(int width) const {
    // Example: three lines at a line spacing of 17 give 51.
    return int(linesAt(width).size()) * fontMetrics().lineSpacing();
}

QSize LineClampLabel::sizeHint() const {
    // Asks for the unwrapped width plus one, at most 400, and the height those lines need.
    const int width = std::min(fontMetrics().horizontalAdvance(m_text) + 1, 400);
    return {width, heightForWidth(width)};
}

QSize LineClampLabel::minimumSizeHint() const {
    // 20 wide and one line tall, or no height at all for empty text.
    return {20, m_text.isEmpty() ? 0 : fontMetrics().lineSpacing()};
}

void LineClampLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fontMetrics().lineSpacing();
    }
}

void LineClampLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // New font metrics change the lines and so the height.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
