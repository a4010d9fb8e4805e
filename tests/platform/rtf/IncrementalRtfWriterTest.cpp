#include "rtf/IncrementalRtfWriter.h"

#include "RtfTestSupport.h"
#include "rtf/RtfWriter.h"

#include <QRandomGenerator>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kScale = 0.75;

QTextCharFormat bold(bool on = true) {
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    return f;
}
QTextCharFormat italic() {
    QTextCharFormat f;
    f.setFontItalic(true);
    return f;
}
QTextCharFormat sized(qreal points) {
    QTextCharFormat f;
    f.setFontPointSize(points);
    return f;
}

// Seven paragraphs: numbered ones, bold and italic runs, one empty, text outside ASCII.
void writeBrief(QTextDocument& document) {
    document.setDefaultFont(QFont(u"DejaVu Sans"_s, 18));
    fill(document, {{{u"1. Facts of the "_s, false, false, 19.5}, {u"case"_s, true, false, 19.5}},
                    {{u"The appellant was "_s, false, false, 19.5}, {u"not heard"_s, false, true, 19.5}},
                    {},
                    {{u"2. Grounds: "_s, true, false, 19.5}, {u"धारा 302 — notice"_s, false, false, 19.5}},
                    {{u"3. Relief sought"_s, false, false, 30}},
                    {{u"Closing words of the brief."_s, false, false, 19.5}},
                    {{u"Last line"_s, true, false, 19.5}}});
}

QTextCursor range(QTextDocument& document, int from, int to) {
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor;
}
int blockStart(QTextDocument& document, int number) {
    return document.findBlockByNumber(number).position();
}

using Check = std::function<void(const char* step)>;
struct EditCase {
    const char* name;
    std::function<void(QTextDocument&, const Check&)> edit;

    friend void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }
};

// After every edit the cached writer gives what a fresh write of the whole document gives: a
// paragraph whose text, runs, style or neighbours changed is written anew.
class IncrementalRtfWriterTest : public testing::TestWithParam<EditCase> {};

TEST_P(IncrementalRtfWriterTest, WritesWhatAFreshWriteGivesAfterEachEdit) {
    QTextDocument document;
    writeBrief(document);
    IncrementalRtfWriter incremental(&document, kScale);
    ASSERT_EQ(incremental.write(), RtfWriter(kScale).write(document));
    const Check check = [&](const char* step) {
        EXPECT_EQ(incremental.write().toStdString(), RtfWriter(kScale).write(document).toStdString()) << step;
    };
    GetParam().edit(document, check);
    check("at the end");
}

INSTANTIATE_TEST_SUITE_P(
    Edits, IncrementalRtfWriterTest,
    testing::Values(
        EditCase{"TypingAndDeletingInAParagraph",
                 [](QTextDocument& d, const Check& check) {
                     QTextCursor c(&d);
                     c.setPosition(blockStart(d, 1) + 4);
                     c.insertText(u"x"_s);
                     check("typed");
                     c.deletePreviousChar();
                     check("deleted");
                     c.insertText(u"é"_s);
                 }},
        EditCase{"FormatsChangedWithoutChangingTheText",
                 [](QTextDocument& d, const Check& check) {
                     range(d, blockStart(d, 1) + 4, blockStart(d, 1) + 13).mergeCharFormat(bold());
                     check("bold inside a paragraph");
                     range(d, blockStart(d, 5), blockStart(d, 5) + 7).mergeCharFormat(sized(36));
                     check("size of a word");
                     range(d, blockStart(d, 0) + 3, blockStart(d, 4) + 2).mergeCharFormat(italic());
                     check("italic across paragraphs");
                     range(d, 0, d.characterCount() - 1).mergeCharFormat(sized(22.5));
                     check("the whole text resized");
                 }},
        EditCase{
            "AStyleChangeAtTheEndOfAParagraphReachesTheNext",
            [](QTextDocument& d, const Check& check) {
                // The next paragraph's bytes depend on the style the one before leaves.
                const QTextBlock first = d.findBlockByNumber(0);
                range(d, first.position() + first.length() - 5, first.position() + first.length() - 1)
                    .mergeCharFormat(bold(false));
                check("unbolded the end of the first paragraph");
                const QTextBlock sixth = d.findBlockByNumber(5);
                range(d, sixth.position(), sixth.position() + sixth.length() - 1).mergeCharFormat(bold());
            }},
        EditCase{"SplittingAndMergingParagraphs",
                 [](QTextDocument& d, const Check& check) {
                     QTextCursor c(&d);
                     c.setPosition(blockStart(d, 3) + 6);
                     c.insertBlock();
                     check("split");
                     c.deletePreviousChar();
                     check("merged again");
                     c.setPosition(blockStart(d, 1) - 1);
                     c.deleteChar();
                     check("the first two merged");
                     c.setPosition(blockStart(d, 2));
                     c.insertBlock();
                     c.insertBlock();
                 }},
        EditCase{"DeletingAndPastingSeveralParagraphs",
                 [](QTextDocument& d, const Check& check) {
                     range(d, blockStart(d, 1) + 3, blockStart(d, 4) + 5).removeSelectedText();
                     check("deleted across paragraphs");
                     QTextCursor c(&d);
                     c.setPosition(blockStart(d, 1) + 2);
                     c.insertText(u"one\ntwo\n\nthree"_s, bold());
                     check("pasted text");
                     c.insertFragment(
                         QTextDocumentFragment::fromHtml(u"<p><i>four</i></p><p>five <b>six</b></p>"_s));
                     check("pasted rich text");
                     range(d, 0, d.characterCount() - 1).removeSelectedText();
                 }},
        EditCase{"EmptyParagraphsTakeTheirOwnFormat",
                 [](QTextDocument& d, const Check& check) {
                     QTextCursor c(&d);
                     c.setPosition(blockStart(d, 2));
                     c.setBlockCharFormat(sized(40));
                     check("the empty paragraph's size");
                     c.mergeBlockCharFormat(bold());
                     check("and bold");
                     QTextCursor top(&d);
                     top.insertBlock();
                     top.movePosition(QTextCursor::Start);
                     top.setBlockCharFormat(sized(12));
                     check("an empty first paragraph");
                 }},
        EditCase{"UndoAndRedo",
                 [](QTextDocument& d, const Check& check) {
                     QTextCursor c(&d);
                     c.setPosition(blockStart(d, 4) + 3);
                     c.insertText(u"abc"_s);
                     range(d, blockStart(d, 3), blockStart(d, 5)).mergeCharFormat(italic());
                     c.setPosition(blockStart(d, 1) + 2);
                     c.insertBlock();
                     range(d, blockStart(d, 5), blockStart(d, 6) + 3).removeSelectedText();
                     check("four edits");
                     for (int i = 0; i < 4; ++i) {
                         d.undo();
                         check("undone");
                     }
                     for (int i = 0; i < 4; ++i) {
                         d.redo();
                         check("redone");
                     }
                 }},
        EditCase{"TheDocumentReplacedOrItsDefaultFontChanged",
                 [](QTextDocument& d, const Check& check) {
                     d.setDefaultFont(QFont(u"DejaVu Serif"_s, 21));
                     check("another default font");
                     d.setPlainText(u"plain\ntext"_s);
                     check("replaced");
                     d.clear();
                 }}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(IncrementalRtfWriterWalkTest, ARandomRunOfEditsAndUndoesNeverLeavesAStaleParagraph) {
    QTextDocument document;
    writeBrief(document);
    IncrementalRtfWriter incremental(&document, kScale);
    QRandomGenerator random(18);
    const QStringList texts{u"a"_s, u" "_s, u"\n"_s, u"word "_s, u"न्याय"_s, u"x\ny"_s, u"1. "_s};
    const QList<QTextCharFormat> formats{bold(),    bold(false), italic(),
                                         sized(15), sized(36),   QTextCharFormat()};
    for (int step = 0; step < 400; ++step) {
        const int size = document.characterCount() - 1;
        const int from = random.bounded(size + 1);
        const int to = std::min(size, from + random.bounded(40));
        QTextCursor cursor = range(document, from, to);
        switch (random.bounded(7)) {
        case 0:
        case 1:
            cursor.insertText(texts[random.bounded(texts.size())], formats[random.bounded(formats.size())]);
            break;
        case 2:
            cursor.removeSelectedText();
            break;
        case 3:
            cursor.mergeCharFormat(formats[random.bounded(formats.size())]);
            break;
        case 4:
            cursor.setBlockCharFormat(formats[random.bounded(formats.size())]);
            break;
        case 5:
            document.undo();
            break;
        default:
            document.redo();
            break;
        }
        // Several edits may come between two writes, as with a command's edits.
        if (random.bounded(3) == 0)
            continue;
        ASSERT_EQ(incremental.write().toStdString(), RtfWriter(kScale).write(document).toStdString())
            << "after step " << step;
    }
}

TEST(IncrementalRtfWriterWalkTest, AKeystrokeWritesOnlyItsOwnParagraphAnew) {
    QTextDocument document;
    document.setDefaultFont(QFont(u"DejaVu Sans"_s, 18));
    QTextCursor cursor(&document);
    for (int i = 0; i < 200; ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(u"%1. A paragraph of the brief, "_s.arg(i), i % 3 ? QTextCharFormat() : bold());
        cursor.insertText(u"with more words."_s, QTextCharFormat());
    }
    IncrementalRtfWriter incremental(&document);
    incremental.write();
    EXPECT_EQ(incremental.lastEncodedParagraphs(), 200);

    cursor.setPosition(document.findBlockByNumber(100).position() + 5);
    cursor.insertText(u"k"_s);
    EXPECT_EQ(incremental.write(), RtfWriter().write(document));
    EXPECT_EQ(incremental.lastEncodedParagraphs(), 1);
    cursor.insertBlock();
    EXPECT_EQ(incremental.write(), RtfWriter().write(document));
    EXPECT_EQ(incremental.lastEncodedParagraphs(), 2) << "both halves of the split paragraph";
}

} // namespace
