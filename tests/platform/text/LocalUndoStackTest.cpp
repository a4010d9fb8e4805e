/*
 * Tests LocalUndoStack, an undo history over a QTextDocument that records only local typing; edits
 * made inside outside() are applied but never become steps, and they survive undo and redo. The
 * fixture builds the document with Qt's own undo off, a ParagraphIdKeeper for paragraph identities
 * and a ManualClock that the stack reads. type() advances that clock 100 ms per key, so the
 * typing-pause rule can be driven. The tests cover how typing is grouped into steps, how undo
 * merges with other computers' changes to the same paragraph, restored paragraph identities, and
 * the bounds on steps and characters.
 */
#include "text/LocalUndoStack.h"

#include "NoLayout.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A document typed into here and changed from "the other computer" (edits made inside outside()).
class LocalUndoStackTest : public testing::Test {
protected:
    QTextDocument document;
    // Time moves only when a test advances it, so pauses are exact and repeatable.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Both are set by start() and stay null until it is called.
    ParagraphIdKeeper* keeper = nullptr;
    LocalUndoStack* stack = nullptr;

    void start(const QStringList& paragraphs) {
        // With the document's own undo off, LocalUndoStack's history is the only one kept.
        document.setUndoRedoEnabled(false);
        document.setPlainText(paragraphs.join(u'\n'));
        // The keeper is made first because the stack is built over it.
        keeper = new ParagraphIdKeeper(&document);
        stack = new LocalUndoStack(&document, keeper, clock);
    }
    QStringList text() const { return document.toPlainText().split(u'\n'); }
    QTextCursor at(int block, int offset) {
        QTextCursor cursor(&document);
        const QTextBlock b = document.findBlockByNumber(block);
        // An offset of -1 means the end of the block: length() counts the block's separator, so
        // "Facts" has length 6 and lands at position + 5.
        cursor.setPosition(b.position() + (offset < 0 ? b.length() - 1 : offset));
        return cursor;
    }
    // Typed key by key, a tenth of a second apart.
    void type(int block, int offset, const QString& keys) {
        QTextCursor cursor = at(block, offset);
        // '\n' presses Return, '\b' presses Backspace, and any other character is typed.
        for (const QChar key : keys) {
            if (key == u'\n')
                cursor.insertBlock();
            else if (key == u'\b')
                cursor.deletePreviousChar();
            else
                cursor.insertText(QString(key));
            // Keys 100 ms apart keep continuous typing in one step unless a test adds a pause.
            clock->advance(100ms);
        }
    }
    // Edits made here are applied through the stack's outside(), so they never become steps.
    void fromElsewhere(const std::function<void()>& edits) { stack->outside(edits); }
    // Looks up a paragraph's identity by block number, so tests can check that undo restores the
    // same identity.
    ParagraphId idOf(int block) const { return keeper->idAt(block); }
};

TEST_F(LocalUndoStackTest, TypingInOneParagraphIsOneStepUntilAPauseOrAnotherPlace) {
    start({u"Facts"_s, u"Grounds"_s});
    type(0, -1, u" of the case"_s);
    // A pause of kTypingPause ends the step, so " here" becomes a step of its own.
    clock->advance(LocalUndoStack::kTypingPause);
    type(0, -1, u" here"_s);
    // Typing in another paragraph starts a new step; the Return and the typing in the new
    // paragraph after it are two more.
    type(1, 0, u"The "_s);
    type(1, -1, u"\n"_s);
    // Backspaces within the same paragraph stay in its step, so erasing "Relief" and typing
    // "Prayer" undo together.
    type(2, 0, u"Relief\b\b\b\b\b\bPrayer"_s);
    ASSERT_EQ(text(), (QStringList{u"Facts of the case here"_s, u"The Grounds"_s, u"Prayer"_s}));

    const QList<QStringList> steps = {
        {u"Facts of the case here"_s, u"The Grounds"_s, QString()},
        {u"Facts of the case here"_s, u"The Grounds"_s},
        {u"Facts of the case here"_s, u"Grounds"_s},
        {u"Facts of the case"_s, u"Grounds"_s},
        {u"Facts"_s, u"Grounds"_s},
    };
    for (const QStringList& expected : steps) {
        ASSERT_TRUE(stack->undo());
        EXPECT_EQ(text(), expected);
    }
    EXPECT_FALSE(stack->canUndo());
    EXPECT_FALSE(stack->undo());
    // Undo ended at the starting text (the last entry), so redo starts from the one before it and
    // walks back to steps[0]; the final redo brings back the full text.
    for (qsizetype i = steps.size() - 2; i >= 0; --i) {
        ASSERT_TRUE(stack->redo());
        EXPECT_EQ(text(), steps[i]);
    }
    ASSERT_TRUE(stack->redo());
    EXPECT_EQ(text(), (QStringList{u"Facts of the case here"_s, u"The Grounds"_s, u"Prayer"_s}));
    EXPECT_FALSE(stack->canRedo());
}

TEST_F(LocalUndoStackTest, ACaretMovedElsewhereEndsTheTypingStep) {
    start({u"ab"_s});
    type(0, -1, u"cd"_s);
    // Position 4 is the end of "abcd", where typing left the caret, so the step continues.
    stack->caretMovedTo(4); // where the typing left it: the step goes on
    type(0, -1, u"ef"_s);
    stack->caretMovedTo(0);
    // Moving away ends the step, even though the caret comes back to where typing stopped.
    stack->caretMovedTo(6); // away and back: a new step
    type(0, -1, u"gh"_s);
    ASSERT_TRUE(stack->undo());
    EXPECT_EQ(text(), QStringList{u"abcdef"_s});
    ASSERT_TRUE(stack->undo());
    EXPECT_EQ(text(), QStringList{u"ab"_s});
}

TEST_F(LocalUndoStackTest, AnEditFromElsewhereIsNeverAStepAndStaysThroughUndoAndRedo) {
    start({u"Facts"_s, u"Grounds"_s});
    type(0, -1, u" here"_s);
    fromElsewhere([&] {
        QTextCursor cursor = at(0, -1);
        cursor.insertBlock();
        cursor.insertText(u"Typed on the other computer"_s);
    });
    // The paragraph inserted from elsewhere must keep this identity through the undo.
    const ParagraphId theirs = idOf(1);
    ASSERT_TRUE(stack->undo());
    EXPECT_EQ(text(), (QStringList{u"Facts"_s, u"Typed on the other computer"_s, u"Grounds"_s}));
    EXPECT_EQ(idOf(1), theirs);
    EXPECT_FALSE(stack->undo()) << "the arrival is not a step";
    ASSERT_TRUE(stack->redo());
    EXPECT_EQ(text(), (QStringList{u"Facts here"_s, u"Typed on the other computer"_s, u"Grounds"_s}));
}

struct SameParagraphCase {
    const char* name;
    // The other computer replaces the whole paragraph with changedThere after the local typing.
    QString typedHere;    // appended to "abc" here
    QString changedThere; // what the other computer then made of it
    QString afterUndo;
};

class LocalUndoSameParagraphTest : public LocalUndoStackTest,
                                   public testing::WithParamInterface<SameParagraphCase> {};

// The other computer changed the paragraph the step changed: both changes stay where they touch
// different characters; where they collide the other computer's text stays.
TEST_P(LocalUndoSameParagraphTest, UndoKeepsWhatTheOtherComputerChangedInTheParagraph) {
    const SameParagraphCase& c = GetParam();
    start({u"abc"_s, u"next"_s});
    type(0, -1, c.typedHere);
    fromElsewhere([&] {
        QTextCursor cursor = at(0, 0);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(c.changedThere);
    });
    // For example, with "X" typed and "RabcX" made there, undo takes out only X, giving "Rabc";
    // where the other computer replaced X with Z, its text wins.
    stack->undo();
    EXPECT_EQ(text(), (QStringList{c.afterUndo, u"next"_s}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalUndoSameParagraphTest,
    testing::Values(SameParagraphCase{"ApartAtTheStart", u"X"_s, u"RabcX"_s, u"Rabc"_s},
                    SameParagraphCase{"ApartInTheMiddle", u" and more"_s, u"aBc and more"_s, u"aBc"_s},
                    SameParagraphCase{"OverTheTypedText", u"X"_s, u"abcZ"_s, u"abcZ"_s},
                    SameParagraphCase{"TypedTextDeletedThere", u"XY"_s, u"abc"_s, u"abc"_s}),
    [](const testing::TestParamInfo<SameParagraphCase>& info) { return info.param.name; });

TEST_F(LocalUndoStackTest, AParagraphTypedHereAndChangedThereStaysWithoutWhatWasTypedHere) {
    start({u"one"_s, u"two"_s, u"three"_s});
    // The Return and the typing of "four" are two steps, the second in the paragraph the Return
    // made.
    type(2, -1, u"\nfour"_s);
    fromElsewhere([&] { at(3, 0).insertText(u"(theirs) "_s); });
    ASSERT_TRUE(stack->undo()); // the typing of "four"
    EXPECT_EQ(text(), (QStringList{u"one"_s, u"two"_s, u"three"_s, u"(theirs) "_s}));
    // The Return cannot be undone because the paragraph it made now holds the other computer's
    // text, so it is passed over.
    EXPECT_FALSE(stack->undo()) << "the Return made a paragraph that now holds their text";
    EXPECT_EQ(text(), (QStringList{u"one"_s, u"two"_s, u"three"_s, u"(theirs) "_s}));
}

TEST_F(LocalUndoStackTest, AJoinTakenBackBringsTheParagraphBackWithItsIdentity) {
    start({u"one"_s, u"two"_s, u"three"_s});
    const ParagraphId three = idOf(2);
    // Backspace at the start of "three" joins it into "two".
    type(2, 0, u"\b"_s);
    fromElsewhere([&] { at(0, 0).insertText(u"First: "_s); });
    ASSERT_TRUE(stack->undo());
    EXPECT_EQ(text(), (QStringList{u"First: one"_s, u"two"_s, u"three"_s}));
    // Undoing the join brings back the joined paragraph under its original identity, not a fresh
    // one.
    EXPECT_EQ(idOf(2), three);
    ASSERT_TRUE(stack->redo());
    EXPECT_EQ(text(), (QStringList{u"First: one"_s, u"twothree"_s}));
}

TEST_F(LocalUndoStackTest, AStepWhoseParagraphsAreAllGoneIsPassedOver) {
    start({u"one"_s, u"two"_s});
    type(0, -1, u"!"_s);
    type(1, -1, u"?"_s);
    fromElsewhere([&] {
        QTextCursor cursor = at(0, -1);
        // This selection runs from the end of paragraph 0 to the end of paragraph 1, so paragraph
        // 1, with the step typed into it, is removed entirely.
        cursor.setPosition(at(1, -1).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    ASSERT_EQ(text(), QStringList{u"one!"_s});
    // The step in the removed paragraph is skipped, so this single undo takes out the "!".
    ASSERT_TRUE(stack->undo());
    EXPECT_EQ(text(), QStringList{u"one"_s});
    EXPECT_FALSE(stack->canUndo());
}

TEST_F(LocalUndoStackTest, TheHistoryKeepsItsNewestStepsWithinItsBound) {
    start({u"0"_s});
    for (int i = 1; i <= LocalUndoStack::kMaxSteps + 5; ++i)
        type(i - 1, -1, u"\n"_s + QString::number(i % 10));
    int undone = 0;
    while (stack->undo())
        ++undone;
    // Only the newest kMaxSteps steps can be undone; the older ones were dropped.
    EXPECT_EQ(undone, LocalUndoStack::kMaxSteps);
    // Each line is two steps (its Return, its digit): the oldest 505 lines stay.
    EXPECT_EQ(document.blockCount(),
              1 + (2 * (LocalUndoStack::kMaxSteps + 5) - LocalUndoStack::kMaxSteps) / 2);
}

TEST_F(LocalUndoStackTest, TheHistoryHoldsAtMostItsBoundOfCharactersDroppingTheOldestSteps) {
    constexpr qsizetype K = LocalUndoStack::kMaxCharacters;
    // Each edit inserts that many characters at the start of one of three empty paragraphs, in lines of
    // a thousand; one that goes on is typed on where the last one ended, at once, so that it stays in
    // that step.
    struct Edit {
        int paragraph;
        qsizetype characters;
        bool goesOn = false;
    };
    // Worked cases: K/2 + K/2 + 1 passes K by one character, so the oldest K/2 step goes, leaving
    // 2 steps and K/2 x's. In the last case, K − 8 + 4 + 6 = K + 2 once the open step grows to 10,
    // so the first step is dropped and its K − 8 characters remain.
    const struct {
        const char* name;
        std::vector<Edit> edits;
        int steps;           // the steps left to undo
        qsizetype remaining; // the characters left once they are undone
    } cases[] = {
        {"exactly at the bound, every step stays", {{0, K / 2}, {1, K / 2}}, 2, 0},
        {"past it, the oldest step goes", {{0, K / 2}, {1, K / 2}, {2, 1}}, 2, K / 2},
        {"the newest step stays even when it alone is past the bound", {{0, 1}, {1, K + 1}}, 1, 1},
        {"typing that goes on counts as it grows", {{0, K - 8}, {1, 4}, {1, 6, true}}, 1, K - 8},
    };
    // Builds n x's in lines of a thousand: 2500 gives lines of 1000, 1000 and 500 joined by two
    // newlines, and the reserve counts those breaks.
    const auto lines = [](qsizetype characters) {
        QString text;
        text.reserve(characters + characters / 1000);
        for (qsizetype done = 0; done < characters; done += 1000) {
            if (done > 0)
                text.append(u'\n');
            text.append(QString(std::min<qsizetype>(1000, characters - done), u'x'));
        }
        return text;
    };
    // Qt's layout would shape the millions of characters.
    document.setDocumentLayout(new NoLayout(&document));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document.clear();
        // Each case gets a fresh keeper and stack over three empty paragraphs.
        start({QString(), QString(), QString()});
        // Newlines inserted into an earlier paragraph push later paragraphs to higher block
        // numbers; this tracks where each one starts now.
        int blocksBefore[3] = {0, 1, 2}; // where each paragraph starts now
        for (const Edit& edit : c.edits) {
            const int block = blocksBefore[edit.paragraph];
            // Closing the step before each new edit makes every edit a step of its own; an edit
            // that goes on skips this and inserts at the block's end instead.
            if (!edit.goesOn)
                stack->closeStep();
            const QString text = lines(edit.characters);
            at(block, edit.goesOn ? -1 : 0).insertText(text);
            for (int later = edit.paragraph + 1; later < 3; ++later)
                blocksBefore[later] += int(text.count(u'\n'));
        }
        int undone = 0;
        while (stack->undo())
            ++undone;
        EXPECT_EQ(undone, c.steps);
        // Only x's are counted, so the newlines between lines of a thousand do not affect the
        // total.
        EXPECT_EQ(document.toPlainText().count(u'x'), c.remaining);
        // The stack is deleted before the keeper it was built over.
        delete stack;
        delete keeper;
    }
}

} // namespace
