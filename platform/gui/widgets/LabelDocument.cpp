/*
 * Wraps one QTextDocument that the constructor sets up once, with its HTML, font, alignment, wrap
 * mode and a zero root-frame margin, and answers size and layout questions for a given width.
 */
#include "LabelDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>

LabelDocument::LabelDocument(const QString& html, const QFont& font, int alignment) {
    m_document.setUndoRedoEnabled(false);
    m_document.setDefaultFont(font);
    m_document.setHtml(html);
    QTextOption option = m_document.defaultTextOption();
    option.setAlignment(Qt::Alignment(alignment));
    // Qt::TextWordWrap among the flags chooses word wrapping; without it, lines break only where
    // the text itself breaks.
    option.setWrapMode((alignment & Qt::TextWordWrap) ? QTextOption::WordWrap : QTextOption::ManualWrap);
    m_document.setDefaultTextOption(option);
    QTextFrameFormat frame = m_document.rootFrame()->frameFormat();
    frame.setMargin(0);
    m_document.rootFrame()->setFrameFormat(frame);
    // The shaped glyphs do not depend on the width: kept, the paint draws its lines without shaping
    // them again.
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

void LabelDocument::layOut(qreal width) {
    // Setting the width lays the document out again, so an unchanged width skips that work.
    if (m_document.textWidth() != width)
        m_document.setTextWidth(width);
}

QSizeF LabelDocument::sizeForWidth(qreal width) {
    layOut(width);
    return m_document.size();
}

QSizeF LabelDocument::adjustedSize() {
    // adjustSize changes the text width, so the next sizeForWidth or layoutFor at another width
    // lays out again.
    m_document.adjustSize();
    return m_document.size();
}

QAbstractTextDocumentLayout* LabelDocument::layoutFor(qreal width) {
    layOut(width);
    return m_document.documentLayout();
}
