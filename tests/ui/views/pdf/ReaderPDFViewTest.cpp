#include "../../../pdfengine/PdfSearchFixtures.h"
#include "PdfViewTestSupport.h"
#include "pdf/AnnotationStore.h"
#include "pdf/FindBar.h"
#include "pdf/PageInkOverlayView.h"
#include "pdfengine/text/TextHelperPool.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace pdfviewtest;

namespace {

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int& paints) : m_paints(paints) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return QObject::eventFilter(watched, event);
    }

private:
    int& m_paints;
};

class ReaderPDFViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(700, 900);
        view.show();
        view.setDocument(open(twoPages()));
        ASSERT_TRUE(view.document());
    }

    QStringList menuTitles() const {
        QStringList titles;
        if (view.selectionMenu())
            for (QAction* action : view.selectionMenu()->actions())
                titles << action->text();
        return titles;
    }

    // Drags over "world line one / Second l" (characters 6 to 29 of page 0).
    void selectTwoLines(bool release = true) {
        QPointF from = characterInView(view, 0, 6) - QPointF(2, 0);
        QPointF to = characterInView(view, 0, 29) + QPointF(1, 0);
        drag(view.viewport(), from, to, release);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ReaderPDFView view{nullptr, clock};
};

TEST_F(ReaderPDFViewTest, PagesAreRenderedOffTheGuiThread) {
    EXPECT_TRUE(waitUntil([this] { return view.isRendered(0); }));
    const QImage* page = view.renderedPage(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), (QSizeF(612, 792) * view.zoom() * view.devicePixelRatioF()).toSize());
}

TEST_F(ReaderPDFViewTest, DragSelectsTwoLinesAsTwoQuadsWithTheExactText) {
    QSignalSpy changes(&view, &ReaderPDFView::selectionChanged);
    selectTwoLines();
    auto info = view.makeSelectionInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->quote, "world line one\nSecond l");
    ASSERT_EQ(info->quadsByPage.keys(), QList<qint64>{0});
    ASSERT_EQ(info->quadsByPage[0].size(), 2);
    // The union in view space covers both lines where they are drawn.
    QRectF firstLine = view.convertFromPage(info->quadsByPage[0][0].rect(), 0);
    QRectF secondLine = view.convertFromPage(info->quadsByPage[0][1].rect(), 0);
    EXPECT_EQ(info->anchorRectInView, firstLine.united(secondLine));
    EXPECT_TRUE(info->anchorRectInView.contains(characterInView(view, 0, 22)));
    EXPECT_GE(changes.count(), 1);
}

TEST_F(ReaderPDFViewTest, SelectionAcrossTwoPages) {
    view.setZoom(0.4);                                             // both pages on screen
    QPointF from = characterInView(view, 0, 34) - QPointF(0.5, 0); // "(two)"
    QPointF to = characterInView(view, 1, 3) + QPointF(0.5, 0);    // "Next"
    drag(view.viewport(), from, to);
    auto info = view.makeSelectionInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->quote, "(two)\nNext");
    EXPECT_EQ(info->quadsByPage.keys(), (QList<qint64>{0, 1}));
    EXPECT_TRUE(
        info->anchorRectInView.contains(view.convertFromPage(info->quadsByPage[1][0].rect().center(), 1)));
    EXPECT_TRUE(
        info->anchorRectInView.contains(view.convertFromPage(info->quadsByPage[0][0].rect().center(), 0)));
}

TEST_F(ReaderPDFViewTest, MenuComesAfterTheSelectionSettlesAndNeverDuringADrag) {
    view.move(0, 300);     // room above the selection for the menu
    selectTwoLines(false); // button still down
    clock->advance(1s);
    EXPECT_FALSE(view.selectionMenu());

    send(view.viewport(), QEvent::MouseButtonRelease, characterInView(view, 0, 29), Qt::NoButton);
    clock->advance(119ms);
    EXPECT_FALSE(view.selectionMenu());
    clock->advance(1ms);
    ASSERT_TRUE(view.selectionMenu());
    EXPECT_TRUE(view.selectionMenu()->isVisible());
    EXPECT_EQ(menuTitles(),
              (QStringList{"Highlight", "Comment", "Excerpt", "Link", "Remove Highlight", "Copy"}));
    // It points at the middle of the selection's top edge, from above.
    QRect menu = view.selectionMenu()->geometry();
    QRectF selection = *view.selectionRectOnFirstPage();
    QPoint top = view.viewport()->mapToGlobal(QPointF(selection.center().x(), selection.top()).toPoint());
    EXPECT_LE(menu.bottom(), top.y());
    EXPECT_NEAR(menu.center().x(), top.x(), 2);
}

TEST_F(ReaderPDFViewTest, ChoosingAnActionReportsTheSelectionOnce) {
    QSignalSpy actions(&view, &ReaderPDFView::menuAction);
    view.setLinkHereActive(true);
    selectTwoLines();
    clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    EXPECT_EQ(menuTitles().first(), "Link here");
    EXPECT_EQ(menuTitles().at(1), "Highlight");

    view.selectionMenu()->actions().at(1)->trigger();
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions[0][0].value<ReaderMenuAction>(), ReaderMenuAction::Highlight);
    EXPECT_EQ(actions[0][1].value<SelectionInfo>(), *view.makeSelectionInfo());
    // The choice cancels the second showing.
    EXPECT_TRUE(waitUntil([this] { return !view.selectionMenu(); }));
    clock->advance(1s);
    EXPECT_FALSE(view.selectionMenu());
}

TEST_F(ReaderPDFViewTest, CopyPutsTheSelectedTextOnTheClipboardOnly) {
    QApplication::clipboard()->setText("before");
    view.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "before"); // nothing selected: left alone
    selectTwoLines();
    clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    QSignalSpy actions(&view, &ReaderPDFView::menuAction);
    view.selectionMenu()->actions().last()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "world line one\nSecond l");
    EXPECT_EQ(actions.count(), 0);
}

TEST_F(ReaderPDFViewTest, NoMenuWhileDrawingAndClearingTheSelectionClosesIt) {
    selectTwoLines();
    clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    view.setSelection(std::nullopt);
    EXPECT_TRUE(waitUntil([this] { return !view.selectionMenu(); }));

    view.setDrawingActive(true);
    view.setSelection(TextSelection{{0, 0}, {0, 5}});
    clock->advance(1s);
    EXPECT_FALSE(view.selectionMenu());
}

TEST_F(ReaderPDFViewTest, AReadOnlyViewSelectsTextButShowsNoMenu) {
    view.setSelectionMenuEnabled(false);
    selectTwoLines();
    clock->advance(1s);
    EXPECT_TRUE(view.selection());
    EXPECT_FALSE(view.selectionMenu());
}

// A drag while the worker is busy (here held on a render) returns at once: the view shows the old
// selection until the worker answers, and then the selection at the last mouse position.
TEST_F(ReaderPDFViewTest, ADragWhileTheWorkerIsBusyNeverWaitsForIt) {
    ASSERT_TRUE(waitUntil([this] { return view.isRendered(0); }));
    QSemaphore entered, held;
    view.renderer()->setJobGate([&] {
        entered.release();
        held.acquire();
    });
    view.setZoom(0.9); // a render for the new zoom, which the worker takes and is held on
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    const QPointF from = characterInView(view, 0, 6) - QPointF(2, 0);
    const QPointF to = characterInView(view, 0, 29) + QPointF(1, 0);

    QElapsedTimer timer;
    timer.start();
    send(view.viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step)
        send(view.viewport(), QEvent::MouseMove, from + (to - from) * step / 8.0, Qt::LeftButton);
    send(view.viewport(), QEvent::MouseButtonRelease, to, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(view.selectionPending());
    EXPECT_FALSE(view.selection());
    EXPECT_FALSE(view.makeSelectionInfo());
    EXPECT_LT(timer.elapsed(), 5000) << "the GUI thread waited for the held worker";

    QSignalSpy changes(&view, &ReaderPDFView::selectionChanged);
    view.renderer()->setJobGate({});
    held.release();
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(view.selectedText(), "world line one\nSecond l");
    EXPECT_EQ(changes.count(), 1) << "only the last mouse position is answered";
    clock->advance(120ms);
    EXPECT_TRUE(view.selectionMenu()) << "the menu follows the late answer";
}

// An answer that comes after the selection was replaced belongs to the old one and is dropped.
TEST_F(ReaderPDFViewTest, AnAnswerForAReplacedSelectionIsDropped) {
    view.setSelection(TextSelection{{0, 0}, {0, 5}});
    view.setSelection(TextSelection{{0, 6}, {0, 11}});
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(view.selectedText(), "world");
    view.setSelection(TextSelection{{0, 0}, {0, 5}});
    view.setSelection(std::nullopt);
    QApplication::processEvents();
    ASSERT_TRUE(settle(view));
    EXPECT_FALSE(view.selection());
    EXPECT_TRUE(view.selectedText().isEmpty());
    EXPECT_FALSE(view.selectionRectOnFirstPage());
}

TEST_F(ReaderPDFViewTest, ImageOnlyPagesSelectNothing) {
    pdffixture::Page image;
    image.image = true;
    view.setDocument(open({image}));
    QRectF page = view.convertFromPage(QRectF(0, 0, 612, 792), 0);
    drag(view.viewport(), page.center() - QPointF(100, 100), page.center() + QPointF(100, 100));
    EXPECT_FALSE(view.selection());
    EXPECT_FALSE(view.makeSelectionInfo());
}

// Text placed at user-space (72, 700) must show where the page renders it, and points must convert
// back, on turned pages and on pages whose crop box starts elsewhere.
TEST_F(ReaderPDFViewTest, ConversionsMatchTheRenderedPageOnTurnedAndCroppedPages) {
    QList<pdffixture::Page> pages;
    for (int rotate : {0, 90, 180, 270}) {
        pdffixture::Page page;
        page.lines = {{72, 700, 40, "MMMM"}};
        page.rotate = rotate;
        page.cropBox = QRectF(40, 60, 500, 700);
        pages.append(page);
    }
    view.setDocument(open(pages));
    view.setZoom(0.5);
    for (int page = 0; page < 4; ++page) {
        view.goToPage(page);
        ASSERT_TRUE(waitUntil([&] { return view.isRendered(page); })) << page;
        PageTextRun run = view.document()->textRun(page, 1, 2); // the second "M"
        QPointF inView = view.convertFromPage(run.rects[0].center(), page);
        QPointF back = view.convertToPage(inView, page);
        EXPECT_NEAR(back.x(), run.rects[0].center().x(), 1e-6) << page;
        EXPECT_NEAR(back.y(), run.rects[0].center().y(), 1e-6) << page;
        // Ink inside the glyph's box where it is shown, none in the same box moved below the line.
        QImage shown = view.viewport()->grab().toImage();
        auto darkIn = [&shown](const QRectF& rect) {
            int dark = 0;
            QRect pixels = rect.toAlignedRect().intersected(shown.rect());
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    dark += qGray(shown.pixel(x, y)) < 128;
            return dark;
        };
        QRectF glyph = run.rects[0];
        EXPECT_GT(darkIn(view.convertFromPage(glyph, page)), 20) << "no ink under the glyph on page " << page;
        EXPECT_EQ(darkIn(view.convertFromPage(glyph.translated(0, -100), page)), 0) << page;
    }
}

TEST_F(ReaderPDFViewTest, OverlaysFollowThePagesOnScreen) {
    auto asKeys = [](const QList<int>& pages) {
        return QList<qint64>(pages.begin(), pages.end());
    };
    view.resize(700, 500);
    view.setDocument(open(twoPages() + twoPages()));
    AnnotationStore store;
    view.setAnnotationProvider(&store);
    EXPECT_EQ(store.liveOverlays().keys(), QList<qint64>{0});
    PageInkOverlayView* overlay = view.overlayForPage(0);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(QRectF(overlay->geometry()), view.convertFromPage(QRectF(0, 0, 612, 792), 0).toAlignedRect());

    view.goToPage(2);
    EXPECT_FALSE(store.liveOverlays().contains(0));
    EXPECT_EQ(store.liveOverlays().keys(), asKeys(view.visiblePages()));
    view.setAnnotationProvider(nullptr);
    EXPECT_TRUE(store.liveOverlays().isEmpty());
    EXPECT_FALSE(view.overlayForPage(2));
}

TEST_F(ReaderPDFViewTest, ZoomKeepsThePointUnderTheAnchor) {
    QPointF anchor = characterInView(view, 0, 6);
    QPointF onPage = view.convertToPage(anchor, 0);
    view.setZoom(2.5, anchor);
    EXPECT_FALSE(view.autoScales());
    QPointF after = view.convertFromPage(onPage, 0);
    EXPECT_NEAR(after.x(), anchor.x(), 1.0);
    EXPECT_NEAR(after.y(), anchor.y(), 1.0);
}

TEST_F(ReaderPDFViewTest, PagesAboveAndBelowTheViewAreRenderedBeforeTheyScrollIn) {
    view.resize(700, 500);
    view.setDocument(open(twoPages() + twoPages() + twoPages()));
    view.goToPage(2);
    const QList<int> visible = view.visiblePages();
    ASSERT_FALSE(visible.isEmpty());
    ASSERT_GT(visible.first(), 0);
    ASSERT_LT(visible.last() + 1, view.pageCount());
    EXPECT_TRUE(waitUntil([&] { return view.isRendered(visible.last() + 1); })) << "page below";
    EXPECT_TRUE(waitUntil([&] { return view.isRendered(visible.first() - 1); })) << "page above";
}

// The pages on screen come first, alone: no page around them is rendered and the text's reading does
// not start until they have been painted; then the page below follows, and the reading starts.
TEST_F(ReaderPDFViewTest, NothingIsDoneAheadUntilThePagesOnScreenArePainted) {
    view.resize(700, 500);
    // Helpers that cannot start: what is looked at is only when the reading begins.
    QTemporaryDir folder;
    TextHelperSettings helpers;
    helpers.program = folder.filePath(QStringLiteral("no-such-helper"));
    view.setTextSupply({std::make_shared<TextHelperPool>(helpers), nullptr});
    QList<pdffixture::Page> pages(6);
    for (pdffixture::Page& page : pages)
        page.lines = {{72, 700, 12, "The order was passed."}};
    view.setDocument(open(pages));
    ASSERT_TRUE(view.document());
    const QList<int> visible = view.visiblePages();
    ASSERT_FALSE(visible.isEmpty());
    ASSERT_LT(visible.last() + 1, view.pageCount());
    for (const PageRenderer::Request& request : view.renderer()->wanted())
        EXPECT_TRUE(visible.contains(request.page)) << "asked before the pages on screen: " << request.page;

    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                onPaint();
            return QObject::eventFilter(watched, event);
        }
    } watch;
    bool shown = false; // the pages on screen have been painted rendered
    watch.onPaint = [&] {
        shown = shown ||
                std::all_of(visible.begin(), visible.end(), [&](int page) { return view.isRendered(page); });
    };
    view.viewport()->installEventFilter(&watch);
    std::optional<bool> readingWhenOnScreenRendered;
    QList<int> renderedBeforeShown;
    QObject::connect(view.renderer(), &PageRenderer::rendered, [&](int page) {
        if (!shown)
            renderedBeforeShown.append(page);
        if (page == visible.last())
            readingWhenOnScreenRendered = view.renderer()->textReading() != nullptr;
    });

    ASSERT_TRUE(waitUntil([&] { return view.isRendered(visible.last() + 1); })) << "the page below follows";
    EXPECT_TRUE(shown);
    for (int page : renderedBeforeShown)
        EXPECT_TRUE(visible.contains(page)) << page;
    EXPECT_EQ(readingWhenOnScreenRendered, false);
    EXPECT_TRUE(waitUntil([&] { return view.renderer()->textReading() != nullptr; }));
    view.viewport()->removeEventFilter(&watch);
}

TEST_F(ReaderPDFViewTest, ARenderedPageIsPaintedPixelForPixel) {
    // A zoom at which the page is a fraction of a pixel narrower than its rendered image.
    view.setZoom(0.8);
    ASSERT_TRUE(waitUntil([this] { return view.isRendered(0); }));
    const QImage page = view.renderedPage(0)->convertToFormat(QImage::Format_RGB32);
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRectF inView = view.convertFromPage(QRectF(0, 0, 612, 792), 0);
    const QPoint origin(int(std::round(inView.left())), int(std::round(inView.top())));
    ASSERT_NE(inView.width(), std::round(inView.width()));
    int compared = 0;
    int different = 0;
    for (int y = 0; y < page.height() && origin.y() + y < shown.height(); ++y) {
        for (int x = 0; x < page.width() && origin.x() + x < shown.width(); ++x) {
            ++compared;
            different += page.pixel(x, y) != shown.pixel(origin + QPoint(x, y));
        }
    }
    EXPECT_GT(compared, 100000);
    EXPECT_EQ(different, 0);
}

TEST_F(ReaderPDFViewTest, SearchHitsArrivePageByPageAndTheFirstIsShownAtOnce) {
    view.setDocument(open(twoPages() + twoPages() + twoPages()));
    QSignalSpy added(&view, &ReaderPDFView::searchHitsAdded);
    QSignalSpy finished(&view, &ReaderPDFView::searchFinished);
    view.find(QStringLiteral("page"));
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(added.size(), 3); // "Next page text" on pages 1, 3 and 5
    ASSERT_EQ(view.searchHitCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.searchHit(i).page, 2 * i + 1);
    EXPECT_EQ(view.currentHit(), 0);
}

// A search starts at the page on screen, so that the first hit shown is the nearest one, and wraps
// round to the pages above it.
TEST_F(ReaderPDFViewTest, SearchStartsAtThePageOnScreenAndWraps) {
    view.resize(700, 500);
    view.setDocument(open(twoPages() + twoPages() + twoPages()));
    view.goToPage(3);
    ASSERT_EQ(view.currentPage(), 3);
    QSignalSpy finished(&view, &ReaderPDFView::searchFinished);
    view.find(QStringLiteral("page"));
    ASSERT_TRUE(finished.wait());
    QList<int> pages;
    for (int i = 0; i < view.searchHitCount(); ++i)
        pages.append(view.searchHit(i).page);
    EXPECT_EQ(pages, (QList<int>{3, 5, 1}));
    EXPECT_EQ(view.currentHit(), 0);
    EXPECT_EQ(view.currentPage(), 3);
}

// A long search adds hits page after page, mostly on pages out of view: those paint nothing (a paint
// of the whole view for each would keep the GUI thread busy for the whole search). Hits on the page in
// view are painted.
TEST_F(ReaderPDFViewTest, HitsAddedOnPagesOutOfViewPaintNothing) {
    view.resize(700, 500);
    view.setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(pdffixture::ordersOnEveryPage(6))));
    ASSERT_EQ(view.visiblePages(), QList<int>{0});
    // The pages on screen and around it rendered first, so that no render paints meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        return view.isRendered(0) && view.isRendered(1) && view.isRendered(2) && view.isRendered(3) &&
               view.renderer()->wanted().isEmpty();
    }));
    int paints = 0;
    PaintCounter counter(paints);
    view.viewport()->installEventFilter(&counter);
    QSemaphore entered, proceed;
    view.renderer()->setJobGate([&] {
        entered.release();
        proceed.acquire();
    });
    QSignalSpy added(&view, &ReaderPDFView::searchHitsAdded);
    QSignalSpy finished(&view, &ReaderPDFView::searchFinished);
    view.find(QStringLiteral("order"));
    // One step of the search at a time: page 0 (in view, the first hit), then pages 1 to 5, each
    // searched by QtPdf in a step of its own.
    const auto step = [&](qsizetype addedAfter) {
        ASSERT_TRUE(entered.tryAcquire(1, 10000));
        paints = 0;
        proceed.release();
        ASSERT_TRUE(waitUntil([&] { return added.size() == addedAfter; }));
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    step(1);
    EXPECT_GT(paints, 0) << "the hit on the page in view";
    step(2);
    EXPECT_EQ(paints, 0) << "page 1 found out of view";
    for (int page = 2; page < 6; ++page) {
        step(page + 1);
        EXPECT_EQ(paints, 0) << "page " << page << " found out of view";
    }
    EXPECT_EQ(view.searchHitCount(), 1 + 2 + 3 + 1 + 2 + 3);
    view.renderer()->setJobGate({});
    proceed.release(100);
    ASSERT_TRUE(finished.size() > 0 || finished.wait());

    // Brought into view, a page shows the hits found while it was out of view.
    view.goToPage(1);
    ASSERT_TRUE(waitUntil([&] { return view.isRendered(1) && view.visiblePages().contains(1); }));
    const PdfSearchHit hit = view.searchHit(1);
    ASSERT_EQ(hit.page, 1);
    const QRect inHit = view.convertFromPage(hit.rects.value(0), 1).toAlignedRect();
    const QImage highlighted = view.viewport()->grab(inHit).toImage();
    view.find(QString());
    EXPECT_NE(view.viewport()->grab(inHit).toImage(), highlighted) << "no highlight drawn";
}

// The find bar steps through the hits of every page in the order searched (from the page on screen,
// wrapping round), with "n of m" counting them all. The sequence is the one QtPdf's own search of every
// page gives.
TEST(ReaderPDFViewSearch, TheFindBarStepsThroughEveryHitInTheOrderSearched) {
    const int pageCount = 12;
    const QByteArray bytes = pdffixture::ordersOnEveryPage(pageCount);
    const auto clock = std::make_shared<ManualClock>();
    ReaderPDFView view(nullptr, clock);
    view.resize(700, 500);
    view.show();
    view.setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(bytes)));
    ASSERT_TRUE(view.document());
    FindBar bar(&view);
    QToolButton* previous = nullptr;
    for (QToolButton* button : bar.findChildren<QToolButton*>()) {
        if (button->toolTip() == QStringLiteral("Previous"))
            previous = button;
    }
    ASSERT_TRUE(previous);
    view.goToPage(4);
    const int start = view.currentPage();
    ASSERT_EQ(start, 4);

    // Before: every page searched with its rectangles, in the order the search goes.
    struct Expected {
        int page;
        PdfSearchHit hit;
    };
    QList<Expected> expected;
    {
        auto engine = PdfDocument::open(bytes);
        for (int i = 0; i < pageCount; ++i) {
            const int page = (start + i) % pageCount;
            for (const PdfSearchHit& hit : engine->find(QStringLiteral("order"), page))
                expected.append({page, hit});
        }
    }
    ASSERT_EQ(expected.size(), 4 * 1 + 4 * 2 + 4 * 3);

    QSignalSpy finished(&view, &ReaderPDFView::searchFinished);
    bar.field()->setText(QStringLiteral("order"));
    clock->advance(DocumentSearch::kTypingPause);
    ASSERT_TRUE(finished.wait());
    const int total = int(expected.size());
    ASSERT_EQ(view.searchHitCount(), total);
    EXPECT_EQ(bar.statusText(), QStringLiteral("1 of %1").arg(total));

    // Each step shows the next hit where QtPdf's own search puts it.
    const auto checkCurrent = [&](int index) {
        EXPECT_EQ(view.currentHit(), index);
        EXPECT_EQ(bar.statusText(), QStringLiteral("%1 of %2").arg(index + 1).arg(total));
        EXPECT_EQ(view.searchHit(index).page, expected[index].page);
        EXPECT_EQ(view.searchHit(index), expected[index].hit) << index;
        EXPECT_TRUE(view.visiblePages().contains(expected[index].page)) << index;
    };
    checkCurrent(0);
    for (int step = 1; step <= total; ++step) {
        QTest::keyClick(bar.field(), Qt::Key_Return);
        checkCurrent(step % total);
    }
    previous->click();
    checkCurrent(total - 1);
    previous->click();
    checkCurrent(total - 2);
    EXPECT_EQ(view.searchHitCount(), total);
}

// Typing in the find bar searches once typing pauses, with what was typed last; Return searches at once
// what was typed; "No matches" shows only once the search has been through every page.
TEST(ReaderPDFViewSearch, TheFindBarSearchesWhenTypingPausesOrAtReturn) {
    const auto clock = std::make_shared<ManualClock>();
    ReaderPDFView view(nullptr, clock);
    view.resize(700, 500);
    view.show();
    view.setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(pdffixture::ordersOnEveryPage(6))));
    ASSERT_TRUE(view.document());
    FindBar bar(&view);
    bar.open();
    QSignalSpy started(view.renderer(), &PageRenderer::searchDone);
    QSignalSpy finished(&view, &ReaderPDFView::searchFinished);

    QTest::keyClicks(bar.field(), QStringLiteral("order"));
    clock->advance(DocumentSearch::kTypingPause - 1ms);
    EXPECT_TRUE(view.search().needle().isEmpty()) << "no search while typing goes on";
    EXPECT_TRUE(bar.statusText().isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(view.search().needle(), QStringLiteral("order"));
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(bar.statusText(), QStringLiteral("1 of 12"));
    EXPECT_EQ(started.size(), 1) << "one search for five keys";

    QTest::keyClicks(bar.field(), QStringLiteral("x"));
    EXPECT_EQ(bar.statusText(), QStringLiteral("1 of 12")) << "the hits shown stay until the next search";
    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(view.search().needle(), QStringLiteral("orderx")) << "Return does not wait for the pause";
    EXPECT_TRUE(bar.statusText().isEmpty()) << "no verdict before the pages are searched";
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(bar.statusText(), QStringLiteral("No matches"));
    clock->advance(DocumentSearch::kTypingPause * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(started.size(), 2);
}

} // namespace

namespace {

bool nearColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
           std::abs(qBlue(a) - qBlue(b)) <= 40;
}

// A scanned page shows its quick image at once while its render is held, and the render replaces it;
// a page of text beside it gets no quick image and shows blank paper until its render comes.
TEST(ReaderPDFViewQuickImage, AScanShowsAQuickImageUntilItsRenderReplacesIt) {
    QList<pdffixture::Page> pages(7);
    for (pdffixture::Page& page : pages)
        page.lines = {{72, 700, 12, "A page of text"}};
    pages[5].lines.clear();
    pages[5].jpeg = pdffixture::fourColourImage();
    ReaderPDFView view;
    view.resize(700, 900);
    view.show();
    view.setDocument(open(pages));
    ASSERT_TRUE(waitUntil([&] { return view.isRendered(0) && view.firstPagesShown(); }));
    QSemaphore entered, held;
    view.renderer()->setJobGate([&] {
        entered.release();
        held.acquire();
    });
    QHash<int, QImage> quick;
    QObject::connect(view.renderer(), &PageRenderer::quickRendered,
                     [&](int page, QSize, const QImage& image) { quick.insert(page, image); });

    view.goToPage(5);
    ASSERT_TRUE(entered.tryAcquire(1, 10000)) << "the worker holds the scan's render";
    ASSERT_TRUE(waitUntil([&] { return quick.contains(5) && quick.contains(6); }));
    EXPECT_TRUE(quick[6].isNull()) << "a page of text has no quick image";
    EXPECT_FALSE(view.renderedPage(6));
    ASSERT_TRUE(view.renderedPage(5));
    EXPECT_FALSE(view.isRendered(5));
    EXPECT_LT(view.renderedPage(5)->width(), view.renderedPage(0)->width());

    // The image's quarters show where the page has them.
    const QRectF page = view.convertFromPage(QRectF(0, 0, 612, 792), 5);
    const QPointF topLeftQuarter = page.topLeft() + QPointF(page.width() / 4, page.height() / 4);
    const QPointF bottomRightQuarter = page.topLeft() + QPointF(page.width() * 3 / 4, page.height() * 3 / 4);
    QImage shown = view.viewport()->grab().toImage();
    EXPECT_TRUE(nearColour(shown.pixel(topLeftQuarter.toPoint()), qRgb(220, 30, 30)));
    EXPECT_TRUE(nearColour(shown.pixel(bottomRightQuarter.toPoint()), qRgb(230, 220, 40)));

    view.renderer()->setJobGate({});
    held.release();
    ASSERT_TRUE(waitUntil([&] { return view.isRendered(5); }));
    EXPECT_EQ(view.renderedPage(5)->width(), view.renderedPage(0)->width());
    shown = view.viewport()->grab().toImage();
    EXPECT_TRUE(nearColour(shown.pixel(topLeftQuarter.toPoint()), qRgb(220, 30, 30)));
}

// A view that holds only part of the page it opens on renders that part first, alone, and shows it where
// the page will be; the whole page follows and replaces it, and is what stays. A view that holds the
// whole page renders it whole at once.
TEST(ReaderPDFViewFirstScreen, ATallPageShowsThePartOnScreenFirstThenTheWholePage) {
    QList<pdffixture::Page> pages(2);
    pages[0].lines = {{72, 740, 30, "TOP LINE"}, {72, 60, 30, "BOTTOM LINE"}};
    pages[1].lines = {{72, 700, 12, "Next page"}};
    for (const QSize viewSize : {QSize(700, 500), QSize(700, 1000)}) {
        SCOPED_TRACE(viewSize.height());
        const bool tall = viewSize.height() == 500;
        ReaderPDFView view;
        view.resize(viewSize);
        view.show();
        view.setDocument(open(tall ? pages : pages.mid(0, 1)));
        int parts = 0;
        QImage withPart;
        QObject::connect(view.renderer(), &PageRenderer::partRendered,
                         [&](int page, QSize pixelSize, QRect part, const QImage&) {
                             ++parts;
                             EXPECT_EQ(page, 0);
                             EXPECT_EQ(pixelSize, view.pixelSizeFor(0));
                             EXPECT_EQ(part, view.shownPart(0));
                             // The view has taken it in; the whole page, rendered next, is not here yet.
                             EXPECT_TRUE(view.isShown(0));
                             EXPECT_FALSE(view.isRendered(0));
                             withPart =
                                 view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                         });
        ASSERT_TRUE(waitUntil([&] { return view.isRendered(0) && view.firstPagesShown(); }));
        const QImage whole = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(parts, tall ? 1 : 0);
        if (!tall)
            continue;
        const QRect shown = view.shownPart(0);
        EXPECT_LT(shown.height(), view.pixelSizeFor(0).height() * 3 / 4);
        // What the screen showed with the part alone is what it shows with the whole page, but for
        // shades where an edge falls between pixels.
        ASSERT_EQ(withPart.size(), whole.size());
        const QRect page = view.convertFromPage(QRectF(0, 0, 612, 792), 0).toAlignedRect() & whole.rect();
        int ink = 0;
        int different = 0;
        for (int y = page.top(); y <= page.bottom(); ++y) {
            for (int x = page.left(); x <= page.right(); ++x) {
                const int a = qGray(withPart.pixel(x, y));
                const int b = qGray(whole.pixel(x, y));
                ink += b < 128;
                different += std::abs(a - b) > 96;
            }
        }
        EXPECT_GT(ink, 200) << "the top line is on screen";
        EXPECT_LE(different, page.width() * page.height() / 200);
        // The whole page is what stays.
        EXPECT_EQ(view.renderedPage(0)->size(), view.pixelSizeFor(0));
    }
}

} // namespace
