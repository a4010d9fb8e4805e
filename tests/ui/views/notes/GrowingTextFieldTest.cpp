#include "notes/GrowingTextField.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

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
TEST(GrowingTextField, LinesKeepTheirIdentitiesThroughReturn) {
    GrowingTextField field(QString());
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
