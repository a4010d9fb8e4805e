// The renderer with the program's text helpers: once its first page is painted, every page's text is
// read by helper processes (or taken from the kept text) into the document, and searches then leave
// the pages that cannot hold the needle to no one.
#include "PageTextFixtures.h"
#include "pdfengine/PageRenderer.h"
#include "pdfengine/text/PageTextCache.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace pdftext;

constexpr int kPages = 120;

std::shared_ptr<PdfDocument> loaded(const QString& path) {
    auto document = PdfDocument::load(path);
    return document ? std::shared_ptr<PdfDocument>(std::move(document).value()) : nullptr;
}

// Paints the first page, as the view does, then says the text may be read.
void showFirstPage(PageRenderer& renderer) {
    QSignalSpy rendered(&renderer, &PageRenderer::rendered);
    renderer.setWanted({{0, QSize(306, 396)}});
    ASSERT_TRUE(rendered.wait());
    renderer.startReadingAhead();
}

struct Found {
    QList<PdfSearchHit> hits;
    bool done = false;
};

std::shared_ptr<Found> search(PageRenderer& renderer, const QString& needle) {
    auto found = std::make_shared<Found>();
    QObject::connect(&renderer, &PageRenderer::found, &renderer,
                     [found](qint64, const QList<PdfSearchHit>& hits) { found->hits += hits; });
    QObject::connect(&renderer, &PageRenderer::searchDone, &renderer,
                     [found](qint64) { found->done = true; });
    renderer.find(needle, 1);
    EXPECT_TRUE(waitUntil([&] { return found->done; }));
    return found;
}

// A long file opened from disk: the helpers read every page's text, exactly the engine's, into the
// document while pages keep being rendered (each render pauses them, and lets them go again); a
// phrase on one page then rules every other page out, and the search finds it there alone. Opened
// again, the text comes from the cache at once, with no helper started.
TEST(PageRendererText, EveryPagesTextIsReadOutOfProcessAndKept) {
    QTemporaryDir folder;
    const QByteArray bytes = numberedPages(kPages);
    QList<int> counts;
    const QList<QString> expected = engineTexts(bytes, &counts);
    ASSERT_EQ(expected.size(), kPages);
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), bytes);
    auto cache = std::make_shared<const PageTextCache>(folder.filePath(QStringLiteral("cache")),
                                                       QStringLiteral("reader"));
    // Unique to the last page: "order 833 passed on day 26".
    const QString needle = QStringLiteral("order 833 passed");
    const int holder = kPages - 1;
    {
        auto helpers = realHelpers();
        std::shared_ptr<PdfDocument> document = loaded(path);
        ASSERT_TRUE(document);
        PageRenderer renderer(document, {helpers, cache});
        EXPECT_FALSE(renderer.textReading()) << "nothing is read before the first page is painted";
        showFirstPage(renderer);
        PageTextReading* reading = renderer.textReading();
        ASSERT_TRUE(reading);
        renderer.startReadingAhead();
        EXPECT_EQ(renderer.textReading(), reading) << "one reading, however often it is asked for";
        // Renders go on while the text is read.
        QSignalSpy rendered(&renderer, &PageRenderer::rendered);
        QList<PageRenderer::Request> pages;
        for (int page = 1; page < 12; ++page)
            pages.append({page, QSize(306, 396)});
        renderer.setWanted(pages);
        ASSERT_TRUE(waitUntil([&] { return document->pagesWithText() == kPages; }));
        ASSERT_TRUE(waitUntil([&] { return rendered.count() == int(pages.size()); }));
        EXPECT_GE(helpers->started(), 1);
        for (int page = 0; page < kPages; ++page)
            EXPECT_EQ(renderer.textReading()->text(page), expected[page]) << "page " << page;
        for (int page = 0; page < kPages; ++page)
            EXPECT_EQ(document->rulesOut(needle, page), page != holder) << "page " << page;
        const auto found = search(renderer, needle);
        ASSERT_EQ(found->hits.size(), 1);
        EXPECT_EQ(found->hits[0].page, holder);
        // The renders let the helpers go again: nothing stays paused.
        EXPECT_TRUE(waitUntil([&] { return renderer.textReading()->isFinished(); }));
    }
    waitForKeeping();

    auto none = noHelpers(folder);
    std::shared_ptr<PdfDocument> again = loaded(path);
    ASSERT_TRUE(again);
    PageRenderer renderer(again, {none, cache});
    showFirstPage(renderer);
    ASSERT_TRUE(waitUntil([&] { return again->pagesWithText() == kPages; }));
    EXPECT_EQ(none->started(), 0);
    for (int page = 0; page < kPages; ++page)
        EXPECT_EQ(again->rulesOut(needle, page), page != holder) << "page " << page;
    const auto found = search(renderer, needle);
    ASSERT_EQ(found->hits.size(), 1);
    EXPECT_EQ(found->hits[0].page, holder);
}

// A document opened from bytes (a download kept in memory) is read the same way; a second document
// open beside it has a reading of its own; a renderer's end kills its helpers and keeps what came.
TEST(PageRendererText, EachDocumentHasItsOwnReadingThatEndsWithIt) {
    QTemporaryDir folder;
    const QByteArray first = numberedPages(40);
    const QByteArray second = numberedPages(7);
    auto helpers = realHelpers();
    auto cache = std::make_shared<const PageTextCache>(folder.filePath(QStringLiteral("cache")),
                                                       QStringLiteral("reader"));
    std::shared_ptr<PdfDocument> one(PdfDocument::open(first));
    std::shared_ptr<PdfDocument> two(PdfDocument::open(second));
    ASSERT_TRUE(one && two);
    PageRenderer a(one, {helpers, cache});
    PageRenderer b(two, {helpers, cache});
    showFirstPage(a);
    showFirstPage(b);
    ASSERT_NE(a.textReading(), b.textReading());
    EXPECT_TRUE(waitUntil([&] { return one->pagesWithText() == 40 && two->pagesWithText() == 7; }));

    // A renderer that ends while its helper reads (here: hangs after five pages) kills it, without
    // waiting, and keeps the pages that came.
    TextHelperSettings settings;
    settings.program = QStringLiteral(TAVRIN_FAULTY_TEXT_HELPER);
    settings.arguments = {QStringLiteral("hang"), QStringLiteral("5")};
    settings.niceness = 0;
    auto hanging = std::make_shared<TextHelperPool>(settings);
    const QString path = writeFile(folder.path(), QStringLiteral("hangs.pdf"), numberedPages(20));
    std::shared_ptr<PdfDocument> hangs = loaded(path);
    ASSERT_TRUE(hangs);
    {
        PageRenderer renderer(hangs, {hanging, cache});
        showFirstPage(renderer);
        ASSERT_TRUE(waitUntil([&] { return hangs->pagesWithText() == 5; }));
        EXPECT_EQ(hanging->running(), 1);
    }
    EXPECT_EQ(hanging->running(), 0);
    waitForKeeping();
    EXPECT_EQ(cache->read(PageTextKey::ofBytes(numberedPages(20)), 20).value_or(KeptPageText{}).pagesRead(),
              5);

    // Without helpers given, nothing is read: QtPdf searches every page.
    std::shared_ptr<PdfDocument> three(PdfDocument::open(second));
    PageRenderer c(three);
    showFirstPage(c);
    EXPECT_FALSE(c.textReading());
    EXPECT_EQ(three->pagesWithText(), 0);
}

} // namespace
