#include "brief/BriefTextEditing.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Text with the caret written as "|" and a selection as "[...]".
struct Marked {
    QString text;
    int anchor = 0;
    int position = 0;
};

Marked unmark(QString marked) {
    Marked m;
    if (const int open = marked.indexOf(u'['); open >= 0) {
        marked.remove(open, 1);
        const int close = marked.indexOf(u']');
        marked.remove(close, 1);
        m.anchor = open;
        m.position = close;
    } else {
        const int caret = marked.indexOf(u'|');
        marked.remove(caret, 1);
        m.anchor = m.position = caret;
    }
    m.text = marked;
    return m;
}

QString mark(const QTextCursor& cursor) {
    QString text = cursor.document()->toPlainText();
    if (cursor.hasSelection()) {
        text.insert(cursor.selectionEnd(), u']');
        text.insert(cursor.selectionStart(), u'[');
    } else {
        text.insert(cursor.position(), u'|');
    }
    return text;
}

QTextCursor cursorIn(QTextDocument& document, const QString& marked) {
    const Marked m = unmark(marked);
    document.setPlainText(m.text);
    QTextCursor cursor(&document);
    cursor.setPosition(m.anchor);
    cursor.setPosition(m.position, QTextCursor::KeepAnchor);
    return cursor;
}

struct EditCase {
    const char* name;
    QString before;
    bool handled;
    QString after; // unchanged when not handled
};

class ReturnRulesTest : public testing::TestWithParam<EditCase> {};

TEST_P(ReturnRulesTest, ContinueOrEndNumberedParagraphs) {
    QTextDocument document;
    QTextCursor cursor = cursorIn(document, GetParam().before);
    const bool handled = BriefTextEditing::applyReturn(cursor, QTextCharFormat());
    EXPECT_EQ(handled, GetParam().handled);
    EXPECT_EQ(mark(cursor), handled ? GetParam().after : GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnRulesTest,
    testing::Values(EditCase{"ContinuesAtTheEnd", u"3. Facts|"_s, true, u"3. Facts\n4. |"_s},
                    EditCase{"EndsAnEmptyItem", u"3. Facts\n4. |"_s, true, u"3. Facts\n|"_s},
                    EditCase{"EndsAnEmptyItemInTheMiddle", u"1. a\n2. |\n3. c"_s, true, u"1. a\n|\n3. c"_s},
                    EditCase{"LastItemWithText", u"2. a|"_s, true, u"2. a\n3. |"_s},
                    EditCase{"ReplacesASelection", u"3. F[act]s"_s, true, u"3. F\n4. |s"_s},
                    EditCase{"AtTheVeryStart", u"|3. Facts"_s, true, u"\n4. |3. Facts"_s},
                    EditCase{"ValueNotDigits", u"007. Facts|"_s, true, u"007. Facts\n8. |"_s},
                    EditCase{"NeverRenumbersBelow", u"1. a|\n2. b"_s, true, u"1. a\n2. |\n2. b"_s},
                    EditCase{"NoPoint", u"3 Facts|"_s, false, {}},
                    EditCase{"NoSpace", u"3.Facts|"_s, false, {}},
                    EditCase{"LeadingSpace", u" 3. Facts|"_s, false, {}},
                    EditCase{"Parenthesised", u"(3) Facts|"_s, false, {}},
                    EditCase{"PlainText", u"Some text|"_s, false, {}},
                    EditCase{"LargestNumberIsNotNumbered", u"9223372036854775807. x|"_s, false, {}}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

class NumberParagraphTest : public testing::TestWithParam<EditCase> {};

TEST_P(NumberParagraphTest, NumbersAfterTheNearestNumberAbove) {
    QTextDocument document;
    QTextCursor cursor = cursorIn(document, GetParam().before);
    const bool changed = BriefTextEditing::numberParagraph(cursor, QTextCharFormat());
    EXPECT_EQ(changed, GetParam().handled);
    EXPECT_EQ(mark(cursor), changed ? GetParam().after : GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberParagraphTest,
    testing::Values(EditCase{"EmptyBrief", u"|"_s, true, u"1. |"_s},
                    EditCase{"AcrossBlankAndPlainParagraphs", u"1. a\n\nSome text\nNext|"_s, true,
                             u"1. a\n\nSome text\n2. Next|"_s},
                    EditCase{"TopOfTheText", u"Fi|rst\n3. b"_s, true, u"1. Fi|rst\n3. b"_s},
                    EditCase{"NoNumberAbove", u"a\nb\n|c"_s, true, u"a\nb\n1. |c"_s},
                    EditCase{"AlreadyNumbered", u"7. a|"_s, false, {}},
                    EditCase{"SelectionOverSeveralParagraphs", u"1. a\nb[c\nd]e"_s, true,
                             u"1. a\n2. b|c\nde"_s},
                    EditCase{"AboveTheLargestIsSkipped", u"5. a\n9223372036854775807. b\n|c"_s, true,
                             u"5. a\n9223372036854775807. b\n6. |c"_s}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(BriefBoldTest, APartlyBoldSelectionBecomesBoldThenRegular) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat boldFormat;
    boldFormat.setFontWeight(QFont::Bold);
    cursor.insertText(u"one "_s);
    cursor.insertText(u"two"_s, boldFormat);
    cursor.insertText(u" three"_s, QTextCharFormat());
    cursor.setPosition(0);
    cursor.setPosition(7, QTextCursor::KeepAnchor);

    const auto boldAt = [&](int position) {
        QTextCursor probe(&document);
        probe.setPosition(position + 1);
        return BriefTextEditing::isBold(probe.charFormat());
    };
    ASSERT_TRUE(BriefTextEditing::toggleBold(cursor));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(boldAt(i)) << i;
    EXPECT_FALSE(boldAt(8));
    ASSERT_TRUE(BriefTextEditing::toggleBold(cursor));
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(boldAt(i)) << i;

    QTextCursor empty(&document);
    EXPECT_FALSE(BriefTextEditing::toggleBold(empty));
    EXPECT_TRUE(BriefTextEditing::isBold(BriefTextEditing::toggledBold(QTextCharFormat())));
    EXPECT_FALSE(BriefTextEditing::isBold(BriefTextEditing::toggledBold(boldFormat)));
}

TEST(BriefFontTest, EveryRunTakesTheFontKeepingOnlyItsBoldness) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat italicSerif;
    italicSerif.setFontItalic(true);
    italicSerif.setFontFamilies({u"Serif"_s});
    italicSerif.setFontPointSize(9);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(40);
    cursor.insertText(u"slanted"_s, italicSerif);
    cursor.insertText(u"heavy"_s, bold);
    cursor.insertBlock();
    cursor.insertBlock(); // an empty paragraph keeps a style of its own

    QFont font(u"Sans"_s);
    font.setPointSizeF(22.5);
    BriefTextEditing::setFont(document, font);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.charFormat().fontPointSize(), 22.5);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            EXPECT_EQ(f.fontPointSize(), 22.5);
            EXPECT_FALSE(f.fontItalic());
            EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{u"Sans"_s});
            EXPECT_EQ(BriefTextEditing::isBold(f), it.fragment().text() == u"heavy"_s);
        }
    }
}

} // namespace
