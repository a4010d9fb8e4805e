/*
 * Tests how BriefEditorView::showText merges a text arriving from another computer into the open
 * brief. rtfOf stamps each paragraph with a ParagraphId, and the cases show that the caret, the
 * selection, the unchanged blocks and the undo history follow those ids rather than positions.
 * open() builds a BriefModal whose save callback appends to sent, so a test can see what the
 * editor sends, and that a merge by itself sends nothing. The last test reads back every sent RTF
 * to check that each paragraph carries its own distinct id.
 */
#include "BriefViewTestSupport.h"
#include "brief/BriefModal.h"
#include "core/Settings.h"
#include "keyboard/UndoKeys.h"
#include "text/LocalUndoStack.h"
#include "text/ParagraphIdKeeper.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Para {
    QString text;
    quint64 id = 0;
    bool bold = false;
};

// Builds one block per Para, in bold or normal weight, and stamps the block's id through the
// cursor before writing the document out as RTF.
QByteArray rtfOf(const QList<Para>& paragraphs) {
    QTextDocument document;
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        QTextCharFormat look;
        look.setFontWeight(paragraphs[i].bold ? QFont::Bold : QFont::Normal);
        cursor.insertText(paragraphs[i].text, look);
        ParagraphIds::set(cursor, ParagraphId{paragraphs[i].id});
    }
    return BriefEditorView::toRTF(document);
}

// One entry per paragraph. An empty last paragraph still gives an empty final entry.
QStringList lines(const QTextDocument& document) {
    return document.toPlainText().split(u'\n');
}

class BriefEditorMergeTest : public testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    QList<QByteArray> sent;
    std::unique_ptr<BriefModal> modal;

    // Replaces any earlier modal, so each case in a loop starts from a freshly read brief. It
    // waits for the window to show and processes pending events so the editor is fully set up
    // before keys arrive.
    BriefEditorView& open(const QByteArray& rtf) {
        modal = std::make_unique<BriefModal>(
            rtf, BriefEditorView::ScrollBinding{}, [this](const QByteArray& bytes) { sent.append(bytes); },
            [] {}, settings);
        modal->resize(640, 420);
        modal->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(modal.get()));
        QCoreApplication::processEvents();
        return *modal->editor();
    }
    // The caret goes to an offset within a given paragraph: caretAt(1, 3) puts it in "bra|vo".
    void caretAt(int block, int offset) {
        QTextCursor cursor(editor().document()->findBlockByNumber(block));
        cursor.setPosition(cursor.position() + offset);
        editor().setTextCursor(cursor);
    }
    BriefEditorView& editor() { return *modal->editor(); }
};

struct CaretCase {
    const char* name;
    QList<Para> arriving;
    QStringList afterTypingZ;
};

// The caret stands in "bra|vo" when the other computer's text arrives; the next key lands where the
// caret stayed, never inside the paragraph that follows a deleted one.
TEST_F(BriefEditorMergeTest, TheCaretStaysWithItsParagraphOrWhereItWas) {
    const QList<Para> base = {{u"alpha"_s, 0xA}, {u"bravo"_s, 0xB}, {u"charlie"_s, 0xC}};
    const QList<CaretCase> cases = {
        {"AnotherParagraphChanged",
         {{u"alpha one"_s, 0xA}, {u"bravo"_s, 0xB}, {u"charlie"_s, 0xC}},
         {u"alpha one"_s, u"braZvo"_s, u"charlie"_s}},
        {"TextPutBeforeTheCaret",
         {{u"alpha"_s, 0xA}, {u"XXbravo"_s, 0xB}, {u"charlie"_s, 0xC}},
         {u"alpha"_s, u"XXbraZvo"_s, u"charlie"_s}},
        {"TextAddedAfterTheCaret",
         {{u"alpha"_s, 0xA}, {u"bravo two"_s, 0xB}, {u"charlie"_s, 0xC}},
         {u"alpha"_s, u"braZvo two"_s, u"charlie"_s}},
        {"TheCaretsStretchRewritten",
         {{u"alpha"_s, 0xA}, {u"brick"_s, 0xB}, {u"charlie"_s, 0xC}},
         {u"alpha"_s, u"brickZ"_s, u"charlie"_s}},
        {"ItsParagraphDeleted", {{u"alpha"_s, 0xA}, {u"charlie"_s, 0xC}}, {u"alphaZ"_s, u"charlie"_s}},
        {"ItsParagraphJoinedToTheOneBefore",
         {{u"alphabravo"_s, 0xA}, {u"charlie"_s, 0xC}},
         {u"alphabravoZ"_s, u"charlie"_s}},
        {"ItsParagraphJoinedToTheOneAfter",
         {{u"alpha"_s, 0xA}, {u"bravocharlie"_s, 0xC}},
         {u"alphaZ"_s, u"bravocharlie"_s}},
        {"ItAndEveryParagraphBeforeItDeleted", {{u"charlie"_s, 0xC}}, {u"Zcharlie"_s}},
        {"ANewParagraphBeforeIt",
         {{u"alpha"_s, 0xA}, {u"new"_s, 0xD}, {u"bravo"_s, 0xB}, {u"charlie"_s, 0xC}},
         {u"alpha"_s, u"new"_s, u"braZvo"_s, u"charlie"_s}},
        {"ItsParagraphMoved",
         {{u"bravo"_s, 0xB}, {u"alpha"_s, 0xA}, {u"charlie"_s, 0xC}},
         {u"braZvo"_s, u"alpha"_s, u"charlie"_s}},
    };
    // Typing Z after the merge shows where the caret ended up. If its paragraph is rewritten
    // ("bravo" to "brick"), the caret goes to the paragraph's end. If its paragraph is deleted,
    // the caret goes to the end of the one before, or to the start of the one after when nothing
    // is left before it ("Zcharlie").
    for (const CaretCase& c : cases) {
        open(rtfOf(base));
        caretAt(1, 3);
        ASSERT_TRUE(editor().showText(rtfOf(c.arriving))) << c.name;
        QTest::keyClicks(&editor(), u"Z"_s);
        EXPECT_EQ(lines(*editor().document()), c.afterTypingZ) << c.name;
    }
}

TEST_F(BriefEditorMergeTest, ASelectionKeepsBothEndsWithTheirParagraphs) {
    open(rtfOf({{u"alpha"_s, 0xA}, {u"bravo"_s, 0xB}, {u"charlie"_s, 0xC}}));
    QTextCursor selection(editor().document()->findBlockByNumber(0));
    selection.setPosition(2);
    // The selection runs from "al|pha" to "char|lie". After the merge, "bravo" is gone and a
    // paragraph is added in front, yet both ends stay in their own paragraphs.
    selection.setPosition(editor().document()->findBlockByNumber(2).position() + 4, QTextCursor::KeepAnchor);
    editor().setTextCursor(selection);
    editor().showText(rtfOf({{u"new"_s, 0xD}, {u"alpha"_s, 0xA}, {u"charlie"_s, 0xC}}));
    // selectedText shows a paragraph break as U+2029.
    EXPECT_EQ(editor().textCursor().selectedText(), u"pha\u2029char"_s);
}

// Only the paragraphs that differ are edited: the document reports changes nowhere else, and every
// other paragraph keeps its identity.
TEST_F(BriefEditorMergeTest, AnArrivingTextTouchesOnlyTheParagraphsThatDiffer) {
    QList<Para> paragraphs;
    for (int i = 0; i < 50; ++i)
        paragraphs.append({u"Paragraph %1 of the argument"_s.arg(i), quint64(0x100 + i)});
    open(rtfOf(paragraphs));
    QList<Para> arriving = paragraphs;
    arriving[10].text += u", amended there"_s;
    arriving[5].bold = true;
    // The insert comes before the removal, so the new paragraph sits at index 40 of the result,
    // after original paragraph 30 has gone.
    arriving.insert(41, {u"Added there"_s, 0x999});
    arriving.removeAt(30);
    QSet<int> touched;
    // Marks every block that a change spans. std::max keeps a pure deletion (added == 0) marking
    // only the block at its position.
    QObject::connect(editor().document(), &QTextDocument::contentsChange, &editor(),
                     [&](int position, int, int added) {
                         const QTextDocument& d = *editor().document();
                         for (int b = d.findBlock(position).blockNumber();
                              b <= d.findBlock(std::max(position, position + added - 1)).blockNumber(); ++b)
                             touched.insert(b);
                     });
    ASSERT_TRUE(editor().showText(rtfOf(arriving)));
    // A paragraph's own look is held by the break before it, which Qt counts to the paragraph above.
    EXPECT_EQ(touched, (QSet<int>{4, 5, 10, 29, 40, 41}))
        << "the changed ones (text, look), where one went, where one came";
    EXPECT_EQ(brieftest::boldMarked(*editor().document()).value(5), u"*Paragraph 5 of the argument*"_s);
    for (int i = 0; i < editor().document()->blockCount(); ++i) {
        // Every block carries the arriving id in the arriving order, so the untouched paragraphs
        // kept their identity.
        EXPECT_EQ(editor().keeper()->idAt(i).value, arriving[i].id) << i;
        EXPECT_EQ(editor().document()->findBlockByNumber(i).text(), arriving[i].text);
    }
    EXPECT_TRUE(sent.isEmpty()) << "the owner has the text already";
    // The merge adds no undo step, so there is nothing to take back.
    EXPECT_FALSE(editor().history()->canUndo());
}

// What arrives from another computer is never an undo step, by key or by the context menu: undoing
// after it takes back only what was typed here, and the other computer's paragraph stays.
TEST_F(BriefEditorMergeTest, UndoAndRedoTakeBackOnlyWhatWasTypedHere) {
    open(rtfOf({{u"Facts"_s, 0xA}}));
    editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor(), u" here"_s);
    editor().showText(rtfOf({{u"Facts here"_s, 0xA}, {u"Typed there"_s, 0xB}}));
    const QStringList both = {u"Facts here"_s, u"Typed there"_s};
    ASSERT_EQ(lines(*editor().document()), both);

    sent.clear();
    // Undo takes back only the " here" typed in this editor. The arriving "Typed there" paragraph
    // stays.
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(*editor().document()), (QStringList{u"Facts"_s, u"Typed there"_s}));
    ASSERT_EQ(sent.size(), 1) << "an undo is saved like any edit";
    EXPECT_EQ(brieftest::boldMarked(sent.last()), (QStringList{u"Facts"_s, u"Typed there"_s}));
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier);
    // The second undo finds no step, since the merge itself was never one.
    EXPECT_EQ(lines(*editor().document()), (QStringList{u"Facts"_s, u"Typed there"_s})) << "nothing more";
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines(*editor().document()), both);
    // 10 is the end of "Facts here", where the redone typing ended.
    EXPECT_EQ(editor().textCursor().position(), 10) << "the caret where the step was";

    // The caller owns the returned menu. It is built again below, after the undo, so the actions
    // reflect the current state.
    std::unique_ptr<QMenu> menu(editor().undoKeys()->contextMenu());
    QAction* undo = menu->findChild<QAction*>(u"edit-undo"_s);
    QAction* redo = menu->findChild<QAction*>(u"edit-redo"_s);
    ASSERT_TRUE(undo && redo);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(lines(*editor().document()), (QStringList{u"Facts"_s, u"Typed there"_s}));
    menu.reset(editor().undoKeys()->contextMenu());
    menu->findChild<QAction*>(u"edit-redo"_s)->trigger();
    EXPECT_EQ(lines(*editor().document()), both);
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Y also redoes, so the undo and the redo cancel out.
    QTest::keyClick(&editor(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(lines(*editor().document()), both);
}

// Every text the editor sends has an identity on every paragraph, each its own, however it was made.
TEST_F(BriefEditorMergeTest, EverySavedTextNamesEachParagraphOnce) {
    // The paragraphs start with id 0. Return at the end, at the very start and in the middle then
    // makes new paragraphs, and every save along the way is read back.
    open(rtfOf({{u"alpha"_s, 0}, {u"bravo"_s, 0}}));
    editor().moveCursor(QTextCursor::End);
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClicks(&editor(), u"charlie"_s);
    caretAt(0, 0);
    QTest::keyClick(&editor(), Qt::Key_Return);
    caretAt(2, 2);
    QTest::keyClick(&editor(), Qt::Key_Return);
    ASSERT_FALSE(sent.isEmpty());
    for (const QByteArray& rtf : std::as_const(sent)) {
        QTextDocument read;
        ASSERT_TRUE(BriefEditorView::readRTF(rtf, read));
        QSet<quint64> ids;
        for (QTextBlock block = read.begin(); block.isValid(); block = block.next()) {
            EXPECT_FALSE(ParagraphIds::of(block).isNull()) << rtf.toStdString();
            ids.insert(ParagraphIds::of(block).value);
        }
        // A repeated id would shrink the set below the block count.
        EXPECT_EQ(ids.size(), read.blockCount()) << rtf.toStdString();
    }
}

} // namespace
