/*
 * Tests that BriefTextLayout, a document layout installed on the brief's QTextDocument, gives
 * results identical to Qt's default layout. Twins builds two documents with the same font and
 * frame margins and installs BriefTextLayout on one of them. It then fills and edits both the same
 * way. expectSameLayout finishes the brief layout's pending steps, then compares both documents'
 * paragraph rectangles, line breaks, sizes, hit tests over a grid and painted pixels. Cases cover
 * block formats and scripts in both directions, long words under anywhere-wrapping, edits with
 * undo and redo, a cap on paragraphs laid out per edit, stepwise layout of a long brief and the
 * full editor against a QTextEdit.
 */
#include "brief/BriefTextLayout.h"

#include "AsyncTest.h"
#include "Screenshots.h"
#include "brief/BriefEditorView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The text width both documents are laid out at. The 20-point side margins leave 320 for text.
constexpr qreal kWidth = 360;

// Two copies of one document: one laid out by Qt's own layout, one by the brief's.
struct Twins {
    QTextDocument qts;
    QTextDocument ours;
    // Parented to ours, so the document deletes it. Not owned by Twins.
    BriefTextLayout* layout = nullptr;

    // Font and margins are set on both first. The brief layout is installed on ours before any
    // text exists, so the fill is laid out by it from the start. The width is set only after
    // filling.
    explicit Twins(const std::function<void(QTextDocument&)>& fill) {
        for (QTextDocument* document : {&qts, &ours}) {
            document->setDefaultFont(QFont(u"DejaVu Sans"_s, 11));
            QTextFrameFormat frame = document->rootFrame()->frameFormat();
            frame.setTopMargin(24);
            frame.setLeftMargin(20);
            frame.setBottomMargin(24);
            frame.setRightMargin(20);
            document->rootFrame()->setFrameFormat(frame);
        }
        layout = new BriefTextLayout(&ours);
        ours.setDocumentLayout(layout);
        for (QTextDocument* document : {&qts, &ours}) {
            fill(*document);
            document->setTextWidth(kWidth);
        }
    }

    // The same edit on both.
    void edit(const std::function<void(QTextDocument&)>& change) {
        // Qt's copy is edited first, then ours, so each edit reaches both documents.
        change(qts);
        change(ours);
    }
};

// The document painted with a selection and a caret: the part within `clip`, or all of it.
QImage painted(QTextDocument& document, int selectionStart, int selectionEnd, int caret, QRectF clip) {
    // An invalid clip means the whole document, so the image covers documentSize and the draw
    // context has no clip. The extra pixel in each direction keeps the rounded-off right and
    // bottom edge in the image.
    const QRectF area =
        clip.isValid() ? clip : QRectF(QPointF(0, 0), document.documentLayout()->documentSize());
    QImage image(area.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Shifts the clip's top-left to the image origin, so only the band itself is stored.
    painter.translate(-area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = caret;
    context.clip = clip;
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(&document);
    selection.cursor.setPosition(selectionStart);
    selection.cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    selection.format.setBackground(Qt::darkBlue);
    selection.format.setForeground(Qt::white);
    context.selections.append(selection);
    document.documentLayout()->draw(&painter, context);
    return image;
}

// Every paragraph, line, hit and pixel of the brief's layout is Qt's.
void expectSameLayout(Twins& twins) {
    // Asking Qt's layout for its size lays out its whole document first. finishLayout does the
    // same for the brief layout's pending steps, so neither side is compared half done.
    QTextDocument& qts = twins.qts;
    QTextDocument& ours = twins.ours;
    ASSERT_EQ(ours.toPlainText(), qts.toPlainText());
    const QSizeF size = qts.documentLayout()->documentSize();
    twins.layout->finishLayout();

    // Equal plain text gives equal paragraph counts, so the two walks end together.
    for (QTextBlock q = qts.begin(), o = ours.begin(); q.isValid() && o.isValid();
         q = q.next(), o = o.next()) {
        SCOPED_TRACE("paragraph " + std::to_string(q.blockNumber()) + ": " + q.text().left(30).toStdString());
        // An ASSERT here returns from expectSameLayout, so one bad paragraph stops that case
        // without a flood of line failures.
        ASSERT_EQ(ours.documentLayout()->blockBoundingRect(o), qts.documentLayout()->blockBoundingRect(q));
        const QTextLayout* ql = q.layout();
        const QTextLayout* ol = o.layout();
        ASSERT_EQ(ol->lineCount(), ql->lineCount());
        EXPECT_EQ(ol->textOption().alignment(), ql->textOption().alignment());
        EXPECT_EQ(ol->textOption().textDirection(), ql->textOption().textDirection());
        for (int i = 0; i < ql->lineCount(); ++i) {
            const QTextLine a = ol->lineAt(i), b = ql->lineAt(i);
            EXPECT_EQ(a.position(), b.position());
            EXPECT_EQ(a.textStart(), b.textStart());
            EXPECT_EQ(a.textLength(), b.textLength());
            EXPECT_EQ(a.width(), b.width());
            EXPECT_EQ(a.naturalTextRect(), b.naturalTextRect());
        }
    }
    ASSERT_EQ(ours.documentLayout()->documentSize(), size);
    EXPECT_EQ(ours.documentLayout()->frameBoundingRect(ours.rootFrame()),
              qts.documentLayout()->frameBoundingRect(qts.rootFrame()));

    // Hits over the whole page and around it, caret-wise and exactly.
    const qreal stepY = std::max(qreal(3), size.height() / 150);
    // About 150 rows, never closer than 3 points apart: a 900-high page gives 6. x steps 9.5. Both
    // start outside the page, so clamping above, left, right and below is compared too.
    for (qreal y = -12; y < size.height() + 12; y += stepY) {
        for (qreal x = -8; x < size.width() + 8; x += 9.5) {
            for (const auto accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                const QPointF at(x, y);
                ASSERT_EQ(ours.documentLayout()->hitTest(at, accuracy),
                          qts.documentLayout()->hitTest(at, accuracy))
                    << "at " << x << ", " << y << (accuracy == Qt::ExactHit ? " exactly" : "");
            }
        }
    }

    // Painted with a selection over paragraph ends and a caret, whole and through a clip.
    const int length = qts.characterCount();
    // For example, 1000 characters select 200 to 600 with the caret at 500, spanning several
    // paragraph ends.
    const int from = length / 5, to = length * 3 / 5, caret = length / 2;
    // From a third of the way down, a quarter of the height tall, capped at 600.
    const QRectF band(0, size.height() / 3, size.width(), std::min(size.height() / 4, qreal(600)));
    // Documents 3000 or more high are painted only through their top 600 points, not whole. Every
    // document is also painted through the band.
    for (const QRectF& clip : {size.height() < 3000 ? QRectF() : QRectF(0, 0, size.width(), 600), band}) {
        // QImage equality compares every pixel, so any difference in glyphs, selection or caret
        // fails.
        EXPECT_TRUE(painted(ours, from, to, caret, clip) == painted(qts, from, to, caret, clip))
            << "painted differently" << (clip.isValid() ? " through a clip" : "");
    }
}

// Each paragraph with six letters in its middle bold, or in every third paragraph (`larger`) large.
void insertParagraphs(QTextDocument& document, const QStringList& paragraphs, bool larger = true) {
    // The cursor always sits at the end, so the paragraphs are appended in order.
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat large;
    large.setFontPointSize(18);
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        const QString& text = paragraphs[i];
        // For example, "Held: appeal allowed." is 21 characters, so half is 10 and characters 10
        // to 15 are formatted. An empty paragraph gives empty runs.
        const int half = int(text.size()) / 2;
        cursor.insertText(text.left(half), QTextCharFormat());
        // Paragraphs 1, 4, 7 and so on get 18-point text when larger is true, giving lines of
        // mixed heights. The rest get bold.
        cursor.insertText(text.mid(half, 6), larger && i % 3 == 1 ? large : bold);
        cursor.insertText(text.mid(half + 6), QTextCharFormat());
    }
}

// Eleven paragraphs in Latin, Urdu, Hebrew and Devanagari, with mixed directions, two empty
// paragraphs, a word longer than any line and tabs.
const QStringList kBrief = {
    u"1. The petitioner submits that the impugned order was passed without notice under section 4 of the "
    "Act, and that the High Court held in appeal that the respondent's contention fails."_s,
    u""_s,
    u"Held: appeal allowed."_s,
    u"عدالت نے اپیل منظور کی اور حکم دیا کہ فریقین اپنے اخراجات خود برداشت کریں گے۔"_s,
    u"Section 34 says: «قانون» applies"_s,
    u"שלום said the witness, who was examined in chief and cross-examined at length."_s,
    u"Anunbrokenwordthatislongerthananylineofthepagecanholdwhateverwidthitislaidoutat."_s,
    u"\tTabbed\tcolumns\tof\tfigures\t1,000\t2,000"_s,
    u"न्यायालय ने कहा कि याचिका स्वीकार की जाती है।"_s,
    u""_s,
    u"Last paragraph."_s,
};

TEST(BriefTextLayout, LaysOutPaintsAndHitsAsQtsOwnLayout) {
    // Fills with kBrief, then applies one block format to the chosen paragraph.
    const auto withFormat = [](int paragraph, const std::function<void(QTextBlockFormat&)>& set) {
        return [=](QTextDocument& document) {
            insertParagraphs(document, kBrief);
            QTextCursor cursor(document.findBlockByNumber(paragraph));
            QTextBlockFormat format = cursor.blockFormat();
            set(format);
            cursor.setBlockFormat(format);
        };
    };
    const struct {
        const char* name;
        std::function<void(QTextDocument&)> fill;
    } cases[] = {
        {"an empty brief",
         [](QTextDocument&) {
         }},
        {"one word",
         [](QTextDocument& d) {
             d.setPlainText(u"Held."_s);
         }},
        {"a brief in three scripts and both directions",
         [](QTextDocument& d) {
             insertParagraphs(d, kBrief);
         }},
        {"margins that collapse", withFormat(2,
                                             [](QTextBlockFormat& f) {
                                                 f.setTopMargin(12);
                                                 f.setBottomMargin(7.3);
                                             })},
        {"side margins, an indent and a first-line indent", withFormat(0,
                                                                       [](QTextBlockFormat& f) {
                                                                           f.setLeftMargin(30);
                                                                           f.setRightMargin(15.5);
                                                                           f.setIndent(1);
                                                                           f.setTextIndent(22);
                                                                       })},
        {"a right-to-left paragraph indented", withFormat(3,
                                                          [](QTextBlockFormat& f) {
                                                              f.setIndent(2);
                                                              f.setTextIndent(10);
                                                          })},
        {"centred", withFormat(0, [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); })},
        {"justified right to left",
         withFormat(3, [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignJustify); })},
        {"right, absolutely",
         withFormat(0, [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); })},
        {"a direction set on a paragraph",
         withFormat(0, [](QTextBlockFormat& f) { f.setLayoutDirection(Qt::RightToLeft); })},
        {"lines one and a half apart",
         withFormat(0,
                    [](QTextBlockFormat& f) { f.setLineHeight(150, QTextBlockFormat::ProportionalHeight); })},
        {"lines of a fixed height",
         withFormat(0, [](QTextBlockFormat& f) { f.setLineHeight(30, QTextBlockFormat::FixedHeight); })},
        {"lines of a least height",
         withFormat(0, [](QTextBlockFormat& f) { f.setLineHeight(25, QTextBlockFormat::MinimumHeight); })},
        {"lines never broken", withFormat(0, [](QTextBlockFormat& f) { f.setNonBreakableLines(true); })},
        {"many paragraphs",
         [](QTextDocument& d) {
             QStringList paragraphs;
             for (int i = 0; i < 400; ++i)
                 paragraphs.append(kBrief[i % kBrief.size()]);
             insertParagraphs(d, paragraphs);
         }},
    };
    // Each case builds fresh Twins, so no format carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Twins twins(c.fill);
        expectSameLayout(twins);
    }
}

// The editor breaks a word longer than a line anywhere (as a text view does by default); Qt's layout
// measures such a word to its end at every line, so the brief's breaks those lines without it, the
// same lines: words of every length around the bound, alone, between words, before white space, in
// both directions, in a script that breaks between any two letters, with a bold run, and one small
// enough to fit.
TEST(BriefTextLayout, BreaksLongWordsAsQtsOwnLayoutDoes) {
    const auto repeated = [](const QString& piece, int count) {
        return piece.repeated(count);
    };
    // Words before, after and between runs of other text. Lengths 255, 256 and 257 sit side by
    // side in one paragraph. The last paragraph is shrunk below to one point.
    const QStringList paragraphs = {
        repeated(u"a"_s, 3000),
        u"Held that "_s + repeated(u"b"_s, 2000) + u" and so the appeal fails."_s,
        repeated(u"x"_s, 500) + u"        "_s + repeated(u"y"_s, 10),
        repeated(u"c"_s, 256) + u" "_s + repeated(u"d"_s, 257) + u" "_s + repeated(u"e"_s, 255),
        repeated(u"\u05d0"_s, 1500) + u" \u05d1"_s,
        repeated(u"\u6f22"_s, 1500),
        u"https://example.in/"_s + repeated(u"path/"_s, 300),
        repeated(u"f"_s, 400) + QChar(QChar::LineSeparator) + repeated(u"g"_s, 400),
        repeated(u"i"_s, 300) + u" fits"_s,
    };
    Twins twins([&](QTextDocument& document) {
        QTextOption option = document.defaultTextOption();
        // Set as the default option before any text, so every paragraph takes the
        // anywhere-wrapping.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        // Not larger in part: Qt gives every line of a long word the height of its tallest letters.
        insertParagraphs(document, paragraphs, false);
        // Only the last paragraph gets one-point letters, small enough for its long word to fit on
        // a line.
        QTextCursor last(document.lastBlock());
        last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat tiny;
        tiny.setFontPointSize(1);
        last.mergeCharFormat(tiny);
    });
    expectSameLayout(twins);
    // Inserting at the start of the 2000-letter paragraph makes all its broken lines shift and be
    // laid out again.
    twins.edit([](QTextDocument& d) { QTextCursor(d.findBlockByNumber(1)).insertText(u"Now "_s); });
    expectSameLayout(twins);
}

// Edits of every kind, each followed by its undo and redo: after each, the layout is Qt's, and an edit
// within one paragraph lays out that paragraph alone.
TEST(BriefTextLayout, EditsLayOutAsQtsOwnLayout) {
    // A cursor a given number of characters into a paragraph.
    const auto at = [](QTextDocument& document, int paragraph, int offset) {
        QTextCursor cursor(document.findBlockByNumber(paragraph));
        cursor.setPosition(cursor.position() + offset);
        return cursor;
    };
    const struct {
        const char* name;
        std::function<void(QTextDocument&)> edit;
        // For example, breaking a paragraph leaves two to lay out, and pasting "one\ntwo\n\nthree"
        // leaves four.
        int laidOutAtMost; // by the edit; 0 for any number
    } cases[] = {
        {"a letter typed", [&](QTextDocument& d) { at(d, 2, 4).insertText(u"x"_s); }, 1},
        {"a word typed that wraps the line",
         [&](QTextDocument& d) {
             at(d, 2, 5).insertText(u" and the costs follow the event as the court has ordered"_s);
         },
         1},
        {"a letter deleted", [&](QTextDocument& d) { at(d, 0, 3).deleteChar(); }, 1},
        {"Urdu typed into Latin", [&](QTextDocument& d) { at(d, 2, 0).insertText(u"عدالت "_s); }, 1},
        {"a paragraph broken", [&](QTextDocument& d) { at(d, 0, 40).insertBlock(); }, 2},
        {"paragraphs joined",
         [&](QTextDocument& d) {
             QTextCursor c = at(d, 2, 0);
             c.deletePreviousChar();
         },
         1},
        {"several paragraphs deleted",
         [&](QTextDocument& d) {
             QTextCursor c = at(d, 1, 0);
             c.setPosition(d.findBlockByNumber(5).position() + 3, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         },
         1},
        {"paragraphs pasted", [&](QTextDocument& d) { at(d, 4, 6).insertText(u"one\ntwo\n\nthree"_s); }, 4},
        {"a run made bold",
         [&](QTextDocument& d) {
             QTextCursor c = at(d, 0, 10);
             c.setPosition(c.position() + 40, QTextCursor::KeepAnchor);
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             c.mergeCharFormat(bold);
         },
         1},
        {"a margin given",
         [&](QTextDocument& d) {
             QTextBlockFormat f;
             f.setBottomMargin(9);
             at(d, 5, 0).mergeBlockFormat(f);
         },
         2},
        {"the last paragraph emptied",
         [&](QTextDocument& d) {
             QTextCursor c(d.lastBlock());
             c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         },
         1},
        {"an edit in two steps",
         [&](QTextDocument& d) {
             QTextCursor c = at(d, 3, 2);
             c.beginEditBlock();
             c.insertText(u"a\nb"_s);
             c.deletePreviousChar();
             c.endEditBlock();
         },
         0},
        {"everything replaced", [&](QTextDocument& d) { d.setPlainText(u"New\n\nbrief"_s); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 22 paragraphs, two copies of kBrief. Every case starts from its own fresh pair.
        Twins twins([](QTextDocument& d) { insertParagraphs(d, kBrief + kBrief); });
        expectSameLayout(twins);
        twins.edit(c.edit);
        if (c.laidOutAtMost > 0) {
            EXPECT_LE(twins.layout->paragraphsLaidOutByLastEdit(), c.laidOutAtMost);
        }
        expectSameLayout(twins);
        // Undo and redo run on both documents, so each must land back on Qt's layout too.
        twins.edit([](QTextDocument& d) { d.undo(); });
        expectSameLayout(twins);
        twins.edit([](QTextDocument& d) { d.redo(); });
        expectSameLayout(twins);
    }
}

// A long brief is laid out from the top in steps; what is asked for before they finish is laid out
// at once, where Qt's layout puts it.
TEST(BriefTextLayout, ALongBriefIsLaidOutInStepsAndAtOnceWhereAsked) {
    // 6000 paragraphs are enough that the layout is still unfinished right after construction.
    QStringList paragraphs;
    for (int i = 0; i < 6000; ++i)
        paragraphs.append(kBrief[i % kBrief.size()]);
    Twins twins([&](QTextDocument& d) { insertParagraphs(d, paragraphs); });
    EXPECT_FALSE(twins.layout->isLayoutFinished());
    // Asking for paragraph 4000 lays it out at once at Qt's position, while the rest stays
    // unfinished.
    const QTextBlock far = twins.ours.findBlockByNumber(4000);
    EXPECT_EQ(twins.ours.documentLayout()->blockBoundingRect(far),
              twins.qts.documentLayout()->blockBoundingRect(twins.qts.findBlockByNumber(4000)));
    EXPECT_FALSE(twins.layout->isLayoutFinished());
    // A letter typed while the steps are under way.
    twins.edit([](QTextDocument& d) { QTextCursor(d.findBlockByNumber(10)).insertText(u"x"_s); });
    // A key pressed while steps are pending lays out only its own paragraph.
    EXPECT_EQ(twins.layout->paragraphsLaidOutByLastEdit(), 1);
    ASSERT_TRUE(waitUntil([&] { return twins.layout->isLayoutFinished(); }));
    // Qt's own layout laid out anew: while its own steps run, an edit can leave paragraphs below it
    // without lines.
    twins.qts.setTextWidth(kWidth + 1);
    twins.qts.setTextWidth(kWidth);
    expectSameLayout(twins);
}

// The editor as the user sees it, against a plain text view of the same brief: at the top, scrolled
// into the middle with a selection, and after typing there.
TEST(BriefTextLayout, TheEditorLooksAsAPlainTextViewOfTheSameBrief) {
    // 300 paragraphs, so the view scrolls and its middle is far from the top.
    QStringList paragraphs;
    for (int i = 0; i < 300; ++i)
        paragraphs.append(kBrief[i % kBrief.size()]);
    QTextDocument brief;
    insertParagraphs(brief, paragraphs);
    // Built from RTF of the filled document. The check below confirms the editor installed
    // BriefTextLayout.
    BriefEditorView editor(BriefEditorView::toRTF(brief), nullptr, 13, {}, {});
    ASSERT_NE(qobject_cast<BriefTextLayout*>(editor.document()->documentLayout()), nullptr);

    QTextEdit plain;
    plain.setFrameShape(QFrame::NoFrame);
    plain.setFont(editor.font());
    // The clone is given the editor document's default font, text option and root frame format
    // explicitly, so only the layout differs between the two.
    QTextDocument* copy = editor.document()->clone(&plain);
    copy->setDefaultFont(editor.document()->defaultFont());
    copy->setDefaultTextOption(editor.document()->defaultTextOption());
    copy->rootFrame()->setFrameFormat(editor.document()->rootFrame()->frameFormat());
    plain.setDocument(copy);
    ASSERT_EQ(qobject_cast<BriefTextLayout*>(plain.document()->documentLayout()), nullptr);

    // Both views get the same size so scroll ranges and grabs can match.
    for (QTextEdit* view : {static_cast<QTextEdit*>(&editor), &plain}) {
        view->resize(520, 400);
        view->show();
    }
    QApplication::processEvents();
    QList<QImage> shots;
    const auto same = [&](const char* what) {
        SCOPED_TRACE(what);
        // Both lay out in steps: with both finished, the scroll ranges must agree.
        static_cast<BriefTextLayout*>(editor.document()->documentLayout())->finishLayout();
        // Asking for its size makes Qt's layout finish too.
        plain.document()->documentLayout()->documentSize();
        QApplication::processEvents();
        ASSERT_EQ(editor.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
        ASSERT_EQ(editor.cursorRect(), plain.cursorRect());
        const QImage shot = editor.grab().toImage();
        EXPECT_TRUE(shot == plain.grab().toImage());
        shots.append(shot);
    };
    // Finished before the first comparison so the scroll range is final.
    static_cast<BriefTextLayout*>(editor.document()->documentLayout())->finishLayout();
    same("at the top");

    const auto select = [](QTextEdit& view, int from, int to) {
        QTextCursor cursor(view.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    };
    // Paragraph 150 is mid-document. The selection runs 695 characters from 5 past its start.
    const int middle = editor.document()->findBlockByNumber(150).position();
    // Each view scrolls to half its own maximum. The ranges were already found equal.
    for (QTextEdit* view : {static_cast<QTextEdit*>(&editor), &plain}) {
        select(*view, middle + 5, middle + 700);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    }
    same("scrolled into the middle with a selection");

    // Collapsing the selection leaves the caret where typing goes in both views.
    for (QTextEdit* view : {static_cast<QTextEdit*>(&editor), &plain}) {
        select(*view, middle + 5, middle + 5);
        QTest::keyClicks(view, u"the court finds "_s);
        QTest::keyClick(view, Qt::Key_Return);
        view->insertPlainText(u"عدالت"_s);
    }
    same("after typing");
    // The same keys must have given the same text in both views.
    EXPECT_EQ(editor.toPlainText(), plain.toPlainText());

    // The three views side by side, to look at.
    QImage sideBySide(shots[0].width() * 3 + 20, shots[0].height(), QImage::Format_ARGB32_Premultiplied);
    // Three shots with 10-point gray gaps, so the width is three shots plus 20.
    sideBySide.fill(Qt::gray);
    QPainter painter(&sideBySide);
    for (int i = 0; i < shots.size(); ++i)
        painter.drawImage((shots[0].width() + 10) * i, 0, shots[i]);
    painter.end();
    sideBySide.save(screenshotPath(u"brief-editor-layout.png"_s));
}

} // namespace
