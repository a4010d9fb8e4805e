#include "PdfViewTestSupport.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pdfviewtest;

namespace {

// A document whose end is seen: on which thread it ends, and that it has.
struct WatchedDocument {
    std::shared_ptr<PdfDocument> document;
    std::atomic<QThread*> endedOn = nullptr;
    std::atomic<bool> ended = false;

    WatchedDocument() {
        PdfDocument* raw = PdfDocument::open(pdffixture::makePdf(twoPages())).release();
        document = std::shared_ptr<PdfDocument>(raw, [this](PdfDocument* d) {
            endedOn = QThread::currentThread();
            delete d;
            ended = true;
        });
    }
};

// Closing documents never waits for a render: not for its own render in progress, nor for the one of
// the document beside it (QtPdf serialises the two on one process-wide lock). Both workers are held
// inside a render while one view switches its document away and the other view is destroyed; both
// must return while the renders are still held, and each document must end off the GUI thread once
// its render finishes.
TEST(DocumentClose, ClosingWhileRendersAreHeldNeverBlocksTheGuiThread) {
    WatchedDocument first, second;
    QSemaphore entered, held;
    std::atomic<bool> letGo = false;
    auto hold = [&] {
        entered.release();
        if (!letGo)
            held.acquire();
    };
    ReaderPDFView switched;
    auto closed = std::make_unique<ReaderPDFView>();
    for (ReaderPDFView* view : {&switched, closed.get()}) {
        view->resize(700, 900);
        view->show();
    }
    switched.setDocument(std::exchange(first.document, nullptr));
    closed->setDocument(std::exchange(second.document, nullptr));
    switched.renderer()->setJobGate(hold);
    closed->renderer()->setJobGate(hold);
    switched.setZoom(0.9);
    closed->setZoom(0.9);
    ASSERT_TRUE(entered.tryAcquire(2, 10000)) << "both workers hold a render";

    // Were the GUI thread to wait for a held render, it would wait for ever: the watcher lets the
    // renders go only after both closes return, or, failing that, after ten seconds, which it reports.
    QSemaphore closesReturned;
    std::atomic<bool> watcherGaveUp = false;
    std::thread watcher([&] {
        if (!closesReturned.tryAcquire(1, 10000))
            watcherGaveUp = true;
        letGo = true;
        held.release(2);
    });
    switched.setDocument(open(twoPages()));
    closed.reset();
    closesReturned.release();
    watcher.join();
    EXPECT_FALSE(watcherGaveUp) << "the GUI thread waited for a held render";

    ASSERT_TRUE(waitUntil([&] { return first.ended && second.ended; }));
    EXPECT_NE(first.endedOn, QThread::currentThread());
    EXPECT_NE(second.endedOn, QThread::currentThread());
    EXPECT_TRUE(waitUntil([&] { return switched.isRendered(0); })) << "the new document renders";
}

} // namespace
