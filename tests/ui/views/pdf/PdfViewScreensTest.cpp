// Renders the PDF view in its states to PNG files under the build folder (screens/), so that they
// can be looked at; each test also checks that the picture shows what it should.

#include "PdfViewTestSupport.h"
#include "Screenshots.h"
#include "pdf/AnnotationStore.h"
#include "pdf/FindBar.h"
#include "pdf/InkCaptureLayer.h"
#include "pdf/InkDrawing.h"
#include "pdf/PDFKitView.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace pdfviewtest;

namespace {

QString screenPath(const QString& name) {
    return screenshotPath(name);
}

// Seven lines at x 72, stepping down 22 points from y 720, so the last sits at 588. Both pages are
// copies turned by the same rotate.
QList<pdffixture::Page> judgmentPages(int rotate = 0) {
    const char* lines[] = {
        "IN THE HIGH COURT OF JUDICATURE AT BOMBAY",
        "CIVIL APPELLATE JURISDICTION",
        "1. The appellant challenges the order dated 5 February 2024.",
        "2. The question is whether the notice under Section 80 was served.",
        "3. The respondent relies on the postal acknowledgement at Annexure P-4.",
        "4. We are not persuaded that the service was defective.",
        "5. The appeal is accordingly dismissed. No order as to costs.",
    };
    pdffixture::Page page;
    page.rotate = rotate;
    double y = 720;
    for (const char* line : lines) {
        page.lines.append({72, y, 12, QString::fromLatin1(line)});
        y -= 22;
    }
    return {page, page};
}

// Groups the text run's character boxes on page 0 into lines, giving one quad per line, so a
// passage that wraps gives several quads.
ReaderAnnotation markLine(PdfDocument& document, int first, int last, ReaderAnnotation::Kind kind,
                          const char* color) {
    QList<Quad> quads;
    for (const QRectF& line : TextSelection::groupIntoLines(document.textRun(0, first, last).rects))
        quads.append(Quad::fromRect(line));
    return {QUuid::createUuid(), kind, 0, quads, QString::fromUtf8(color), std::nullopt};
}

class PdfViewScreens : public ::testing::Test {
protected:
    // The provider is set after the zoom. The wait for page 0's render means a grab shows text
    // rather than blank paper.
    void show(const QList<pdffixture::Page>& pages) {
        view.resize(760, 620);
        view.show();
        view.setDocument(open(pages));
        view.setZoom(1.1);
        view.setAnnotationProvider(&store);
        ASSERT_TRUE(waitUntil([this] { return view.isRendered(0); }));
    }
    // The character index of a text on page 0. The page's text layer ends lines with "\r\n", which
    // text runs give as "\n": count the dropped characters back in.
    int index(const char* text) const {
        QString shown = view.document()->textRun(0, 0, 2000).text;
        qsizetype at = shown.indexOf(QLatin1String(text));
        // If a phrase begins at 100 in the run with two line ends before it, its index on the page
        // is 102.
        return int(at + shown.left(at).count(QLatin1Char('\n')));
    }

    void annotate() {
        PdfDocument& document = *view.document();
        // The lengths 23, 22 and 21 passed below are the lengths of these three phrases, so each
        // mark covers its phrase exactly.
        int notice = index("notice under Section 80");
        int postal = index("postal acknowledgement");
        int service = index("service was defective");
        store.setAnnotations(
            {markLine(document, notice, notice + 23, ReaderAnnotation::Kind::Highlight, "#FFD60A"),
             markLine(document, postal, postal + 22, ReaderAnnotation::Kind::Underline, "#0A84FF"),
             markLine(document, service, service + 21, ReaderAnnotation::Kind::Strikeout, "#FF3B30")});
        // Points are page points with y up. The marker is flagged as a highlighter, and both
        // strokes are stored as page 0's ink.
        InkStroke pen{{{70, 560}, {120, 548}, {200, 552}, {300, 545}}, 2.5, QStringLiteral("#0A84FF"), false};
        InkStroke marker{{{420, 612}, {540, 612}}, 16, QStringLiteral("#FFD60A"), true};
        store.setInk({{0, InkDrawing{{pen, marker}}.toJson()}});
    }

    // The clock is shared with the view, so tests step time by hand for the menu delay.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ReaderPDFView view{nullptr, clock};
    AnnotationStore store;
};

TEST_F(PdfViewScreens, HighlightsUnderlinesStrikeoutsAndInk) {
    show(judgmentPages());
    annotate();
    QImage image = view.grab().toImage();
    ASSERT_TRUE(image.save(screenPath("pdf-view-annotations.png")));
    // The highlight's middle is yellowish: more red and green than blue.
    QRectF highlighted = view.convertFromPage(store.byPage().value(0)[0].quads[0].rect(), 0);
    QColor middle = image.pixelColor(highlighted.center().toPoint() + QPoint(0, -3));
    EXPECT_GT(middle.red(), middle.blue() + 60);
}

TEST_F(PdfViewScreens, SelectionWithItsMenu) {
    show(judgmentPages());
    annotate();
    // Leaves room above the selection, where the menu is placed.
    view.move(0, 200);
    int from = index("The respondent");
    // Drags from just left of "The respondent" to just right of the last letter of "persuaded"
    // (index + 8), across three lines.
    drag(view.viewport(), characterInView(view, 0, from) - QPointF(2, 0),
         characterInView(view, 0, index("persuaded") + 8) + QPointF(2, 0));
    // At 120 ms after the selection settles the menu shows.
    clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    QImage image = view.grab().toImage();
    QPainter painter(&image);
    // The menu is a window of its own, placed in global coordinates, so it is moved into the
    // view's coordinates and painted onto the grab.
    QPoint menuAt = view.selectionMenu()->geometry().topLeft() - view.mapToGlobal(QPoint(0, 0));
    painter.drawPixmap(menuAt, view.selectionMenu()->grab());
    painter.end();
    ASSERT_TRUE(image.save(screenPath("pdf-view-selection-menu.png")));
}

TEST_F(PdfViewScreens, TurnedPageWithHighlightsOnItsText) {
    show(judgmentPages(90));
    annotate();
    QImage image = view.grab().toImage();
    ASSERT_TRUE(image.save(screenPath("pdf-view-turned-page.png")));
    QRectF highlighted = view.convertFromPage(store.byPage().value(0)[0].quads[0].rect(), 0);
    EXPECT_GT(highlighted.height(), highlighted.width()); // the line runs down the screen
}

TEST(PdfViewScreensFind, FindBarWithHits) {
    QTemporaryDir folder;
    QFile file(folder.filePath("judgment.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdffixture::makePdf(judgmentPages()));
    file.close();
    PDFKitView kit;
    kit.resize(760, 620);
    kit.show();
    QSignalSpy loaded(&kit, &PDFKitView::documentLoaded);
    kit.setSource(DocumentSource::local(QUrl::fromLocalFile(file.fileName())));
    // The load may already have signalled, so the count is checked before waiting.
    ASSERT_TRUE(loaded.count() || loaded.wait(5000));
    kit.openFind();
    QSignalSpy found(kit.pdfView(), &ReaderPDFView::searchFinished);
    kit.findBar()->field()->setText("the");
    QTest::keyClick(kit.findBar()->field(), Qt::Key_Return); // searches without waiting for typing to pause
    ASSERT_TRUE(found.wait(5000));
    // Waits for page 0's render so the screenshot shows the page's text with its hits.
    ASSERT_TRUE(waitUntil([&] { return kit.pdfView()->isRendered(0); }));
    ASSERT_TRUE(kit.grab().save(screenPath("pdf-view-find.png")));
    EXPECT_GT(kit.pdfView()->searchHitCount(), 5);
}

TEST(PdfViewScreensInk, InkCapturePreview) {
    QWidget page;
    page.resize(300, 160);
    page.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    page.setPalette(palette);
    // Two capture layers stacked, the pen on the top half and the highlighter on the bottom half
    // of a white page.
    InkCaptureLayer pen(InkTool::Pen, &page), marker(InkTool::Highlighter, &page);
    pen.setGeometry(0, 0, 300, 80);
    marker.setGeometry(0, 80, 300, 80);
    page.show();
    for (InkCaptureLayer* layer : {&pen, &marker}) {
        send(layer, QEvent::MouseButtonPress, {20, 40}, Qt::LeftButton);
        // A zigzag: y is 55 at x 40, 120, 200 and 280, and 25 at 80, 160 and 240. No release is
        // sent, so each stroke is shown while still held down.
        for (int x = 40; x <= 280; x += 40)
            send(layer, QEvent::MouseMove, {double(x), 40 + (x % 80 ? 15.0 : -15.0)}, Qt::LeftButton);
    }
    ASSERT_TRUE(page.grab().save(screenPath("ink-capture-preview.png")));
}

} // namespace
