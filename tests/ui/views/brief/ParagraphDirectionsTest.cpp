#include "brief/ParagraphDirections.h"

#include "brief/BriefEditorView.h"
#include "text/LocalUndoStack.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each paragraph's direction as the layout finds it in a document that stores none (it then reads
// the text), and where its first line starts once laid out at a fixed width.
struct AsRead {
    Qt::LayoutDirection direction;
    qreal lineStart;
};

QList<AsRead> laidOut(QTextDocument& document) {
    document.setTextWidth(400);
    QList<AsRead> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        document.documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        paragraphs.append({block.textDirection(), line.isValid() ? line.cursorToX(0) : -1});
    }
    return paragraphs;
}

// Every paragraph of `document` has the direction, and is laid out as, the same paragraph in a copy
// whose layout reads each paragraph's direction from its text.
void expectAsRead(QTextDocument& document) {
    std::unique_ptr<QTextDocument> reference(document.clone());
    reference->setDefaultFont(document.defaultFont());
    reference->rootFrame()->setFrameFormat(document.rootFrame()->frameFormat());
    QTextOption option = reference->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    reference->setDefaultTextOption(option);
    const QList<AsRead> expected = laidOut(*reference);
    const QList<AsRead> actual = laidOut(document);
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(document.findBlockByNumber(i).text().toStdString());
        EXPECT_EQ(actual[i].direction, expected[i].direction);
        EXPECT_EQ(actual[i].lineStart, expected[i].lineStart);
    }
}

bool toldAllLeftToRight(const QTextDocument& document) {
    return document.defaultTextOption().textDirection() == Qt::LeftToRight;
}

// Types `text` key by key, as a keyboard of its script would.
void type(QWidget& widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &release);
    }
}

TEST(ParagraphDirections, TheLayoutIsToldLeftToRightOnlyWhileEveryParagraphReadsSo) {
    const struct {
        QString paragraph;
        bool leftToRight;
    } cases[] = {
        {u""_s, true},
        {u"Held: appeal allowed."_s, true},
        {u"((( 42 )))"_s, true},                         // nothing strong: left to right
        {u"١٢٣ and the petitioner"_s, true},             // Arabic-Indic digits are weak
        {u"Section 34 says: «قانون»"_s, true},           // Latin first
        {u"\u202Babc"_s, true},                          // an embedding mark is not a letter
        {QString::fromUcs4(U"\U0001D400 عدالت"), true},  // left to right outside the BMP
        {u"عدالت نے اپیل منظور کی۔"_s, false},           // Urdu
        {u"12. — عدالت"_s, false},                       // numbers and marks first
        {u"(\"שלום\") said the witness"_s, false},       // Hebrew first
        {QString::fromUcs4(U"\U0001E922 Adlam"), false}, // right to left outside the BMP
        {QString(QChar(0xD800)) + u"עד"_s, true},        // a lone high surrogate reads as a letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paragraph.toStdString());
        QTextDocument document;
        document.setPlainText(u"Held.\n"_s + c.paragraph + u"\nAppeal allowed."_s);
        ParagraphDirections directions(&document);
        EXPECT_EQ(directions.allLeftToRight(), c.leftToRight);
        EXPECT_EQ(toldAllLeftToRight(document), c.leftToRight);
        expectAsRead(document);
        EXPECT_FALSE(document.isUndoAvailable());
    }
}

// Edits in the brief editor: what each leaves the layout told, and that each paragraph still has
// the direction its text gives, also after undoing and redoing it (which the directions must not
// disturb: they add no step of their own).
TEST(ParagraphDirections, EditsThatBringRightToLeftTextMakeTheLayoutReadEachParagraph) {
    const QString start = u"Held: appeal allowed.\n\nabc عدالت"_s;
    const auto paragraphStart = [](BriefEditorView& editor, int number) {
        return editor.document()->findBlockByNumber(number).position();
    };
    const auto caretAt = [](BriefEditorView& editor, int position, int anchor) {
        QTextCursor cursor(editor.document());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    };
    const struct {
        const char* name;
        std::function<void(BriefEditorView&)> edit;
        bool leftToRightAfter;
    } cases[] = {
        {"Latin typed",
         [&](BriefEditorView& e) {
             caretAt(e, paragraphStart(e, 1), paragraphStart(e, 1));
             type(e, u"Facts"_s);
         },
         true},
        {"Return and Latin",
         [&](BriefEditorView& e) {
             caretAt(e, paragraphStart(e, 1) - 1, paragraphStart(e, 1) - 1);
             QTest::keyClick(&e, Qt::Key_Return);
             type(e, u"12 Facts"_s);
         },
         true},
        {"Urdu typed into an empty paragraph",
         [&](BriefEditorView& e) {
             caretAt(e, paragraphStart(e, 1), paragraphStart(e, 1));
             type(e, u"اپیل"_s);
         },
         false},
        {"the Latin before Urdu deleted",
         [&](BriefEditorView& e) {
             caretAt(e, paragraphStart(e, 2) + 4, paragraphStart(e, 2));
             QTest::keyClick(&e, Qt::Key_Backspace);
         },
         false},
        {"paragraphs joined",
         [&](BriefEditorView& e) {
             caretAt(e, paragraphStart(e, 2) + 4, paragraphStart(e, 1));
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         false},
        {"Urdu pasted",
         [&](BriefEditorView& e) {
             caretAt(e, paragraphStart(e, 1), paragraphStart(e, 1));
             e.insertPlainText(u"Facts\nمنظور"_s);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument brief;
        brief.setPlainText(start);
        BriefEditorView editor(BriefEditorView::toRTF(brief), nullptr, 13, {}, {});
        editor.resize(500, 300);
        editor.show();
        QTextDocument& document = *editor.document();
        ASSERT_TRUE(toldAllLeftToRight(document));
        c.edit(editor);
        const QString edited = document.toPlainText();
        ASSERT_NE(edited, start);
        EXPECT_EQ(toldAllLeftToRight(document), c.leftToRightAfter);
        expectAsRead(document);
        // The editor's own history: the text it was opened with is no step of it.
        while (editor.history()->canUndo()) {
            editor.undo();
            expectAsRead(document);
        }
        EXPECT_EQ(document.toPlainText(), start);
        while (editor.history()->canRedo())
            editor.redo();
        EXPECT_EQ(document.toPlainText(), edited);
        expectAsRead(document);
    }

    // A brief that has right-to-left text when opened is laid out reading each paragraph.
    QTextDocument brief;
    brief.setPlainText(u"Held.\n\nعدالت"_s);
    BriefEditorView editor(BriefEditorView::toRTF(brief), nullptr, 13, {}, {});
    editor.resize(500, 300);
    editor.show();
    EXPECT_FALSE(toldAllLeftToRight(*editor.document()));
    expectAsRead(*editor.document());
}

} // namespace
