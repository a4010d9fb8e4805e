#include "notes/GrowingTextField.h"

#include "text/LocalUndoStack.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

GrowingTextField::Lines linesOf(const QList<std::pair<quint64, QString>>& lines) {
    GrowingTextField::Lines out;
    for (const auto& [id, text] : lines)
        out.append({ParagraphId{id}, ParagraphContent::plain(text)});
    return out;
}

const GrowingTextField::Lines kABC = linesOf({{0xA, u"alpha"_s}, {0xB, u"bravo"_s}, {0xC, u"charlie"_s}});

// Lines that arrive from another computer are shown by identity: the caret stays with its line (at
// the same place in its text), or at the end of the line before where its line went; never inside
// the line after. Showing is no edit and no undo step.
TEST(GrowingTextFieldTest, ArrivingLinesKeepTheCaretWithItsLine) {
    struct Case {
        const char* name;
        GrowingTextField::Lines arriving;
        int line, offset; // where the caret was put: "bravo", after "br"
        int expectedLine, expectedOffset;
    } cases[] = {
        {"a line before removed", linesOf({{0xB, u"bravo"_s}, {0xC, u"charlie"_s}}), 1, 2, 0, 2},
        {"a line before added",
         linesOf({{0xD, u"new"_s}, {0xA, u"alpha"_s}, {0xB, u"bravo"_s}, {0xC, u"charlie"_s}}), 1, 2, 2, 2},
        {"its line changed before the caret",
         linesOf({{0xA, u"alpha"_s}, {0xB, u"a bravo"_s}, {0xC, u"charlie"_s}}), 1, 2, 1, 4},
        {"its line changed after the caret",
         linesOf({{0xA, u"alpha"_s}, {0xB, u"bravo!"_s}, {0xC, u"charlie"_s}}), 1, 2, 1, 2},
        {"its line deleted", linesOf({{0xA, u"alpha"_s}, {0xC, u"charlie"_s}}), 1, 2, 0, 5},
        {"the first line deleted", linesOf({{0xB, u"bravo"_s}, {0xC, u"charlie"_s}}), 0, 3, 0, 0},
        {"lines moved round it", linesOf({{0xC, u"charlie"_s}, {0xB, u"bravo"_s}, {0xA, u"alpha"_s}}), 1, 2,
         1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrowingTextField field{QString()};
        field.showLines(kABC);
        EXPECT_EQ(field.textCursor().position(), field.document()->characterCount() - 1)
            << "first shown: at the end";
        QTextCursor caret(field.document()->findBlockByNumber(c.line));
        caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, c.offset);
        field.setTextCursor(caret);
        QSignalSpy edits(&field, &GrowingTextField::linesEdited);

        field.showLines(c.arriving);
        EXPECT_EQ(field.lines(), c.arriving);
        const QTextCursor now = field.textCursor();
        EXPECT_EQ(now.blockNumber(), c.expectedLine);
        EXPECT_EQ(now.positionInBlock(), c.expectedOffset);
        EXPECT_TRUE(edits.isEmpty());
        EXPECT_FALSE(field.history()->canUndo());
    }
}

// Keys typed into the field: a line keeps its identity through typing, Return gives the new line one
// of its own (also in an empty line, where Qt's own Return would make none), and the caret goes back
// where an undone step was.
TEST(GrowingTextFieldTest, TypedLinesKeepTheirIdentitiesAndUndoTakesThemBack) {
    GrowingTextField field{QString()};
    field.show();
    field.showLines(kABC);
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, u"delta"_s);
    const GrowingTextField::Lines typed = field.lines();
    ASSERT_EQ(typed.size(), 5);
    EXPECT_EQ(typed.mid(0, 3), kABC);
    EXPECT_EQ(typed[3].content.text, QString());
    EXPECT_EQ(typed[4].content.text, u"delta"_s);
    EXPECT_FALSE(typed[3].id.isNull());
    EXPECT_FALSE(typed[4].id.isNull());
    EXPECT_NE(typed[3].id, typed[4].id);

    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field.lines(), typed.mid(0, 4) + linesOf({{typed[4].id.value, QString()}}));
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field.lines(), kABC);
    EXPECT_EQ(field.textCursor().position(), field.document()->characterCount() - 1);
    EXPECT_FALSE(field.history()->canUndo());
    QTest::keyClick(&field, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(field.lines(), typed) << "redone with the same identities";
}

QList<ParagraphId> ids(const GrowingTextField::Lines& lines) {
    QList<ParagraphId> out;
    for (const auto& line : lines)
        out.append(line.id);
    return out;
}

QStringList texts(const GrowingTextField::Lines& lines) {
    QStringList out;
    for (const auto& line : lines)
        out.append(line.content.text);
    return out;
}

void placeCaret(GrowingTextField& field, int line, bool atEnd) {
    QTextCursor cursor(field.document()->findBlockByNumber(line));
    if (atEnd)
        cursor.movePosition(QTextCursor::EndOfBlock);
    field.setTextCursor(cursor);
}

// A card's lines keep the identities they were shown with through Return, also in an empty line,
// and what the field hands back carries them.
TEST(GrowingTextFieldTest, LinesKeepTheirIdentitiesThroughReturn) {
    GrowingTextField field{QString()};
    field.show();
    const ParagraphId one = ParagraphId::make(), two = ParagraphId::make();
    field.showLines({{one, ParagraphContent::plain(u"one"_s)}, {two, ParagraphContent::plain(u"two"_s)}});
    ASSERT_EQ(ids(field.lines()), (QList<ParagraphId>{one, two}));
    QSignalSpy edited(&field, &GrowingTextField::linesEdited);

    // Return at the very start of a line: the new empty line above is the new one.
    placeCaret(field, 1, false);
    QTest::keyClick(&field, Qt::Key_Return);
    GrowingTextField::Lines lines = field.lines();
    ASSERT_EQ(texts(lines), (QStringList{u"one"_s, QString(), u"two"_s}));
    EXPECT_EQ(lines[0].id, one);
    EXPECT_EQ(lines[2].id, two);
    const ParagraphId made = lines[1].id;
    EXPECT_FALSE(made.isNull());
    EXPECT_NE(made, one);
    EXPECT_NE(made, two);

    // Return in that empty line makes another line, the first time.
    placeCaret(field, 1, false);
    QTest::keyClick(&field, Qt::Key_Return);
    lines = field.lines();
    ASSERT_EQ(texts(lines), (QStringList{u"one"_s, QString(), QString(), u"two"_s}));
    EXPECT_EQ(lines[0].id, one);
    EXPECT_EQ(lines[3].id, two);
    EXPECT_NE(lines[1].id, lines[2].id);
    EXPECT_TRUE(lines[1].id == made || lines[2].id == made);

    // Return in the middle: the left part keeps the line's identity.
    placeCaret(field, 0, true);
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Return);
    lines = field.lines();
    ASSERT_EQ(texts(lines).mid(0, 2), (QStringList{u"on"_s, u"e"_s}));
    EXPECT_EQ(lines[0].id, one);
    EXPECT_NE(lines[1].id, one);

    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).value<GrowingTextField::Lines>(), lines);
}

} // namespace
