#include "pdf/PDFKitView.h"

#include "PdfViewTestSupport.h"
#include "pdf/FindBar.h"
#include "pdf/PDFViewBox.h"

#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace pdfviewtest;

namespace {

class PDFKitViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdffixture::Page page;
        page.lines = {{72, 700, 12, "Some text on a page"}};
        write("three.pdf", pdffixture::makePdf({page, page, page}));
        write("two.pdf", pdffixture::makePdf(twoPages()));
        write("broken.pdf", "%PDF-1.4 not really");
        view.resize(700, 900);
        view.show();
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    DocumentSource local(const QString& name) const {
        return DocumentSource::local(QUrl::fromLocalFile(folder.filePath(name)));
    }
    // Sets the source and waits for that load to finish; returns whether a document came up.
    bool load(const std::optional<DocumentSource>& source) {
        QSignalSpy loaded(&view, &PDFKitView::documentLoaded);
        view.setSource(source);
        if (loaded.isEmpty() && !loaded.wait(10000))
            return false;
        return loaded.last().at(0).toBool();
    }

    // Lets every load under way end: a load hops to the thread pool twice (read, then parse) and
    // back here after each, so this drains the pool and then the continuations, more than twice.
    static void settle() {
        for (int round = 0; round < 4; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir folder;
    PDFKitView view;
};

TEST_F(PDFKitViewTest, LoadsOncePerSourceUrl) {
    QSignalSpy loaded(&view, &PDFKitView::documentLoaded);
    ASSERT_TRUE(load(local("three.pdf")));
    EXPECT_EQ(view.pdfView()->pageCount(), 3);

    view.setSource(local("three.pdf"));
    view.setSource(DocumentSource::remote(local("three.pdf").url)); // same URL, other kind
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);

    ASSERT_TRUE(load(local("two.pdf")));
    EXPECT_EQ(view.pdfView()->pageCount(), 2);

    view.setSource(std::nullopt); // empties at once
    EXPECT_FALSE(view.pdfView()->document());
}

TEST_F(PDFKitViewTest, AFailedOpenLeavesAnEmptyViewAndIsNotRetried) {
    EXPECT_FALSE(load(local("broken.pdf")));
    EXPECT_FALSE(view.pdfView()->document());
    QSignalSpy loaded(&view, &PDFKitView::documentLoaded);
    view.setSource(local("broken.pdf"));
    settle();
    EXPECT_EQ(loaded.count(), 0) << "the same source is not opened again";
    EXPECT_FALSE(load(local("missing.pdf")));
}

TEST_F(PDFKitViewTest, ALoadOvertakenByANewerSourceIsDropped) {
    QSignalSpy loaded(&view, &PDFKitView::documentLoaded);
    // Every pool thread waits at a latch until both sources are set: the first load cannot end (and
    // rightly show its document) before the second overtakes it.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore started;
    QSemaphore latch;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&] {
            started.release();
            latch.acquire();
        });
    started.acquire(pool->maxThreadCount());
    view.setSource(local("three.pdf"));
    view.setSource(local("two.pdf"));
    latch.release(pool->maxThreadCount());
    ASSERT_TRUE(waitUntil([&] { return view.pdfView()->pageCount() == 2; }));
    settle(); // the older load has ended too
    EXPECT_EQ(view.pdfView()->pageCount(), 2);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.last().at(0).toBool(), true);
}

TEST_F(PDFKitViewTest, NavigatesOncePerRequestAlsoWhenAskedBeforeTheDocument) {
    QScrollBar* scroll = view.pdfView()->verticalScrollBar();
    AnchorNavTarget toPage1{QUuid::createUuid(), 1, std::nullopt};
    view.setNavTarget(toPage1);
    ASSERT_TRUE(load(local("three.pdf")));
    ReaderPDFView* pdf = view.pdfView();
    EXPECT_NEAR(pdf->convertFromPage(QRectF(0, 0, 612, 792), 1).top(), PageLayout::gap, 1);

    scroll->setValue(0);
    view.setNavTarget(toPage1); // the same request again: nothing
    EXPECT_EQ(scroll->value(), 0);

    // A new request for a passage: its rectangle, grown by 48 points above, reaches the top.
    QRectF passage(72, 600, 100, 12);
    view.setNavTarget(AnchorNavTarget{QUuid::createUuid(), 1, passage});
    QRectF shown = pdf->convertFromPage(passage, 1);
    EXPECT_NEAR(shown.top(), 48 * pdf->zoom(), 1);

    view.setNavTarget(AnchorNavTarget{QUuid::createUuid(), 9, std::nullopt}); // no such page: waits
    EXPECT_NEAR(pdf->convertFromPage(passage, 1).top(), shown.top(), 0.5);
}

TEST_F(PDFKitViewTest, FindOpensTheBarEachTimeAndShowsHits) {
    ASSERT_TRUE(load(local("three.pdf")));
    FindBar* bar = view.findBar();
    EXPECT_FALSE(bar->isVisible());
    view.openFind();
    EXPECT_TRUE(bar->isVisible());
    bar->hide();

    view.openFind();
    EXPECT_TRUE(bar->isVisible()) << "asked again after closing, it opens again";
    QSignalSpy finished(view.pdfView(), &ReaderPDFView::searchFinished);
    bar->field()->setText("TEXT ON");
    QTest::keyClick(bar->field(), Qt::Key_Return); // searches without waiting for typing to pause
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(view.pdfView()->searchHitCount(), 3);
    EXPECT_EQ(bar->statusText(), "1 of 3");
}

TEST_F(PDFKitViewTest, ReportsTrackedPositionsOnlyWhenTheyChange) {
    ASSERT_TRUE(load(local("three.pdf")));
    QSignalSpy positions(&view, &PDFKitView::anchorPositionsChanged);
    QRectF passage(72, 600, 100, 12);
    const TrackedAnchorKey comment{TrackedAnchorKey::Role::Comment, QUuid::createUuid(), 0};
    const TrackedAnchorKey end{TrackedAnchorKey::Role::CrossRef, QUuid::createUuid(), 1};
    const TrackedAnchorKey gone{TrackedAnchorKey::Role::Card, QUuid::createUuid(), 0};
    using Tracked = QHash<TrackedAnchorKey, TrackedSource>;
    view.setTrackedAnchors(
        TrackedPassages(Tracked{{comment, {0, passage}}, {end, {2, passage}}, {gone, {7, passage}}}));
    ASSERT_EQ(positions.count(), 1);
    auto reported = positions.last().at(0).value<AnchorPositions>();
    EXPECT_EQ(reported.keys().size(), 2); // the anchor on a page that does not exist is left out
    QRectF inView = view.pdfView()->convertFromPage(passage, 0);
    EXPECT_EQ(reported.value(comment), QPointF(inView.right(), inView.center().y()));

    view.setTrackedAnchors(TrackedPassages(Tracked{{comment, {0, passage}}, {end, {2, passage}}}));
    EXPECT_EQ(positions.count(), 1); // same positions: nothing

    view.pdfView()->verticalScrollBar()->setValue(300);
    ASSERT_EQ(positions.count(), 2);
    QRectF scrolled = view.pdfView()->convertFromPage(passage, 0);
    EXPECT_NEAR(scrolled.center().y(), inView.center().y() - 300, 1e-9);
    EXPECT_EQ(positions.last().at(0).value<AnchorPositions>().value(comment),
              QPointF(scrolled.right(), scrolled.center().y()));

    view.setTrackedAnchors({});
    ASSERT_EQ(positions.count(), 3);
    EXPECT_TRUE(positions.last().at(0).value<AnchorPositions>().isEmpty());
    view.setTrackedAnchors({});
    EXPECT_EQ(positions.count(), 3);
}

TEST_F(PDFKitViewTest, ReportsThePageOnChangeStartingWithTheFirst) {
    QSignalSpy pages(&view, &PDFKitView::pageChanged);
    ASSERT_TRUE(load(local("three.pdf")));
    ASSERT_GE(pages.count(), 1);
    EXPECT_EQ(pages.last().at(0).toInt(), 0);
    int before = int(pages.count());
    view.pdfView()->goToPage(2);
    ASSERT_EQ(pages.count(), before + 1);
    EXPECT_EQ(pages.last().at(0).toInt(), 2);
    view.pdfView()->verticalScrollBar()->setValue(view.pdfView()->verticalScrollBar()->value() + 1);
    EXPECT_EQ(pages.count(), before + 1);
}

TEST_F(PDFKitViewTest, ThePillAndThePageReportedAreThePageAtTheTopWhileMostOfItShows) {
    // Narrow, as beside the notes panel: more than one page fits the view's height.
    view.resize(360, 900);
    QSignalSpy pages(&view, &PDFKitView::pageChanged);
    ASSERT_TRUE(load(local("three.pdf")));
    ReaderPDFView* pdf = view.pdfView();
    const QRectF first = pdf->convertFromPage(QRectF(QPointF(0, 0), QSizeF(612, 792)), 0);
    ASSERT_LT(first.height() * 2, pdf->viewport()->height());
    // Scrolled until a third of the first page has gone by: the second shows whole, the first is
    // still where the reading is.
    pdf->verticalScrollBar()->setValue(int(first.top() + first.height() / 3));
    EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("Page 1 of 3")))
        << view.statusText().toStdString();
    EXPECT_EQ(pages.last().at(0).toInt(), 0);
    // Past its middle, the page below takes over.
    pdf->verticalScrollBar()->setValue(int(first.top() + first.height() * 2 / 3));
    EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("Page 2 of 3")))
        << view.statusText().toStdString();
    EXPECT_EQ(pages.last().at(0).toInt(), 1);
}

TEST_F(PDFKitViewTest, TheViewBoxHoldsThePageViewWeakly) {
    PDFViewBox box;
    {
        PDFKitView inner;
        inner.setViewBox(&box);
        EXPECT_EQ(box.pdfView, inner.pdfView());
    }
    EXPECT_FALSE(box.pdfView);
}

} // namespace
