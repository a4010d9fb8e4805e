#include "LineClampLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

LineClampLabel::LineClampLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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

QStringList LineClampLabel::linesAt(int width) const {
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    // A hard line break (a passage lifted from two lines of a page) ends a line: left in a line's
    // text, it would be drawn as two lines in the room of one, over its neighbours.
    QString text = m_text;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar breakChar : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator)})
        text.replace(breakChar, QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest, cut with an ellipsis when it does not fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int LineClampLabel::heightForWidth(int width) const {
    return int(linesAt(width).size()) * fontMetrics().lineSpacing();
}

QSize LineClampLabel::sizeHint() const {
    const int width = std::min(fontMetrics().horizontalAdvance(m_text) + 1, 400);
    return {width, heightForWidth(width)};
}

QSize LineClampLabel::minimumSizeHint() const {
    return {20, m_text.isEmpty() ? 0 : fontMetrics().lineSpacing()};
}

void LineClampLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fontMetrics().lineSpacing();
    }
}

void LineClampLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
