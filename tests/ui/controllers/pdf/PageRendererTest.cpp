/*
 * Drives PageRenderer over a generated five-page PDF. Rendered images arrive through rendered.
 * Search hits arrive through found in batches of one page each, followed by searchDone, and both
 * carry the ticket passed to find. hitsOneSelectionEach rebuilds the expected hits straight from
 * the document, and near compares hits edge by edge within 0.01.
 */
#include "AsyncTest.h"
#include "PdfFixture.h"
#include "pdf/PageRenderer.h"
#include "pdf/TextSelection.h"

#include <QHash>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Pages with "order" in several cases and places; page 2 has none.
QByteArray orderPages() {
    // Matching "order" case-insensitively, page 0 holds four, page 1 one (inside "reorder"), page
    // 3 two (one inside "orders") and page 4 one. That makes 8 hits over 4 pages.
    QList<pdffixture::Page> pages(5);
    pages[0].lines = {{72, 700, 12, "The order was passed. The ORDER stands."}, {72, 684, 12, "Order order"}};
    pages[1].lines = {{72, 700, 12, "A reorder of the pages"}};
    pages[2].lines = {{72, 700, 12, "Nothing to see here"}};
    pages[3].lines = {{72, 700, 12, "Last orders"}, {72, 400, 12, "order"}};
    pages[4].lines = {{72, 700, 12, "order at the end"}};
    return pdffixture::makePdf(pages);
}

std::shared_ptr<PdfDocument> opened(const QByteArray& bytes) {
    return std::shared_ptr<PdfDocument>(PdfDocument::open(bytes));
}

// What a search found before hits were read page by page: one selection per occurrence in the
// page's characters, the next looked for after the end of the last.
QList<PdfSearchHit> hitsOneSelectionEach(PdfDocument& document, const QString& needle) {
    QList<PdfSearchHit> hits;
    for (int page = 0; page < document.pageCount(); ++page) {
        const int count = document.characterCount(page);
        // The window moves one character at a time and stops once fewer than needle.size()
        // characters are left, so a run never reads past the end of the page.
        for (int at = 0; at + needle.size() <= count;) {
            PageTextRun run = document.textRun(page, at, at + int(needle.size()));
            // The comparison ignores case, so "ORDER" and "order" both match the needle "Order".
            if (run.text.compare(needle, Qt::CaseInsensitive) != 0) {
                ++at;
                continue;
            }
            // The rects of each character in the run are merged into one rect per text line,
            // giving one hit per occurrence.
            hits.append({page, TextSelection::groupIntoLines(run.rects)});
            // After a match the search continues at the match's end, so overlapping occurrences
            // are not counted.
            at += int(needle.size());
        }
    }
    return hits;
}

bool near(const PdfSearchHit& a, const PdfSearchHit& b) {
    if (a.page != b.page || a.rects.size() != b.rects.size())
        return false;
    for (int i = 0; i < a.rects.size(); ++i) {
        const QRectF& x = a.rects[i];
        const QRectF& y = b.rects[i];
        // Each of the four edges must be within 0.01 points; an exact floating-point comparison is
        // not required.
        if (std::abs(x.left() - y.left()) > 0.01 || std::abs(x.top() - y.top()) > 0.01 ||
            std::abs(x.right() - y.right()) > 0.01 || std::abs(x.bottom() - y.bottom()) > 0.01)
            return false;
    }
    return true;
}

TEST(PageRenderer, RendersEachPageOnceWhileTheWishListIsSentAgain) {
    PageRenderer renderer(opened(orderPages()));
    QHash<int, int> renders;
    QObject::connect(&renderer, &PageRenderer::rendered,
                     [&](int page, QSize, const QImage& image) {
                         EXPECT_FALSE(image.isNull());
                         ++renders[page];
                     });
    // The view sends its whole wish list again on every scroll step, the page being rendered included.
    auto stillWanted = [&] {
        QList<PageRenderer::Request> wanted;
        for (int page = 0; page < 5; ++page)
            if (!renders.contains(page))
                wanted.append({page, QSize(306, 396)});
        return wanted;
    };
    // Each poll sends the wish list again, so a renderer that queued every repeat would render
    // some pages twice.
    ASSERT_TRUE(waitUntil([&] {
        renderer.setWanted(stillWanted());
        return renders.size() == 5;
    }));
    // A render queued twice would still arrive before the search that is queued behind it ends.
    QSignalSpy settle(&renderer, &PageRenderer::searchDone);
    renderer.find(QStringLiteral("order"), 1);
    ASSERT_TRUE(settle.wait());
    // Every page must have arrived exactly once, even though it was asked for many times.
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(renders.value(page), 1) << page;
}

TEST(PageRenderer, SearchStreamsHitsPageByPageWithTheSameResults) {
    const QByteArray bytes = orderPages();
    PageRenderer renderer(opened(bytes));
    QList<QList<PdfSearchHit>> batches;
    bool done = false;
    int batchesAtDone = -1;
    // Every batch must carry ticket 7 and arrive before searchDone.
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
    // Pages 0, 1, 3 and 4 have hits. Page 2 has none and must send no empty batch.
    EXPECT_EQ(batches.size(), 4) << "one batch per page with hits";
    EXPECT_EQ(batchesAtDone, batches.size());

    auto document = PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    const QList<PdfSearchHit> expected = hitsOneSelectionEach(*document, QStringLiteral("Order"));
    ASSERT_EQ(streamed.size(), expected.size());
    // 8 matches the count worked out for orderPages.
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
    // The second search starts before the first has finished.
    renderer.find(QStringLiteral("nothing"), 2);
    ASSERT_TRUE(waitUntil([&] {
        // Waits until the latest searchDone carries ticket 2, because an earlier searchDone may
        // belong to ticket 1.
        return !done.isEmpty() && done.last().at(0).toLongLong() == 2;
    }));
    // Only page 2's "Nothing" contains "nothing", ignoring case, so the new search sends exactly
    // one batch.
    EXPECT_EQ(tickets.count(2), 1); // page 2 only
}

} // namespace
