/*
 * Tests DocumentSearch against a PageRenderer over a generated PDF, with a ManualClock shared with
 * the search so the typing pause passes only when a test advances it. Each test builds a
 * SearchFixture, types or asks for a search, then waits with waitUntil for the finished signal
 * before checking the hit count, the current hit and hitWanted. The spy on the renderer's
 * searchDone counts the searches that reached the worker, which is how the tests show that a pause
 * or Return starts exactly one.
 */
#include "pdf/DocumentSearch.h"

#include "../../../pdfengine/PdfSearchFixtures.h"
#include "AsyncTest.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Members are built in declaration order whatever the initializer list says: clock exists before
// search takes it, and renderer exists before the spy that watches it.
struct SearchFixture {
    explicit SearchFixture(int pageCount = 5)
        : renderer(std::shared_ptr<PdfDocument>(PdfDocument::open(pdffixture::ordersOnEveryPage(pageCount)))),
          searched(&renderer, &PageRenderer::searchDone) {
        // Done in the body, once every member exists.
        search.setRenderer(&renderer);
        search.setCurrentPage(0);
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    DocumentSearch search{clock};
    PageRenderer renderer;
    QSignalSpy searched; // searches the worker went through, by ticket
};

// Keys typed one after another start no search; one starts once typing has paused, with what was typed
// last, and finds what a search asked for at once finds.
TEST(DocumentSearch, TypingSearchesOnceItPauses) {
    SearchFixture f;
    // Each key is followed by a wait one millisecond short of the pause, so every keystroke
    // restarts the pause before it can end.
    for (const QString& typed : {QStringLiteral("o"), QStringLiteral("or"), QStringLiteral("order")}) {
        f.search.type(typed);
        f.clock->advance(DocumentSearch::kTypingPause - 1ms);
    }
    EXPECT_TRUE(f.search.typingPending());
    EXPECT_FALSE(f.search.isSearching());
    EXPECT_TRUE(f.search.needle().isEmpty());

    QSignalSpy finished(&f.search, &DocumentSearch::finished);
    // This reaches the full pause after "order" was typed, so the search starts now, with the last
    // text only.
    f.clock->advance(1ms);
    EXPECT_FALSE(f.search.typingPending());
    EXPECT_TRUE(f.search.isSearching());
    EXPECT_EQ(f.search.needle(), QStringLiteral("order"));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    // Nine assumes the pages hold 1, 2, 3, 1, 2 matches, the same three-page cycle that the
    // stepping test sums over twelve pages.
    EXPECT_EQ(f.search.hitCount(), 1 + 2 + 3 + 1 + 2);
    EXPECT_EQ(f.searched.size(), 1) << "one search for the whole pause";
    EXPECT_EQ(f.search.currentHit(), 0);

    // Four more pauses pass without a second search, so one pause fires once.
    f.clock->advance(DocumentSearch::kTypingPause * 4);
    EXPECT_EQ(f.searched.size(), 1);
}

// What ends the pause early, or drops what waits for it.
TEST(DocumentSearch, WhatEndsOrDropsATypedSearch) {
    struct Case {
        const char* name;
        std::function<void(DocumentSearch&)> then; // after "order" was typed
        QString needle;                            // searched in the end
        bool searchesAtOnce;                       // before the pause is over
    };
    const QList<Case> cases{
        {"Return searches at once, and only once", [](DocumentSearch& s) { EXPECT_TRUE(s.searchTypedNow()); },
         QStringLiteral("order"), true},
        {"the field emptied ends the search at once", [](DocumentSearch& s) { s.type(QString()); }, QString(),
         false},
        {"a search asked for drops the typed one",
         [](DocumentSearch& s) { s.find(QStringLiteral("stands")); }, QStringLiteral("stands"), true},
        {"another document drops it", [](DocumentSearch& s) { s.setRenderer(nullptr); }, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchFixture f;
        QSignalSpy finished(&f.search, &DocumentSearch::finished);
        f.search.type(QStringLiteral("order"));
        c.then(f.search);
        EXPECT_FALSE(f.search.typingPending());
        EXPECT_EQ(f.search.isSearching(), c.searchesAtOnce);
        // A second Return now returns false and starts nothing, whichever way the typed search
        // ended.
        EXPECT_FALSE(f.search.searchTypedNow()) << "nothing waits any more";
        // Past the pause, a dropped typed search must still not fire late.
        f.clock->advance(DocumentSearch::kTypingPause * 2);
        EXPECT_EQ(f.search.needle(), c.needle);
        if (c.searchesAtOnce) {
            ASSERT_TRUE(waitUntil([&] { return f.searched.size() == 1; }));
            EXPECT_GT(f.search.hitCount(), 0);
        } else {
            EXPECT_EQ(f.search.hitCount(), 0);
            EXPECT_FALSE(f.search.isSearching());
        }
        // Lets any late worker signal arrive before the final count.
        QCoreApplication::processEvents();
        EXPECT_LE(f.searched.size(), 1);
    }
}

// Stepping wraps round at either end and asks for the new current hit to be shown.
TEST(DocumentSearch, StepsWrapRoundAtEitherEnd) {
    const int pageCount = 12;
    SearchFixture f(pageCount);
    QSignalSpy shown(&f.search, &DocumentSearch::hitWanted);
    QSignalSpy finished(&f.search, &DocumentSearch::finished);
    // Set before find, so the hits are ordered from page 4 onward.
    f.search.setCurrentPage(4);
    f.search.find(QStringLiteral("order"));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    const int total = 4 * (1 + 2 + 3);
    ASSERT_EQ(f.search.hitCount(), total);
    EXPECT_EQ(f.search.hit(0).page, 4) << "from the page in view";
    EXPECT_FALSE(f.search.hit(0).rects.isEmpty());

    // From hit 0, stepping back wraps to the last hit, which lies on page 3 because the order runs
    // from page 4 to the end and then from page 0.
    f.search.step(-1);
    EXPECT_EQ(f.search.currentHit(), total - 1);
    const int last = f.search.hit(total - 1).page;
    EXPECT_EQ(last, 3) << "the search wrapped round to the page before the one in view";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().at(0).toInt(), total - 1);
    EXPECT_FALSE(f.search.hit(total - 1).rects.isEmpty());

    f.search.step(1);
    EXPECT_EQ(f.search.currentHit(), 0);
}

} // namespace
