#pragma once

#include "ParagraphId.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// Keeps every paragraph of a QTextDocument with an identity of its own (ParagraphIds) through the
// edits Qt makes, by these rules:
// - a paragraph keeps its identity while its text and look change;
// - Return splits a paragraph: the part holding the paragraph's start keeps the identity, the other
//   gets a new one (in the middle or at the end: the left keeps; at the very start of a paragraph:
//   the new empty paragraph before it gets the new one);
// - joining two paragraphs (Backspace or Delete at their boundary) keeps the first's;
// - a paste gives new identities to the paragraphs it makes (the paragraph pasted into keeps its own),
//   also when the pasted paragraphs carry identities of their own (copies of paragraphs elsewhere);
// - deleting a selection across paragraphs and typing over it keeps the first paragraph's identity;
//   the others are gone;
// - a paragraph without an identity (one made by setPlainText, or read from older text) gets a new one.
//
// Qt gives both parts of a split paragraph the same block format, so after an edit the keeper decides
// each touched paragraph's identity from the document's change report (which paragraphs the change
// replaced, where it began, what it removed and added); a keystroke costs the paragraphs it touched,
// never a pass over the document. It writes what it decided into the blocks' formats in settle(),
// which it runs itself when the document reports its edit complete (contentsChanged); the document
// cannot be edited while it reports a change (contentsChange), so a change's identities are in the
// blocks only from then on. Whoever reads identities from the blocks in a slot of a change signal (the
// text view's textChanged is one) calls settle() first. The keeper's writes join the edit they follow
// on Qt's own undo stack, so Qt's undo takes both back together.
class ParagraphIdKeeper final : public QObject {
    Q_OBJECT

public:
    // What one edit did, with the identities the keeper gave: the paragraphs now numbered first to
    // first + count - 1 replaced the paragraphs `before` (their identities, in their order).
    // `position`, `removed` and `added` are the document's own report of the characters.
    struct Change {
        int first = 0;
        int count = 0;
        QList<ParagraphId> before;
        int position = 0;
        int removed = 0;
        int added = 0;
    };

    // Child of the document. Paragraphs that hold no identity, or one an earlier paragraph holds,
    // get new ones at once.
    explicit ParagraphIdKeeper(QTextDocument* document);

    // Writes the identities decided since the last call into the blocks' formats.
    void settle();

    // Runs `edits` so that a paragraph they make keeps the identity its block format carries when no
    // other paragraph holds it (a paragraph shown from another computer's text, or one an undo
    // restores). Everything else follows the rules above.
    void carrying(const std::function<void()>& edits);

    // Return as a text view makes it (the selection replaced by a paragraph break; the new
    // paragraph in the formats of the one split), also in an empty paragraph. There a view's own
    // Return resets a block format that is not the default (an identity makes it so) and makes no
    // paragraph the first time, so a view whose paragraphs have identities makes its Return here.
    static void insertParagraphBreak(QTextCursor& cursor);

    // The identity of the block with this number, as decided (settled or not); null out of range.
    ParagraphId idAt(int blockNumber) const;
    // The number of the block holding `id`, or -1. A pass over a list of numbers, not over the blocks.
    int blockNumberOf(ParagraphId id) const;
    bool holds(ParagraphId id) const { return m_held.contains(id.value); }
    int paragraphCount() const { return int(m_paragraphs.size()); }

Q_SIGNALS:
    // After every edit of the document other than the keeper's own, once it has decided the
    // identities of the paragraphs the edit touched.
    void changed(const ParagraphIdKeeper::Change& change);

private:
    struct Paragraph {
        ParagraphId id;
        int length = 0;
    };

    void onContentsChange(int position, int removed, int added);
    // Takes the blocks' identities as they are where they are valid and unique, new ones elsewhere.
    void rescan();
    ParagraphId fresh();
    void markForWriting(int blockNumber);

    QPointer<QTextDocument> m_document;
    // One per block, in order, as the blocks were after the last change reported.
    std::vector<Paragraph> m_paragraphs;
    QSet<quint64> m_held;
    // Blocks whose format does not hold the identity decided for them yet.
    std::vector<int> m_unwritten;
    bool m_writing = false;
    bool m_carrying = false;
    bool m_layoutReset = false;
};
