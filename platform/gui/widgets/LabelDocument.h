#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextDocument>

class QAbstractTextDocumentLayout;

// A label's rich text laid out as QLabel lays out its own (the same document settings, so the same
// lines and sizes), again only when asked about another width: QLabel lays its text out a dozen times
// while a form is placed (each answer at a width followed by a layout at the old width again, three
// more after every resize) and parses it once more before its first paint. The shaped glyphs are kept
// too. The label keeps the sizes it was given (ToneLabel).
class LabelDocument {
public:
    // alignment as QLabel keeps it: the alignment, Qt::TextWordWrap when wrapped, Qt::TextExpandTabs.
    LabelDocument(const QString& html, const QFont& font, int alignment);

    // The document's size laid out for width (negative: unwrapped), as QTextDocument reports it.
    QSizeF sizeForWidth(qreal width);
    // The size QTextDocument::adjustSize settles on.
    QSizeF adjustedSize();

    // Laid out for width, ready to draw.
    QAbstractTextDocumentLayout* layoutFor(qreal width);

private:
    void layOut(qreal width);

    QTextDocument m_document;
};
