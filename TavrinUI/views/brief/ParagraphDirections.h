#pragma once

#include <QObject>
#include <Qt>

class QString;
class QTextDocument;

// Tells a document's layout that every paragraph reads left to right while that is so. Unless told,
// the layout finds each paragraph's direction by reading its text, and it does that for every
// paragraph below an edit at each keystroke: in a brief of tens of thousands of paragraphs that was
// half of every key. Once any paragraph's text reads right to left (the first letter with a strong
// direction, as the layout itself decides), the layout goes back to reading the text, for the rest
// of the document's life: nothing is stored in the paragraphs, so undo, redo and the saved text
// never see it.
class ParagraphDirections final : public QObject {
public:
    // Looks at the whole document once; call it right after the document is filled.
    explicit ParagraphDirections(QTextDocument* document);

    // Whether the layout is told that every paragraph reads left to right.
    bool allLeftToRight() const { return m_allLeftToRight; }

    // The direction the layout finds in a paragraph's text.
    static Qt::LayoutDirection naturalDirection(const QString& text);

private:
    void look(int from, int to);

    QTextDocument* m_document;
    bool m_allLeftToRight = true;
};
