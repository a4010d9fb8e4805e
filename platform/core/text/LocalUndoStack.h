#pragma once

#include "BlockContent.h"
#include "ParagraphIdKeeper.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

// The undo history of what was typed on this computer into a document whose paragraphs a
// ParagraphIdKeeper keeps. Qt's own undo stack cannot leave out an edit made through a cursor, so a
// text merged in from another computer would become an undo step of its own; here such edits are
// made inside outside() and are never steps. A step records, by paragraph identity, what the
// paragraphs it touched held before and after it (and so which it made and which it removed).
// Undoing a step after a merge changes only those paragraphs: one the other computer changed since
// gets both changes when they touch different characters (BlockContent::merge), and otherwise
// keeps the other computer's text (the step is left undone there); a paragraph the step made is
// removed only while it still holds what was typed; one it removed comes back after the paragraph
// that preceded it, or where that one was. The other computer's paragraphs always stay.
//
// Steps: typing or deleting characters in one paragraph, each key going on where the last one
// ended, is one step until a pause of kTypingPause or the caret moves elsewhere; every other edit (Return, a
// paste, a change of look, a command) is a step of its own. At most kMaxSteps are kept, holding at most
// kMaxCharacters characters of text (before and after each, typing that goes on counted as it grows): past
// either bound the oldest steps go first, and the newest always stays, however large. Qt's own undo must be
// off (QTextDocument::setUndoRedoEnabled(false)).
class LocalUndoStack final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTypingPause{2000};
    static constexpr int kMaxSteps = 1000;
    static constexpr qsizetype kMaxCharacters = 8 * 1024 * 1024;

    // Child of the document; reads every paragraph once, then only those an edit touches.
    LocalUndoStack(QTextDocument* document, ParagraphIdKeeper* keeper,
                   std::shared_ptr<Clock> clock = Clock::system());

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    // Runs edits that were not typed here (a text merged from another computer): they are never a
    // step, and the steps recorded stay.
    void outside(const std::function<void()>& edits);

    // Takes back the last step that still changes something (steps whose paragraphs are all gone or
    // all changed on the other computer are passed over). Returns where the caret goes: after what
    // the step's first paragraph now holds; nothing when no step changed anything.
    std::optional<int> undo();
    std::optional<int> redo();
    // The next edit starts a step of its own.
    void closeStep() { m_typing = false; }
    // The caret is at `position` now: typing goes on in the same step only from where its last key
    // left the caret, so a caret moved elsewhere ends the step.
    void caretMovedTo(int position);

    // What block `blockNumber` holds, as last reported by the document.
    const BlockContent& contentAt(int blockNumber) const { return m_contents[size_t(blockNumber)]; }

Q_SIGNALS:
    void availabilityChanged();

private:
    struct Paragraph {
        ParagraphId id;
        BlockContent content;
    };
    struct Step {
        // The paragraphs the step replaced and those it left, in order; the paragraphs next to them.
        QList<Paragraph> before, after;
        ParagraphId precedingId, followingId;
        // Typing that later keys may continue.
        ParagraphId typingIn;
        int typingEnd = 0;
        QDateTime last;
        // The characters of text it holds.
        qsizetype size = 0;
    };

    void onChanged(const ParagraphIdKeeper::Change& change);
    void record(const ParagraphIdKeeper::Change& change, QList<Paragraph> before, QList<Paragraph> after);
    // Turns the document's paragraphs that `from` left into what `to` held; returns the caret's
    // place, nothing when nothing changed.
    std::optional<int> apply(const Step& step, const QList<Paragraph>& from, const QList<Paragraph>& to);
    BlockContent capture(int blockNumber) const;
    // Drops the oldest steps past the bounds.
    void bound();

    QPointer<QTextDocument> m_document;
    QPointer<ParagraphIdKeeper> m_keeper;
    std::shared_ptr<Clock> m_clock;
    // One per block, in order, as the blocks were after the last change reported.
    std::vector<BlockContent> m_contents;
    std::deque<Step> m_undo, m_redo;
    bool m_typing = false;
    int m_outside = 0;
};
