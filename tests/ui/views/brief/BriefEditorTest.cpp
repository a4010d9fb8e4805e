/*
 * Exercises BriefModal and its BriefEditorView the way a user would: typing, Return in numbered
 * lists, the bold and numbering buttons, the size buttons backed by Settings, pastes near
 * RtfReader's bounds, and scroll restore. The fixture's open() connects the modal's save callback
 * to sent, its done action to doneCalls and its ScrollBinding to scrollY, with Settings kept in a
 * temporary ini file, so each test reads its outcome from these fields. In the expectations,
 * boldMarked renders each paragraph with asterisks around bold runs.
 */
#include "BriefViewTestSupport.h"
#include "brief/BriefModal.h"
#include "brief/BriefTextController.h"
#include "brief/BriefTextLayout.h"
#include "core/Settings.h"
#include "design/DesignFont.h"
#include "rtf/RtfReader.h"
#include "widgets/FlatButton.h"

#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using brieftest::boldMarked;

namespace {

class BriefEditorTest : public testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    QList<QByteArray> sent;
    int doneCalls = 0;
    double scrollY = 0;
    std::unique_ptr<BriefModal> modal;

    // Called with no argument, it opens with no stored brief.
    BriefModal& open(std::optional<QByteArray> rtf = std::nullopt) {
        modal = std::make_unique<BriefModal>(
            std::move(rtf),
            BriefEditorView::ScrollBinding{.get = [this] { return scrollY; },
                                           .set =
                                               [this](double y) {
                                                   scrollY = y;
                                               }},
            [this](const QByteArray& bytes) { sent.append(bytes); }, [this] { ++doneCalls; }, settings);
        modal->resize(640, 420);
        modal->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(modal.get()));
        QCoreApplication::processEvents();
        return *modal;
    }
    BriefEditorView& editor() { return *modal->editor(); }
    void select(int from, int to) {
        QTextCursor cursor = editor().textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor().setTextCursor(cursor);
    }
    void caretAt(int position) { select(position, position); }
    // Each '\n' in the plain text becomes its own paragraph.
    QByteArray rtfOf(const QString& plain) {
        QTextDocument document;
        document.setPlainText(plain);
        return BriefEditorView::toRTF(document);
    }
};

TEST_F(BriefEditorTest, EveryKeystrokeSendsTheRtfOfTheWholeText) {
    open();
    EXPECT_TRUE(editor().hasFocus()) << "the caret is in the brief when it opens";
    QTest::keyClicks(&editor(), u"Held"_s);
    // One send per keystroke, each holding the whole text so far: "H" first and "Held" last.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(boldMarked(sent[0]), QStringList{u"H"_s});
    EXPECT_EQ(boldMarked(sent.last()), QStringList{u"Held"_s});
}

TEST_F(BriefEditorTest, ReturnContinuesAndEndsANumberedListAsTyped) {
    open();
    QTest::keyClicks(&editor(), u"3. Facts"_s);
    sent.clear();
    QTest::keyClick(&editor(), Qt::Key_Return);
    // Return after "3. Facts" continues the numbering with "4. ", and the caret at 12 (9 + 3) sits
    // just after the new prefix.
    EXPECT_EQ(editor().toPlainText(), u"3. Facts\n4. "_s);
    EXPECT_EQ(editor().textCursor().position(), 12);
    ASSERT_EQ(sent.size(), 1) << "one RTF per Return";
    QTest::keyClick(&editor(), Qt::Key_Return);
    // Return on an item that holds only its prefix removes the prefix, leaving the caret at 9, the
    // start of the empty line.
    EXPECT_EQ(editor().toPlainText(), u"3. Facts\n"_s) << "an empty item ends the list";
    EXPECT_EQ(editor().textCursor().position(), 9);
    QTest::keyClick(&editor(), Qt::Key_Return);
    EXPECT_EQ(editor().toPlainText(), u"3. Facts\n\n"_s) << "an ordinary line break";
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(boldMarked(sent.last()), (QStringList{u"3. Facts"_s, {}, {}}));
}

TEST_F(BriefEditorTest, BoldTogglesASelectionOrWhatIsTypedNext) {
    open(rtfOf(u"one two three"_s));
    // Positions 4 to 7 are "two".
    select(4, 7);
    modal->boldButton()->click();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(boldMarked(sent.last()), QStringList{u"one *two* three"_s});
    select(0, 7);
    modal->boldButton()->click();
    EXPECT_EQ(boldMarked(editor().document()->toPlainText().isEmpty() ? QByteArray() : sent.last()),
              QStringList{u"*one two* three"_s})
        << "partly bold becomes all bold";
    modal->boldButton()->click();
    EXPECT_EQ(boldMarked(sent.last()), QStringList{u"one two three"_s}) << "all bold becomes regular";

    sent.clear();
    caretAt(13);
    // With only a caret, bold changes what is typed next. The text itself is unchanged, so nothing
    // is sent.
    modal->boldButton()->click();
    EXPECT_TRUE(sent.isEmpty()) << "nothing changed yet, so no RTF";
    QTest::keyClicks(&editor(), u" four"_s);
    modal->boldButton()->click();
    QTest::keyClicks(&editor(), u" five"_s);
    // " four" was typed bold, and the second click turned bold off again before " five".
    EXPECT_EQ(boldMarked(*editor().document()), QStringList{u"one two three* four* five"_s});
}

TEST_F(BriefEditorTest, TheNumberingButtonNumbersTheCaretsParagraph) {
    open();
    modal->numberButton()->click();
    EXPECT_EQ(editor().toPlainText(), u"1. "_s);
    EXPECT_EQ(editor().textCursor().position(), 3);
    ASSERT_EQ(sent.size(), 1);
    QTest::keyClicks(&editor(), u"a"_s);
    QTest::keyClick(&editor(), Qt::Key_Return);
    // The second Return lands on the empty "2. " item and ends the list, so "b" starts an
    // unnumbered paragraph that the next click numbers "2.".
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClicks(&editor(), u"b"_s);
    sent.clear();
    modal->numberButton()->click();
    modal->numberButton()->click(); // already numbered: nothing
    EXPECT_EQ(editor().toPlainText(), u"1. a\n2. b"_s);
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(BriefEditorTest, ASizeChangeRefontsTheWholeTextKeepingBoldOnly) {
    QTextDocument stored;
    QTextCursor cursor(&stored);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontFamilies({u"Serif"_s});
    italic.setFontPointSize(12);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(u"slanted "_s, italic);
    cursor.insertText(u"heavy"_s, bold);
    open(BriefEditorView::toRTF(stored));

    // A size change rewrites every fragment at designFont(30)'s size and drops italic and the
    // serif family. Only bold survives.
    modal->controller()->setFontSize(30);
    ASSERT_EQ(sent.size(), 1);
    // RTF gives font sizes in half-points, so 30 points is written \fs60.
    EXPECT_TRUE(sent.last().contains("\\fs60")) << sent.last().toStdString();
    EXPECT_FALSE(sent.last().contains("\\i ")) << sent.last().toStdString();
    EXPECT_EQ(boldMarked(sent.last()), QStringList{u"slanted *heavy*"_s});
    for (auto it = editor().document()->begin().begin(); !it.atEnd(); ++it) {
        EXPECT_EQ(it.fragment().charFormat().fontPointSize(), designFont(30).pointSizeF());
        EXPECT_FALSE(it.fragment().charFormat().fontItalic());
    }
    QTest::keyClicks(&editor(), u"x"_s);
    // Text typed after the change takes the new size as well.
    EXPECT_EQ(editor().currentCharFormat().fontPointSize(), designFont(30).pointSizeF());
}

TEST_F(BriefEditorTest, AStoredBriefThatIsNotRtfOpensEmpty) {
    // Bytes that are not RTF open an empty editor. Nothing is sent until the user types.
    open(QByteArray("<p>not rtf</p>"));
    EXPECT_TRUE(editor().document()->isEmpty());
    EXPECT_TRUE(sent.isEmpty());
    QTest::keyClicks(&editor(), u"a"_s);
    EXPECT_EQ(boldMarked(sent.last()), QStringList{u"a"_s});
}

TEST_F(BriefEditorTest, AStoredBriefPastTheReadersBoundsOpensReadOnlyAndSendsNothing) {
    QByteArray rtf = rtfOf(u"Facts"_s);
    // Drops the closing brace, adds kMaxLines + 1 paragraphs, then closes the group again, so the
    // brief is over the reader's line bound while still well-formed RTF.
    rtf.chop(1); // the trailer
    for (qsizetype i = 0; i <= RtfReader::kMaxLines; ++i)
        rtf.append("\\par x");
    open(rtf.append('}'));
    EXPECT_TRUE(editor().document()->isEmpty());
    EXPECT_TRUE(editor().isReadOnly());
    EXPECT_EQ(editor().placeholderText(), BriefEditorView::unreadText());
    // Neither keys nor the toolbar's commands send the empty view's text over the stored one.
    QTest::keyClicks(&editor(), u"a"_s);
    modal->controller()->setFontSize(30);
    modal->controller()->numberParagraph();
    EXPECT_TRUE(sent.isEmpty());
}

// A paste that would take the brief past what the reader takes back (it would be kept, but never
// shown again) is refused whole, and said so at the caret; up to the bound a paste goes in, and its
// RTF reads back.
TEST_F(BriefEditorTest, APastePastTheReadersBoundsIsRefusedWholeAndSaidSo) {
    open();
    QSignalSpy refused(&editor(), &BriefEditorView::pasteRefused);
    const auto paste = [&](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    };
    // kMaxLines lines, each ending in a break, make kMaxLines + 1 blocks counting the empty last
    // one. That is accepted and reads back.
    paste(u"x\n"_s.repeated(RtfReader::kMaxLines));
    ASSERT_EQ(editor().document()->blockCount(), RtfReader::kMaxLines + 1) << "as many breaks as it takes";
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(RtfReader::readParagraphs(sent.last()).has_value());
    ASSERT_EQ(refused.count(), 0);

    // characterCount includes the final paragraph separator, so minus 1 is the end of the text and
    // minus 2 is the last paragraph break.
    const int lastBreak = editor().document()->characterCount() - 2;
    const struct {
        const char* name;
        QString text;
        bool overTheLastBreak; // pasted over the selected last paragraph break
        bool taken;
    } cases[] = {
        {"one paragraph more", u"y\nz"_s, false, false},
        {"one line more", u"y\u2028z"_s, false, false},
        {"past the bound of size", QString(RtfReader::kMaxInputBytes / 6, QChar(0x4E2D)), false, false},
        {"text without a break", u"yz"_s, false, true},
        {"a break for the break it replaces", u"w\n"_s, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.overTheLastBreak)
            select(lastBreak, lastBreak + 1);
        else
            caretAt(editor().document()->characterCount() - 1);
        const QString before = editor().toPlainText();
        sent.clear();
        refused.clear();
        paste(c.text);
        EXPECT_EQ(editor().toPlainText() != before, c.taken);
        EXPECT_EQ(sent.isEmpty(), !c.taken);
        EXPECT_EQ(refused.count(), c.taken ? 0 : 1);
        if (c.taken) {
            EXPECT_TRUE(RtfReader::readParagraphs(sent.last()).has_value());
        } else {
            // A refused paste leaves the text as it was, sends nothing, emits pasteRefused once
            // and shows the refusal tooltip.
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), BriefEditorView::pasteRefusedText());
        }
    }
}

TEST_F(BriefEditorTest, ReopensAtTheScrollPositionItWasLeftAt) {
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines.append(QString::number(i) + u". Paragraph"_s);
    const QByteArray rtf = rtfOf(lines.join(u'\n'));
    open(rtf);
    EXPECT_EQ(editor().verticalScrollBar()->value(), 0);
    // A page step moves the scroll bar, and the ScrollBinding writes the new offset to scrollY.
    editor().verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const double left = scrollY;
    EXPECT_GT(left, 0) << "a scroll by the user is kept";
    QTest::keyClicks(&editor(), u"x"_s);
    // Typing can move the view, yet it leaves the stored offset alone.
    EXPECT_EQ(scrollY, left) << "typing does not write it";

    modal.reset();
    open(rtf);
    EXPECT_EQ(editor().verticalScrollBar()->value(), int(left));

    // Deep in a long brief, which the layout has not reached by the time the offset is restored.
    lines.clear();
    for (int i = 1; i <= 3000; ++i)
        lines.append(u"Paragraph %1 of the argument"_s.arg(i));
    const QByteArray longRtf = rtfOf(lines.join(u'\n'));
    modal.reset();
    open(longRtf);
    // Forces the whole layout so that SliderToMaximum reaches the true end of this long brief.
    static_cast<BriefTextLayout*>(editor().document()->documentLayout())->finishLayout();
    editor().verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    const double deep = scrollY;
    EXPECT_GT(deep, 20'000);
    modal.reset();
    open(longRtf);
    // The reopened editor lands on the stored offset even though its layout has not reached that
    // far yet.
    EXPECT_EQ(editor().verticalScrollBar()->value(), int(deep));
}

// The editor keeps the bytes of unchanged paragraphs between keystrokes: what it sends must still
// be the whole text's RTF, written from scratch, after every kind of change it takes.
TEST_F(BriefEditorTest, WhatLeavesAfterEveryKindOfEditIsTheWholeTextsRtf) {
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines.append(i % 4 ? u"Paragraph %1 of the argument"_s.arg(i) : u"%1. Numbered ground"_s.arg(i / 4));
    open(rtfOf(lines.join(u'\n')));
    const auto block = [&](int number) {
        return editor().document()->findBlockByNumber(number);
    };
    const auto endOf = [&](int number) {
        return block(number).position() + block(number).length() - 1;
    };
    // Each change must send exactly once, and what is sent must match a fresh toRTF of the whole
    // document. A stale cached paragraph would show up here as a difference.
    const auto step = [&](const char* name, const std::function<void()>& action) {
        const qsizetype before = sent.size();
        action();
        ASSERT_EQ(sent.size(), before + 1) << name << ": one RTF per change";
        EXPECT_EQ(sent.last().toStdString(), BriefEditorView::toRTF(*editor().document()).toStdString())
            << name;
    };

    caretAt(block(10).position() + 9);
    step("typed", [&] { QTest::keyClick(&editor(), Qt::Key_X); });
    // Block 11 is line i = 12, "3. Numbered ground", so the Return after it continues the list and
    // the next Return ends it.
    caretAt(endOf(11));
    step("Return in a numbered paragraph", [&] { QTest::keyClick(&editor(), Qt::Key_Return); });
    step("Return on its empty item", [&] { QTest::keyClick(&editor(), Qt::Key_Return); });
    caretAt(block(20).position());
    step("Backspace joins two paragraphs", [&] { QTest::keyClick(&editor(), Qt::Key_Backspace); });
    select(block(5).position() + 3, block(8).position() + 4);
    step("bold across paragraphs", [&] { modal->boldButton()->click(); });
    caretAt(endOf(30));
    // Bold at a bare caret sends nothing, so it stays outside a step, which would expect exactly
    // one send.
    modal->boldButton()->click();
    step("typed in bold", [&] { QTest::keyClick(&editor(), Qt::Key_Y); });
    caretAt(block(33).position() + 2);
    step("numbered", [&] { modal->numberButton()->click(); });
    step("larger text", [&] { modal->largerButton()->click(); });
    step("undone", [&] { QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier); });
    step("undone again", [&] { QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier); });
    step("redone", [&] { QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); });
    step("everything deleted", [&] {
        editor().selectAll();
        QTest::keyClick(&editor(), Qt::Key_Delete);
    });
}

// presses is an upper bound: the loop stops as soon as the button disables. sizes lists the stored
// size after each press.
struct SizeButtonCase {
    const char* name;
    std::optional<double> stored;
    const char* button;
    int presses;
    QList<double> sizes;
    bool smallerEnabled, largerEnabled;
};

class BriefSizeButtonsTest : public BriefEditorTest, public testing::WithParamInterface<SizeButtonCase> {};

TEST_P(BriefSizeButtonsTest, StepTheStoredSizeWithinItsBounds) {
    const auto& c = GetParam();
    if (c.stored)
        settings->setValue(u"briefFontSize"_s, *c.stored);
    open();
    QToolButton* button = QByteArray(c.button) == "smaller" ? modal->smallerButton() : modal->largerButton();
    QList<double> sizes;
    for (int i = 0; i < c.presses && button->isEnabled(); ++i) {
        button->click();
        sizes.append(settings->value(u"briefFontSize"_s).toDouble());
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(modal->smallerButton()->isEnabled(), c.smallerEnabled);
    EXPECT_EQ(modal->largerButton()->isEnabled(), c.largerEnabled);
    EXPECT_EQ(sent.size(), c.sizes.size()) << "each size change sends the RTF";
}

// The cases give steps of 2 between 14 and 48. The default reads as 26: smaller gives 24 and
// larger from NaN gives 28. From the default, six presses of smaller reach 14 and disable the
// button before ten presses are used. An odd stored size steps by 2 and stays odd.
INSTANTIATE_TEST_SUITE_P(
    Cases, BriefSizeButtonsTest,
    testing::Values(
        SizeButtonCase{
            "SmallerFromTheDefault", std::nullopt, "smaller", 10, {24, 22, 20, 18, 16, 14}, false, true},
        SizeButtonCase{"LargerFrom46", 46, "larger", 5, {48}, true, false},
        SizeButtonCase{"StoredAboveTheRange", 50, "smaller", 1, {48}, true, false},
        SizeButtonCase{"StoredBelowTheRange", 13, "larger", 1, {15}, true, true},
        SizeButtonCase{"OddSizesStayOdd", 15, "larger", 3, {17, 19, 21}, true, true},
        SizeButtonCase{"NotANumberReadsAsTheDefault",
                       std::numeric_limits<double>::quiet_NaN(),
                       "larger",
                       1,
                       {28},
                       true,
                       true}),
    [](const testing::TestParamInfo<SizeButtonCase>& info) { return info.param.name; });

TEST_F(BriefEditorTest, TheTextStartsAtTheStoredSizeAndDoneOnlyCallsItsAction) {
    settings->setValue(u"briefFontSize"_s, 40);
    open();
    // The editor opens at the stored size, as designFont renders it.
    EXPECT_EQ(editor().font().pointSizeF(), designFont(40).pointSizeF());
    modal->doneButton()->click();
    EXPECT_EQ(doneCalls, 1);
    // Done only calls its action. It saves nothing.
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(BriefEditorTest, CommandsWithoutATextViewDoNothing) {
    BriefTextController controller;
    // With no text view, the commands do nothing.
    controller.toggleBold();
    controller.numberParagraph();
    controller.setFontSize(30);
    {
        open();
        controller.setTextView(modal->editor());
    }
    modal.reset();
    // The controller holds the view weakly, so destroying the modal leaves it null, and the
    // commands after that still send nothing.
    EXPECT_EQ(controller.textView(), nullptr) << "held weakly";
    controller.toggleBold();
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
