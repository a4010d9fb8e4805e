/*
 * Exercises PageRenderer, which works on a shared PdfDocument and answers through its rendered,
 * found, searchDone and selected signals. Tests drive it with setWanted (a list of page and size
 * requests), find (a needle, a ticket and an optional start page), select (a ticket and two text
 * ends) and setJobGate, which holds the worker between jobs. Results are checked against the same
 * questions put directly to a PdfDocument opened from the same bytes. Since the worker handles
 * jobs in turn, a search started after other work serves as a barrier: once its searchDone
 * arrives, the earlier work has been reported.
 */
#include "pdfengine/PageRenderer.h"

#include "AsyncTest.h"
#include "PdfFixture.h"
#include "pdfengine/TextSelection.h"

#include <QHash>
#include <QSemaphore>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Pages with "order" in several cases and places; page 2 has none.
QByteArray orderPages() {
    // Case-insensitively "order" occurs 4 times on page 0, once inside "reorder" on page 1, twice
    // on page 3 and once on page 4: 8 hits on the four pages 0, 1, 3 and 4.
    QList<pdffixture::Page> pages(5);
    pages[0].lines = {{72, 700, 12, "The order was passed. The ORDER stands."}, {72, 684, 12, "Order order"}};
    pages[1].lines = {{72, 700, 12, "A reorder of the pages"}};
    pages[2].lines = {{72, 700, 12, "Nothing to see here"}};
    pages[3].lines = {{72, 700, 12, "Last orders"}, {72, 400, 12, "order"}};
    pages[4].lines = {{72, 700, 12, "order at the end"}};
    return pdffixture::makePdf(pages);
}

std::shared_ptr<PdfDocument> opened(const QByteArray& bytes) {
    // PageRenderer is constructed from a shared_ptr, so what PdfDocument::open returns is wrapped
    // in one here.
    return std::shared_ptr<PdfDocument>(PdfDocument::open(bytes));
}

// What a search found before hits were read page by page: one selection per occurrence in the
// page's characters, the next looked for after the end of the last.
QList<PdfSearchHit> hitsOneSelectionEach(PdfDocument& document, const QString& needle) {
    QList<PdfSearchHit> hits;
    for (int page = 0; page < document.pageCount(); ++page) {
        const int count = document.characterCount(page);
        // The bound keeps the run inside the page's characters.
        for (int at = 0; at + needle.size() <= count;) {
            PageTextRun run = document.textRun(page, at, at + int(needle.size()));
            if (run.text.compare(needle, Qt::CaseInsensitive) != 0) {
                // A mismatch moves one character on, and a match moves past the whole needle, so
                // overlapping occurrences are not counted twice. For example, in "Order order" the
                // needle matches at 0, misses at 5 and matches at 6.
                ++at;
                continue;
            }
            // A hit's rects are the run's character rects merged into one rect per line.
            hits.append({page, TextSelection::groupIntoLines(run.rects)});
            at += int(needle.size());
        }
    }
    return hits;
}

bool near(const PdfSearchHit& a, const PdfSearchHit& b) {
    // Hits match only when their rects come in the same order with every edge within 0.01, so
    // small floating-point differences between the streamed and reference paths are tolerated.
    if (a.page != b.page || a.rects.size() != b.rects.size())
        return false;
    for (int i = 0; i < a.rects.size(); ++i) {
        const QRectF& x = a.rects[i];
        const QRectF& y = b.rects[i];
        if (std::abs(x.left() - y.left()) > 0.01 || std::abs(x.top() - y.top()) > 0.01 ||
            std::abs(x.right() - y.right()) > 0.01 || std::abs(x.bottom() - y.bottom()) > 0.01)
            return false;
    }
    return true;
}

TEST(PageRenderer, RendersEachPageOnceWhileTheWishListIsSentAgain) {
    PageRenderer renderer(opened(orderPages()));
    QHash<int, int> renders;
    // Each rendered page is counted, so a second render of any page shows up as a count of 2.
    QObject::connect(&renderer, &PageRenderer::rendered, [&](int page, QSize, const QImage& image) {
        EXPECT_FALSE(image.isNull());
        ++renders[page];
    });
    // The view sends its whole wish list again on every scroll step, the page being rendered included.
    auto stillWanted = [&] {
        // A page still being rendered is not yet in renders, so it stays on the list and is sent
        // again while it is in progress.
        QList<PageRenderer::Request> wanted;
        for (int page = 0; page < 5; ++page)
            if (!renders.contains(page))
                wanted.append({page, QSize(306, 396)});
        return wanted;
    };
    ASSERT_TRUE(waitUntil([&] {
        // The wish list is resent on every poll, as a scrolling view would send it.
        renderer.setWanted(stillWanted());
        return renders.size() == 5;
    }));
    // A render queued twice would still arrive before the search that is queued behind it ends.
    QSignalSpy settle(&renderer, &PageRenderer::searchDone);
    // The search here only acts as the barrier described in the comment above.
    renderer.find(QStringLiteral("order"), 1);
    ASSERT_TRUE(settle.wait());
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(renders.value(page), 1) << page;
}

// The renderer never reads the pages' text itself: without text helpers, the text is never read.
TEST(PageRenderer, ReadsNoTextWithoutTextHelpers) {
    // The document is kept here so its text state can be read after the renderer has worked on it.
    std::shared_ptr<PdfDocument> document = opened(orderPages());
    PageRenderer renderer(document);
    QSignalSpy rendered(&renderer, &PageRenderer::rendered);
    renderer.setWanted({{0, QSize(306, 396)}});
    ASSERT_TRUE(rendered.wait());
    // Reading ahead is started only after a render has arrived, so the check below sees the state
    // after the worker has been busy.
    renderer.startReadingAhead();
    EXPECT_FALSE(renderer.textReading());
    // No page has had its text read, for either rendering or reading ahead.
    EXPECT_EQ(document->pagesWithText(), 0);
}

TEST(PageRenderer, SearchStreamsHitsPageByPageWithTheSameResults) {
    const QByteArray bytes = orderPages();
    PageRenderer renderer(opened(bytes));
    QList<QList<PdfSearchHit>> batches;
    bool done = false;
    // The batch count at searchDone is recorded, so a batch arriving after it would show as a
    // mismatch below.
    int batchesAtDone = -1;
    QObject::connect(&renderer, &PageRenderer::found, [&](qint64 ticket, const QList<PdfSearchHit>& hits) {
        EXPECT_EQ(ticket, 7);
        EXPECT_FALSE(done) << "hits after the search was done";
        batches.append(hits);
    });
    QObject::connect(&renderer, &PageRenderer::searchDone, [&](qint64 ticket) {
        EXPECT_EQ(ticket, 7);
        done = true;
        batchesAtDone = int(batches.size());
    });
    renderer.find(QStringLiteral("Order"), 7);
    ASSERT_TRUE(waitUntil([&] { return done; }));

    QList<PdfSearchHit> streamed;
    for (const QList<PdfSearchHit>& batch : batches) {
        ASSERT_FALSE(batch.isEmpty());
        for (const PdfSearchHit& hit : batch)
            EXPECT_EQ(hit.page, batch.first().page) << "a batch holds one page";
        streamed += batch;
    }
    // The four pages with hits are 0, 1, 3 and 4. Page 2 sends no empty batch.
    EXPECT_EQ(batches.size(), 4) << "one batch per page with hits";
    EXPECT_EQ(batchesAtDone, batches.size());

    // The reference comes from a second document opened from the same bytes, not from the
    // renderer's.
    auto document = PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    const QList<PdfSearchHit> expected = hitsOneSelectionEach(*document, QStringLiteral("Order"));
    ASSERT_EQ(streamed.size(), expected.size());
    // The eight hits traced in orderPages.
    ASSERT_EQ(expected.size(), 8);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(near(streamed[i], expected[i])) << i;
}

TEST(PageRenderer, ANewSearchReplacesTheRunningOne) {
    PageRenderer renderer(opened(orderPages()));
    QList<qint64> tickets;
    QObject::connect(&renderer, &PageRenderer::found,
                     [&](qint64 ticket, const QList<PdfSearchHit>&) { tickets.append(ticket); });
    QSignalSpy done(&renderer, &PageRenderer::searchDone);
    renderer.find(QStringLiteral("order"), 1);
    // The second find comes before the first can finish. "nothing" occurs only in page 2's
    // "Nothing", so ticket 2 gives a single batch.
    renderer.find(QStringLiteral("nothing"), 2);
    // Ticket 1 may or may not have reported anything. Only the replacement's outcome is checked.
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty() && done.last().at(0).toLongLong() == 2; }));
    EXPECT_EQ(tickets.count(2), 1); // page 2 only
}

// Asks the worker one question and waits for its answer.
PageRenderer::Selected ask(PageRenderer& renderer, qint64 ticket, PageRenderer::TextEnd anchor,
                           PageRenderer::TextEnd focus) {
    std::optional<PageRenderer::Selected> answer;
    auto connection =
        QObject::connect(&renderer, &PageRenderer::selected, [&](const PageRenderer::Selected& a) {
            // Answers to other tickets are ignored, so a late answer to an earlier question cannot
            // be taken for this one.
            if (a.ticket == ticket)
                answer = a;
        });
    renderer.select(ticket, anchor, focus);
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // Disconnecting keeps later answers from writing to this call's local after it returns.
    QObject::disconnect(connection);
    // On a timeout, the failed expectation above has already been recorded, and an empty Selected
    // is returned.
    return answer.value_or(PageRenderer::Selected{});
}

// The worker answers text questions exactly as the document does when asked directly: carets under
// points (in margins, past line ends, on turned and cropped pages) and the lines and text between.
TEST(PageRenderer, AnswersTextQuestionsAsTheDocumentDoes) {
    // Pages 2, 3 and 4 are turned 90, 180 and 270 degrees with the same crop box, and page 5 holds
    // only an image.
    QList<pdffixture::Page> pages(6);
    pages[0].lines = {{72, 700, 12, "Hello world line one"}, {72, 684, 12, "Second line (two)"}};
    pages[1].lines = {{72, 700, 12, "Next page text"}};
    for (int turn = 1; turn <= 3; ++turn) {
        pages[1 + turn].lines = {{72, 700, 12, "Anchor text on a turned page"}};
        pages[1 + turn].rotate = 90 * turn;
        pages[1 + turn].cropBox = QRectF(40, 60, 500, 700);
    }
    pages[5].image = true;
    const QByteArray bytes = pdffixture::makePdf(pages);
    auto document = PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    auto middle = [&](int page, int index) {
        // The centre of the first rect of the one-character run at index.
        return document->textRun(page, index, index + 1).rects.value(0).center();
    };
    using End = PageRenderer::TextEnd;
    auto at = [](int page, QPointF point) {
        // No index, so the caret has to be found from the point.
        return End{page, std::nullopt, point};
    };

    struct Case {
        const char* name;
        End anchor;
        End focus;
        const char* text; // what lies between, as selected
    };
    // Offsets from a character's middle pick the caret on that side of it. In "Hello world line
    // one", 'w' is index 6 and 'd' is index 10, so a point left of 6's middle and a point right of
    // 10's middle enclose "world".
    const QList<Case> cases = {
        {"one word, left to right", at(0, middle(0, 6) - QPointF(1, 0)), at(0, middle(0, 10) + QPointF(1, 0)),
         "world"},
        {"two lines, dragged backwards", at(0, middle(0, 29) + QPointF(1, 0)),
         at(0, middle(0, 6) - QPointF(1, 0)), "world line one\nSecond l"},
        {"from the left margin to past the line's end", at(0, QPointF(10, middle(0, 0).y())),
         at(0, QPointF(580, middle(0, 0).y())), "Hello world line one"},
        {"across two pages", at(0, middle(0, 34) - QPointF(1, 0)), at(1, middle(1, 3) + QPointF(1, 0)),
         "(two)\nNext"},
        {"a page turned a quarter", at(2, middle(2, 0) - QPointF(0.3, 0)),
         at(2, middle(2, 5) + QPointF(0.3, 0)), "Anchor"},
        {"a page turned upside down", at(3, middle(3, 7) - QPointF(0.3, 0)),
         at(3, middle(3, 10) + QPointF(0.3, 0)), "text"},
        {"a page turned three quarters", at(4, middle(4, 0) - QPointF(0.3, 0)),
         at(4, middle(4, 10) + QPointF(0.3, 0)), "Anchor text"},
        {"a known caret to a point", End{0, 0, {}}, at(0, middle(0, 4) + QPointF(1, 0)), "Hello"},
        {"begun on a page without text: starts where text is met", at(5, QPointF(306, 396)),
         at(0, middle(0, 4) + QPointF(1, 0)), ""},
    };
    PageRenderer renderer(opened(bytes));
    qint64 ticket = 0;
    for (const Case& c : cases) {
        const PageRenderer::Selected answer = ask(renderer, ++ticket, c.anchor, c.focus);
        auto direct = [&](const End& end) -> std::optional<TextPosition> {
            if (end.index)
                return TextPosition{end.page, *end.index};
            auto index = document->characterIndexAt(end.page, end.point);
            return index ? std::optional<TextPosition>(TextPosition{end.page, *index}) : std::nullopt;
        };
        std::optional<TextPosition> focus = direct(c.focus);
        std::optional<TextPosition> anchor = direct(c.anchor);
        // An anchor with no caret falls back to the focus. In the page-5 case this gives an empty
        // selection, which is the "" expected.
        if (!anchor)
            anchor = focus;
        ASSERT_TRUE(answer.anchor && answer.focus) << c.name;
        EXPECT_EQ(answer.anchor, anchor) << c.name;
        EXPECT_EQ(answer.focus, focus) << c.name;
        // The expected lines are measured directly from the two carets.
        const SelectedLines expected = TextSelection{*anchor, *focus}.measure(*document);
        EXPECT_EQ(answer.lines, expected) << c.name;
        EXPECT_EQ(answer.lines.text, QString::fromLatin1(c.text)) << c.name;
    }
    // A point on a page without text has no caret.
    const PageRenderer::Selected none =
        ask(renderer, ++ticket, at(5, QPointF(306, 396)), at(5, QPointF(300, 300)));
    EXPECT_FALSE(none.anchor);
    EXPECT_FALSE(none.focus);
    EXPECT_TRUE(none.lines.isEmpty());
}

// While the worker is busy, questions wait without blocking the asker, and only the newest is
// answered: a drag's earlier mouse positions are not worked through one by one.
TEST(PageRenderer, OnlyTheNewestTextQuestionWaits) {
    PageRenderer renderer(opened(orderPages()));
    QSemaphore entered, held;
    // The gate runs inside each worker job. entered reports that the job has started, and held
    // keeps the job waiting until released.
    renderer.setJobGate([&] {
        entered.release();
        held.acquire();
    });
    QList<qint64> answered;
    QObject::connect(&renderer, &PageRenderer::selected,
                     [&](const PageRenderer::Selected& answer) { answered.append(answer.ticket); });
    renderer.setWanted({{0, QSize(306, 396)}});
    // The render from the line above is now stuck in the gate, so the selects below all queue
    // behind it.
    entered.acquire(); // the worker holds the render
    for (qint64 ticket = 1; ticket <= 5; ++ticket)
        renderer.select(ticket, {0, 0, {}}, {0, int(ticket), {}});
    // The gate is cleared before release, so jobs after the held one run freely.
    renderer.setJobGate({});
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }));
    QSignalSpy settle(&renderer, &PageRenderer::searchDone);
    renderer.find(QStringLiteral("order"), 1);
    ASSERT_TRUE(settle.wait());
    // Only ticket 5, the newest of the five queued selects, is answered. Tickets 1 to 4 are
    // dropped.
    EXPECT_EQ(answered, QList<qint64>{5});
}

// A search asked for while renders wait takes turns with them rather than waiting for the wish list:
// its first hits come right after the render in progress.
TEST(PageRenderer, ASearchTakesTurnsWithTheRendersWanted) {
    PageRenderer renderer(opened(orderPages()));
    QSemaphore entered, held;
    renderer.setJobGate([&] {
        entered.release();
        held.acquire();
    });
    QStringList events;
    QObject::connect(&renderer, &PageRenderer::rendered, [&](int page, QSize, const QImage&) {
        events.append(QStringLiteral("render %1").arg(page));
    });
    QObject::connect(&renderer, &PageRenderer::found, [&](qint64, const QList<PdfSearchHit>& hits) {
        events.append(QStringLiteral("found %1").arg(hits.first().page));
    });
    bool done = false;
    QObject::connect(&renderer, &PageRenderer::searchDone, [&] { done = true; });
    QList<PageRenderer::Request> wanted;
    for (int page = 0; page < 5; ++page)
        wanted.append({page, QSize(153, 198)});
    renderer.setWanted(wanted);
    // The 90000 ms timeout keeps a stuck worker from hanging the test.
    ASSERT_TRUE(entered.tryAcquire(1, 90000)); // the worker holds the first render
    // The search is queued while renders 1 to 4 are still wanted.
    renderer.find(QStringLiteral("order"), 1);
    renderer.setJobGate({});
    held.release();
    // Waiting for the last render as well as searchDone shows that the search did not drop any
    // render.
    ASSERT_TRUE(waitUntil([&] { return done && events.count(QStringLiteral("render 4")) == 1; }));
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events[0], QStringLiteral("render 0"));
    EXPECT_EQ(events[1], QStringLiteral("found 0")) << qPrintable(events.join(QStringLiteral(", ")));
}

// Started at any page, a search visits every page once, that page first, and wraps round: every hit
// comes once, in the order of the pages searched.
TEST(PageRenderer, SearchFromAnyPageWrapsAndFindsEveryHitOnce) {
    const QByteArray bytes = orderPages();
    auto document = PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    const QList<PdfSearchHit> all = hitsOneSelectionEach(*document, QStringLiteral("order"));
    struct Case {
        int startPage;
        QList<int> pageOrder; // pages with hits, in the order they should come
    };
    const Case cases[] = {
        {0, {0, 1, 3, 4}}, {3, {3, 4, 0, 1}}, {4, {4, 0, 1, 3}}, {2, {3, 4, 0, 1}}, {99, {4, 0, 1, 3}}};
    // One renderer serves all cases, so searches follow each other with rising tickets.
    PageRenderer renderer(opened(bytes));
    qint64 ticket = 0;
    for (const Case& c : cases) {
        ++ticket;
        QList<PdfSearchHit> streamed;
        bool done = false;
        auto hits = QObject::connect(&renderer, &PageRenderer::found,
                                     [&](qint64 t, const QList<PdfSearchHit>& batch) {
                                         // The ticket filter keeps batches from an earlier case
                                         // out of this one.
                                         if (t == ticket)
                                             streamed += batch;
                                     });
        auto finished =
            QObject::connect(&renderer, &PageRenderer::searchDone, [&](qint64 t) { done |= t == ticket; });
        renderer.find(QStringLiteral("order"), ticket, c.startPage);
        ASSERT_TRUE(waitUntil([&] { return done; })) << c.startPage;
        QObject::disconnect(hits);
        QObject::disconnect(finished);

        QList<PdfSearchHit> expected;
        // Reference hits are regrouped by the expected page order, keeping each page's own order.
        for (int page : c.pageOrder)
            for (const PdfSearchHit& hit : all)
                if (hit.page == page)
                    expected.append(hit);
        ASSERT_EQ(streamed.size(), expected.size()) << c.startPage;
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(near(streamed[i], expected[i])) << c.startPage << " hit " << i;
    }
}

} // namespace
