/*
 * Watches a document's paragraphs for right-to-left text and sets its default text direction to
 * left-to-right while every paragraph reads left-to-right. The constructor scans the whole
 * document once. After that, each content change rescans only the paragraphs it touched. The first
 * paragraph whose first strong character is right-to-left switches the default to automatic for
 * good, and later changes are no longer scanned.
 */
#include "ParagraphDirections.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

namespace {

void setDefaultDirection(QTextDocument& document, Qt::LayoutDirection direction) {
    QTextOption option = document.defaultTextOption();
    option.setTextDirection(direction);
    document.setDefaultTextOption(option);
}

} // namespace

ParagraphDirections::ParagraphDirections(QTextDocument* document) : QObject(document), m_document(document) {
    look(0, document->characterCount());
    if (m_allLeftToRight)
        setDefaultDirection(*document, Qt::LeftToRight);
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int, int charsAdded) {
        if (!m_allLeftToRight)
            return;
        // Every paragraph whose text changed lies in the changed range, undo and redo included.
        look(position, position + charsAdded);
        if (!m_allLeftToRight)
            setDefaultDirection(*m_document, Qt::LayoutDirectionAuto);
    });
}

// Returns the direction of the first strongly directional character, joining surrogate pairs so
// characters outside the basic plane count. Text with none, such as empty or digit-only text,
// counts as left-to-right.
Qt::LayoutDirection ParagraphDirections::naturalDirection(const QString& text) {
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t code = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        switch (QChar::direction(code)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LeftToRight;
}

void ParagraphDirections::look(int from, int to) {
    // The `<=` also checks a paragraph that starts exactly at `to`. The loop stops at the first
    // right-to-left paragraph, since one is enough to clear the flag.
    for (QTextBlock block = m_document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (naturalDirection(block.text()) == Qt::RightToLeft) {
            m_allLeftToRight = false;
            return;
        }
    }
}
