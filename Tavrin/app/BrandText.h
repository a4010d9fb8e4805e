#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextDocument>
#include <memory>

class QPainter;

// Text of the sign-in brand column and its sample cards, laid out once at a fixed width and drawn
// with a painter on any thread.

// One run of text with its font and colour, and optionally a background.
struct TextRun {
    QString text;
    QFont font;
    QColor color;
    QColor background = Qt::transparent;
};

// Wrapped text laid out at a fixed width, with extra space between lines.
std::unique_ptr<QTextDocument> layoutText(const QList<TextRun>& runs, qreal width, qreal lineSpacing,
                                          Qt::Alignment alignment = Qt::AlignLeft);

// Height of laid-out text without the extra spacing after its last line.
qreal textHeight(const QTextDocument& document, qreal lineSpacing);

void drawText(QPainter& painter, const QTextDocument& document, QPointF at);
