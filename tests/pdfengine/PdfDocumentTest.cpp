#include "pdfengine/PdfDocument.h"

#include "EngineText.h"
#include "PdfFixture.h"
#include "PdfSearchFixtures.h"
#include "pdfengine/TextSelection.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace pdffixture;

// Two lines of 12-point text on page 0 at baselines 700 and 684; page 1 holds one more line.
QByteArray twoPageText() {
    Page first;
    first.lines = {{72, 700, 12, "Hello world line one"}, {72, 684, 12, "Second line (two)"}};
    Page second;
    second.lines = {{72, 700, 12, "Next page text"}};
    return makePdf({first, second});
}

// The page-space point in the middle of the n-th character of a line of known text, measured from
// the document itself.
QPointF middleOf(PdfDocument& document, int page, int index) {
    PageTextRun run = document.textRun(page, index, index + 1);
    EXPECT_EQ(run.rects.size(), 1);
    return run.rects.value(0).center();
}

TEST(PdfDocument, RefusesBytesThatAreNotAPdf) {
    EXPECT_FALSE(PdfDocument::open(QByteArray()));
    EXPECT_FALSE(PdfDocument::open("%PDF-1.4 but nothing else"));
}

TEST(PdfDocument, MeasuresTextInPageSpace) {
    auto document = PdfDocument::open(twoPageText());
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->geometry(0).displaySize(), QSizeF(612, 792));
    PageTextRun run = document->textRun(0, 0, 5);
    EXPECT_EQ(run.text, "Hello");
    ASSERT_EQ(run.rects.size(), 1);
    // The glyph boxes of a 12-point line at baseline 700 sit around it, in page space (y up).
    EXPECT_NEAR(run.rects[0].left(), 72, 1.5);
    EXPECT_GT(run.rects[0].bottom(), 700);
    EXPECT_LT(run.rects[0].top(), 700);
    EXPECT_LT(run.rects[0].bottom(), 712);
}

// The text marks a file carries itself (highlight, underline, strike-out, squiggly) are found with
// their rectangles in page space; other annotations and marks without a readable /Rect are not.
TEST(PdfDocument, ReadsTheTextMarksTheFileItselfCarries) {
    Page page;
    page.lines = {{72, 700, 12, "Remanded to police custody"}};
    page.annotations = {
        "<< /Type /Annot /Subtype /Highlight /Rect [300 716 70 696] /QuadPoints [70 716 300 716 70 696 300 "
        "696] "
        "/C [1 1 0] >>",
        "<< /Type /Annot /Subtype /Underline /Rect [70 680 200 690] >>",
        "<< /Type /Annot /Subtype /StrikeOut /Rect [70 660 200 670] >>",
        "<< /Type /Annot /Subtype /Squiggly /Rect [70 640 200 650] >>",
        "<< /Type /Annot /Subtype /Link /Rect [70 620 200 630] >>",
        "<< /Type /Annot /Subtype /Text /Rect [70 600 90 620] /Contents (a note) >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [70 (x) 200 570] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [70 580] >>",
    };
    Page plain;
    plain.lines = {{72, 700, 12, "Nothing marked"}};
    auto document = PdfDocument::open(makePdf({page, plain}));
    ASSERT_TRUE(document);
    const QList<QRectF> marks = document->ownTextMarks(0);
    ASSERT_EQ(marks.size(), 4);
    EXPECT_EQ(marks.at(0), QRectF(70, 696, 230, 20)) << "corners in either order";
    EXPECT_EQ(marks.at(3), QRectF(70, 640, 130, 10));
    EXPECT_TRUE(document->ownTextMarks(1).isEmpty());
    EXPECT_TRUE(document->ownTextMarks(2).isEmpty()) << "no such page";
    EXPECT_TRUE(document->ownTextMarks(-1).isEmpty());
}

TEST(PdfDocument, FindsTheCaretUnderAPoint) {
    auto document = PdfDocument::open(twoPageText());
    ASSERT_TRUE(document);
    QPointF h = middleOf(*document, 0, 0);
    QPointF o = middleOf(*document, 0, 4);
    EXPECT_EQ(document->characterIndexAt(0, h - QPointF(1, 0)), 0);
    EXPECT_EQ(document->characterIndexAt(0, o + QPointF(0.5, 0)), 5); // past the middle of "o"
    EXPECT_EQ(document->characterIndexAt(0, o - QPointF(0.5, 0)), 4);
    // Far right of the first line: the end of that line, not a character of another one.
    auto end = document->characterIndexAt(0, QPointF(580, h.y()));
    ASSERT_TRUE(end);
    EXPECT_EQ(document->textRun(0, 0, *end).text, "Hello world line one");
    // In the margin left of the second line: its start.
    auto start = document->characterIndexAt(0, QPointF(10, middleOf(*document, 0, 22).y()));
    ASSERT_TRUE(start);
    EXPECT_EQ(document->textRun(0, *start, *start + 6).text, "Second");
}

TEST(PdfDocument, SelectionOfTwoLinesGivesTwoQuadsAndTheExactText) {
    auto document = PdfDocument::open(twoPageText());
    ASSERT_TRUE(document);
    auto from = document->characterIndexAt(0, middleOf(*document, 0, 6) - QPointF(1, 0)); // "world"
    auto to = document->characterIndexAt(0, middleOf(*document, 0, 29) + QPointF(1, 0));  // "l" of "line"
    ASSERT_TRUE(from && to);
    TextSelection selection{{0, *to}, {0, *from}}; // dragged backwards
    SelectedLines lines = selection.measure(*document);
    EXPECT_EQ(lines.text, "world line one\nSecond l");
    ASSERT_EQ(lines.quadsByPage.keys(), QList<int>{0});
    const QList<Quad>& quads = lines.quadsByPage[0];
    ASSERT_EQ(quads.size(), 2);
    EXPECT_GT(quads[0].y, quads[1].y); // the first line is higher on the page
    EXPECT_LT(quads[0].y, 700);
    EXPECT_GT(quads[0].y + quads[0].height, 700);
    EXPECT_LT(quads[1].y, 684);
    EXPECT_GT(quads[1].y + quads[1].height, 684);
    EXPECT_NEAR(quads[1].x, 72, 1.5);
}

TEST(PdfDocument, SelectionAcrossTwoPages) {
    auto document = PdfDocument::open(twoPageText());
    ASSERT_TRUE(document);
    auto from = document->characterIndexAt(0, middleOf(*document, 0, 34) - QPointF(1, 0)); // "(two)"
    auto to = document->characterIndexAt(1, middleOf(*document, 1, 3) + QPointF(1, 0));    // "Next"
    ASSERT_TRUE(from && to);
    SelectedLines lines = TextSelection{{0, *from}, {1, *to}}.measure(*document);
    EXPECT_EQ(lines.text, "(two)\nNext");
    EXPECT_EQ(lines.quadsByPage.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(lines.quadsByPage[0].size(), 1);
    EXPECT_EQ(lines.quadsByPage[1].size(), 1);
}

TEST(PdfDocument, PageWithoutTextAnswersNoCharacter) {
    Page image;
    image.image = true;
    auto document = PdfDocument::open(makePdf({image}));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->characterCount(0), 0);
    EXPECT_FALSE(document->hasText(0));
    EXPECT_EQ(document->characterIndexAt(0, QPointF(306, 396)), std::nullopt);
    EXPECT_TRUE(document->textRun(0, 0, 10).text.isEmpty());
    EXPECT_TRUE((TextSelection{{0, 0}, {0, 5}}.measure(*document).isEmpty()));
    EXPECT_FALSE(document->render(0, QSize(61, 79)).isNull());
}

// Of the dark pixels of `a`, how many have a dark pixel of `b` at most two pixels away.
double inkFoundWithinTwoPixels(const QImage& a, const QImage& b, int& ink) {
    ink = 0;
    int found = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(a.pixel(x, y)) >= 128)
                continue;
            ++ink;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx)
                    near = b.valid(x + dx, y + dy) && qGray(b.pixel(x + dx, y + dy)) < 192;
            found += near;
        }
    }
    return ink == 0 ? 1.0 : double(found) / ink;
}

// A part of a page shows what the whole page's image shows there. Drawn alone (from the top edge down, on
// an upright page whose crop box starts at the origin, text or scan): the same ink in the same places
// within two pixels (QtPdf places a part's glyphs and image samples a pixel or so apart). Any other part
// is cut from the whole page's image (QtPdf would draw it a few pixels off lower down, and far off on a
// turned page or one cropped elsewhere).
TEST(PdfDocument, APartOfAPageIsDrawnWhereTheWholePageHasIt) {
    Page text;
    text.lines = {
        {72, 700, 30, "MMMM upper"}, {150, 420, 24, "middle words"}, {60, 120, 40, "lower MMMM MMMM"}};
    QList<Page> pages{text};
    for (int rotate : {0, 90}) {
        Page page = text;
        page.rotate = rotate;
        page.cropBox = QRectF(40, 60, 500, 700);
        pages.append(page);
    }
    Page scan;
    scan.jpeg = fourColourImage(QSize(200, 260));
    pages.append(scan);
    auto document = PdfDocument::open(makePdf(pages));
    ASSERT_TRUE(document);
    const QList<bool> upright{true, false, false, true};

    struct Case {
        const char* name;
        QRect part;     // asked for
        QRect expected; // drawn: the part within the image
    };
    for (int page = 0; page < document->pageCount(); ++page) {
        const QSize size = (document->geometry(page).displaySize() * 1.5).toSize();
        const QImage whole = document->render(page, size);
        ASSERT_EQ(whole.size(), size);
        const QRect all(QPoint(0, 0), size);
        const Case cases[] = {
            {"top half", QRect(0, 0, size.width(), size.height() / 2),
             QRect(0, 0, size.width(), size.height() / 2)},
            {"top left, past the top", QRect(-20, -30, 333, 700), QRect(0, 0, 313, 670)},
            {"a window inside", QRect(101, 157, 333, 211), QRect(101, 157, 333, 211)},
            {"bottom right", QRect(size.width() / 2, size.height() - 200, size.width() / 2, 200),
             QRect(size.width() / 2, size.height() - 200, size.width() / 2, 200)},
            {"past the edges", QRect(-50, size.height() - 100, size.width() + 100, 300),
             QRect(0, size.height() - 100, size.width(), 100)},
            {"none: the whole page", QRect(), all},
        };
        int inkCompared = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", page " + std::to_string(page));
            const QImage part = document->render(page, size, c.part);
            ASSERT_EQ(part.size(), c.expected.size());
            const bool alone = document->drawsPartAlone(page, c.part);
            EXPECT_EQ(alone, upright[page] && c.expected.top() == 0) << "drawn alone";
            const QImage there = whole.copy(c.expected);
            int ink = 0;
            int inkThere = 0;
            EXPECT_GE(inkFoundWithinTwoPixels(part, there, ink), 0.98);
            EXPECT_GE(inkFoundWithinTwoPixels(there, part, inkThere), 0.98);
            inkCompared += ink;
            qint64 difference = 0;
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    difference += std::abs(qGray(part.pixel(x, y)) - qGray(there.pixel(x, y)));
            EXPECT_LE(difference / (part.width() * part.height()), 16) << "on average, a shade at most";
            if (!c.part.isValid() || !alone)
                EXPECT_EQ(part, there);
        }
        EXPECT_GT(inkCompared, 1000);
        EXPECT_TRUE(document->render(page, size, QRect(size.width() + 10, 0, 40, 40)).isNull())
            << "a part beside the page";
    }
}

// Text drawn at user-space (72, 700) must measure there on turned pages and pages whose crop box
// starts elsewhere, so that quads made here land on the same text elsewhere.
TEST(PdfDocument, TextOnTurnedAndCroppedPagesStaysInPageSpace) {
    Page upright;
    upright.lines = {{72, 700, 12, "Anchor text"}};
    QList<Page> pages;
    for (int rotate : {0, 90, 180, 270}) {
        Page page = upright;
        page.rotate = rotate;
        page.cropBox = rotate == 0 ? std::nullopt : std::optional<QRectF>(QRectF(40, 60, 500, 700));
        pages.append(page);
    }
    auto document = PdfDocument::open(makePdf(pages));
    ASSERT_TRUE(document);
    for (int page = 0; page < 4; ++page) {
        PageTextRun run = document->textRun(page, 0, 6);
        EXPECT_EQ(run.text, "Anchor") << page;
        ASSERT_EQ(run.rects.size(), 1) << page;
        EXPECT_NEAR(run.rects[0].left(), 72, 1.5) << page;
        EXPECT_LT(run.rects[0].top(), 700) << page;
        EXPECT_GT(run.rects[0].bottom(), 700) << page;
        EXPECT_EQ(document->geometry(page).box.quarterTurns, page) << page;
        // Hit-testing goes through the same conversion.
        auto index = document->characterIndexAt(page, middleOf(*document, page, 2) - QPointF(0.3, 0));
        EXPECT_EQ(index, 2) << page;
    }
    EXPECT_EQ(document->geometry(1).box.cropBox, QRectF(40, 60, 500, 700));
    EXPECT_EQ(document->geometry(1).displaySize(), QSizeF(700, 500));
}

TEST(PdfDocument, FindsTextCaseInsensitivelyWithOneRectanglePerLine) {
    auto document = PdfDocument::open(twoPageText());
    ASSERT_TRUE(document);
    QList<PdfSearchHit> hits = document->find("LINE", 0);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].rects.size(), 1);
    EXPECT_GT(hits[0].rects[0].center().y(), hits[1].rects[0].center().y());
    EXPECT_TRUE(document->find("LINE", 1).isEmpty());
    EXPECT_TRUE(document->find(QString(), 0).isEmpty());
}

// A page whose text is known is searched without QtPdf when it cannot hold the needle: the hits must
// be the same before and after every page's text is known, for needles in other cases, across spaces
// (QtPdf lets a run of spaces match one) and line ends, and outside ASCII.
TEST(PdfDocument, FindGivesTheSameHitsWhetherOrNotThePageTextIsKnown) {
    Page text;
    text.lines = {{72, 700, 12, "The order was passed."}, {72, 684, 12, "Order stands"}};
    Page other;
    other.lines = {{72, 700, 12, "Nothing here"}};
    auto document = PdfDocument::open(makePdf({text, other, text}));
    ASSERT_TRUE(document);
    struct Case {
        const char* needle;
        QList<int> hitsPerPage;
    };
    const Case cases[] = {
        {"order", {2, 0, 2}},    {"ORDER", {2, 0, 2}},  {"r w", {1, 0, 1}},
        {"der  was", {1, 0, 1}}, {"stands", {1, 0, 1}}, {"Nothing", {0, 1, 0}},
        {"\u00e9", {0, 0, 0}},   {" ", {4, 1, 4}},      {"passed. Order", {1, 0, 1}},
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // Every page's text known from here on, as the engine reads it.
            giveEngineText(*document, makePdf({text, other, text}));
            EXPECT_EQ(document->pagesWithText(), 3);
        }
        for (const Case& c : cases) {
            QList<int> counts;
            for (int page = 0; page < 3; ++page) {
                const QList<PdfSearchHit> hits = document->find(QString::fromUtf8(c.needle), page);
                counts.append(int(hits.size()));
                for (const PdfSearchHit& hit : hits)
                    EXPECT_FALSE(hit.rects.isEmpty()) << c.needle;
            }
            EXPECT_EQ(counts, c.hitsPerPage) << c.needle << " pass " << pass;
        }
    }
}

// QtPdf's search stops the program when a needle ends in a space and its word ends a page's text:
// a space typed after a word finds that word.
TEST(PdfDocument, ASpaceTypedAfterTheLastWordOfAPageFindsTheWord) {
    Page page;
    page.lines = {{72, 700, 12, "The order stands"}};
    auto document = PdfDocument::open(makePdf({page}));
    ASSERT_TRUE(document);
    for (const char* needle : {"stands ", "stands  ", "order "})
        EXPECT_EQ(document->find(QString::fromLatin1(needle), 0).size(), 1) << needle;
    EXPECT_EQ(document->find(QStringLiteral(" "), 0).size(), 2);
}

// A standard font whose encoding a page changes by glyph names.
QByteArray withDifferences() {
    Page page;
    page.lines = {{72, 700, 12, "xAy office"}, {72, 680, 12, "B"}};
    QByteArray bytes = makePdf({page});
    return bytes.replace("/Encoding /WinAnsiEncoding", "/Encoding << /BaseEncoding /WinAnsiEncoding "
                                                       "/Differences [65 /fi /quoteright] >>");
}

// Lines as a program draws them through Qt, one glyph at a time: the text of a judgment, page after page.
QByteArray judgmentWrittenByQt() {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
    for (int page = 0; page < 2; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 12; ++line)
            painter.drawText(QPointF(54, 60 + line * 13.5),
                             QStringLiteral("%1. The committee submits that the impugned order was passed "
                                            "without notice (Section %2), 4.5% p.a.; see www.x-y.in/a?b")
                                 .arg(31330 + page * 12 + line)
                                 .arg(line + 80));
    }
    painter.end();
    return out.data();
}

// Pages in a font whose advances its dictionary gives (every character half the size wide), each
// drawing the words in a way that the engine reads otherwise than plain content order: kerned apart,
// out of order along the line, spaced out, broken by a hyphen at a line's end, drawn twice over itself,
// turned; and plain lines.
QByteArray measuredFontPages() {
    const QList<QByteArray> contents = {
        "BT /F1 12 Tf 72 700 Td (the impugned order) Tj 0 -14 Td (impugned impugned) Tj ET",
        "BT /F1 12 Tf 72 700 Td [(the im) -3000 (pugned) 0 ( order)] TJ 0 -14 Td [(impugned) -20 (x)] TJ ET",
        "BT /F1 12 Tf 150 700 Td (gned order) Tj -78 0 Td (the impu) Tj ET",
        "BT /F1 12 Tf 3 Tc 72 700 Td (impugned) Tj 0 Tc 0 -14 Td (impugned) Tj ET",
        "BT /F1 12 Tf 72 700 Td (the impug-) Tj 0 -14 Td (ned order) Tj ET",
        "BT /F1 12 Tf 72 700 Td (impugned order) Tj ET BT /F1 12 Tf 72.3 700 Td (impugned order) Tj ET",
        "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (impugned order) Tj ET",
        "BT /F1 12 Tf 72 700 Td (impu) Tj (gned) Tj ( order) Tj 0 -14 Td (imp) Tj 1 0 Td (ugned) Tj ET",
    };
    QByteArray widths = "[";
    for (int code = 32; code < 127; ++code)
        widths += " 500";
    widths += " ]";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        {},
        "<< /Type /Font /Subtype /Type1 "
        "/BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
        "/Widths " +
            widths + " >>"};
    QByteArray kids;
    for (const QByteArray& content : contents) {
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream");
        objects.append(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
            ">> >> /Contents " +
            QByteArray::number(objects.size()) + " 0 R >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(contents.size()) + " >>";
    return pdffixture::pdfOf(objects);
}

// Pages ruled out by the engine's own text are pages where QtPdf finds nothing, and find() gives QtPdf's
// hits on every page, for many needles: every short piece of each page's own text in both cases, with
// and without spaces, and words that are not there. Pages are searched as a search does (find) and
// compared with QtPdf's search alone.
TEST(PdfDocument, FindGivesQtPdfsHitsWhilePagesAreRuledOutByTheirKeptText) {
    Page legal;
    legal.lines = {{72, 700, 12, "The co-operation of the petitioner's counsel"},
                   {72, 684, 12, "Section 302(1)(a) IPC; s. 34 - common intention"},
                   {72, 668, 12, "UPPER lower MiXeD aaa"}};
    Page other;
    other.lines = {{72, 700, 12, "Nothing of the kind"}};
    struct Fixture {
        const char* name;
        QByteArray bytes;
    };
    const Fixture fixtures[] = {
        {"standard font", makePdf({legal, other, legal})},
        {"written by Qt", writtenByQt()},
        {"glyph names", withDifferences()},
        {"judgment written by Qt", judgmentWrittenByQt()},
        {"measured font", measuredFontPages()},
    };
    // QtPdf's search warns of every hit whose case differs from the needle's.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    for (const Fixture& fixture : fixtures) {
        auto document = PdfDocument::open(fixture.bytes);
        ASSERT_TRUE(document) << fixture.name;
        QBuffer buffer;
        buffer.setData(fixture.bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument engine;
        engine.load(&buffer);
        ASSERT_EQ(engine.pageCount(), document->pageCount()) << fixture.name;
        for (int page = 0; page < engine.pageCount(); ++page)
            document->setPageText(page, engine.getAllText(page).text());

        QSet<QString> needles = {QStringLiteral("order"),
                                 QStringLiteral("cooperation"),
                                 QStringLiteral("fi"),
                                 QStringLiteral("office"),
                                 QStringLiteral("ff"),
                                 QStringLiteral("s. 302"),
                                 QStringLiteral("petitioner's"),
                                 QStringLiteral("absent"),
                                 QStringLiteral("a.m."),
                                 QStringLiteral("Bold words"),
                                 QStringLiteral("-"),
                                 QStringLiteral("xfiy"),
                                 QStringLiteral("impugned"),
                                 QStringLiteral("impugnedorder"),
                                 QStringLiteral("31337."),
                                 QStringLiteral("passed"),
                                 QStringLiteral("committee"),
                                 QStringLiteral("4.5%"),
                                 QStringLiteral("Bold"),
                                 QStringLiteral("words"),
                                 QStringLiteral("theimpugned")};
        for (int page = 0; page < engine.pageCount(); ++page) {
            const QString text = engine.getAllText(page).text();
            for (int length = 1; length <= 4; ++length) {
                for (int at = 0; at + length <= text.size(); ++at) {
                    const QString piece = text.mid(at, length);
                    // A typed needle holds no line end (and QtPdf's search stops the program on some).
                    if (piece.contains(QLatin1Char('\n')) || piece.contains(QLatin1Char('\r')))
                        continue;
                    needles.insert(piece);
                    needles.insert(piece.toUpper());
                }
            }
        }
        int ruledOut = 0;
        QPdfSearchModel model;
        model.setDocument(&engine);
        for (const QString& needle : needles) {
            // A space typed after a word finds that word (QtPdf would stop on it at a page's end).
            QString asked = needle;
            while (asked.size() > 1 && asked.endsWith(QLatin1Char(' ')) && !asked.trimmed().isEmpty())
                asked.chop(1);
            model.setSearchString(asked);
            for (int page = 0; page < engine.pageCount(); ++page) {
                const qsizetype expected = model.resultsOnPage(page).size();
                if (document->rulesOut(needle, page)) {
                    ++ruledOut;
                    EXPECT_EQ(expected, 0) << fixture.name << " page " << page << " ruled out for \""
                                           << qPrintable(needle) << "\"";
                }
                EXPECT_EQ(document->find(needle, page).size(), expected)
                    << fixture.name << " page " << page << " \"" << qPrintable(needle) << "\"";
            }
        }
        EXPECT_GT(ruledOut, 0) << fixture.name << ": no page ruled out";
    }
    QLoggingCategory::setFilterRules(QString());
}

TEST(TextSelection, GroupsRectanglesIntoLines) {
    struct Case {
        const char* name;
        QList<QRectF> rects;
        QList<QRectF> lines;
    };
    const Case cases[] = {
        {"one line in pieces", {{72, 700, 50, 12}, {125, 700, 40, 12}}, {{72, 700, 93, 12}}},
        {"two lines", {{72, 700, 50, 12}, {72, 686, 50, 12}}, {{72, 700, 50, 12}, {72, 686, 50, 12}}},
        {"superscript joins its line", {{72, 700, 50, 12}, {123, 708, 6, 7}}, {{72, 700, 57, 15}}},
        {"barely touching stays apart",
         {{72, 700, 50, 12}, {72, 690, 50, 12}},
         {{72, 700, 50, 12}, {72, 690, 50, 12}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextSelection::groupIntoLines(c.rects), c.lines) << c.name;
}

TEST(TextSelection, RangesPerPage) {
    TextSelection selection{{3, 10}, {1, 4}};
    EXPECT_EQ(selection.rangeOnPage(0, 50), (std::pair{0, 0}));
    EXPECT_EQ(selection.rangeOnPage(1, 50), (std::pair{4, 50}));
    EXPECT_EQ(selection.rangeOnPage(2, 30), (std::pair{0, 30}));
    EXPECT_EQ(selection.rangeOnPage(3, 50), (std::pair{0, 10}));
    EXPECT_EQ(selection.rangeOnPage(3, 5), (std::pair{0, 5}));
    EXPECT_EQ(selection.rangeOnPage(4, 50), (std::pair{0, 0}));
    EXPECT_TRUE((TextSelection{{1, 4}, {1, 4}}).isEmpty());
}

} // namespace
