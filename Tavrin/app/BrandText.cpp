/*
 * Builds a QTextDocument from styled runs at a fixed width with extra line spacing, then measures
 * and paints it. Callers lay the text out once with layoutText and pass the same document and
 * spacing to textHeight and drawText.
 */
#include "BrandText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

// Wrapped text laid out at a fixed width, with extra space between lines.
std::unique_ptr<QTextDocument> layoutText(const QList<TextRun>& runs, qreal width, qreal lineSpacing,
                                          Qt::Alignment alignment) {
    auto document = std::make_unique<QTextDocument>();
    // Zero margin, so the text starts exactly at the point drawText is given and textHeight
    // includes no padding.
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    // With no runs, the document keeps its default font.
    if (!runs.isEmpty())
        document->setDefaultFont(runs.first().font);
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    // LineDistanceHeight adds lineSpacing below every line, including the last; textHeight takes
    // that last amount back off.
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    block.setAlignment(alignment);
    cursor.setBlockFormat(block);
    for (const TextRun& run : runs) {
        QTextCharFormat format;
        format.setFont(run.font);
        format.setForeground(run.color);
        // A fully transparent background is left unset, so nothing is painted behind the run.
        if (run.background.alpha() > 0)
            format.setBackground(run.background);
        cursor.insertText(run.text, format);
    }
    document->setTextWidth(width);
    return document;
}

// Height of laid-out text without the extra spacing after its last line.
qreal textHeight(const QTextDocument& document, qreal lineSpacing) {
    // Clamped at 0 so that subtracting the spacing can never give a negative height.
    return qMax<qreal>(0, document.documentLayout()->documentSize().height() - lineSpacing);
}

void drawText(QPainter& painter, const QTextDocument& document, QPointF at) {
    painter.save();
    // The layout draws from its own origin, so the translation puts the text's top-left at the
    // given point; save and restore keep the caller's transform.
    painter.translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}
