/*
 * Checks the geometry of the vertical page stack and the page image cache. PageLayout is given
 * page sizes, a viewport width and a zoom, then asked for page rects, the content size, hit tests
 * and the current page. PageImageCache is filled past its byte budget to see which images it
 * drops.
 */
#include "pdf/PageLayout.h"

#include "pdf/PageImageCache.h"

#include <gtest/gtest.h>

TEST(PageLayout, StacksCentredPagesWithGapsAndFindsThem) {
    PageLayout layout;
    layout.setPageSizes({{612, 792}, {792, 612}, {612, 792}});
    layout.setViewportWidth(1000);
    layout.setZoom(1);
    const double gap = PageLayout::gap;
    // At zoom 1 page 0 is 612 wide in a 1000 wide viewport, so it is centred at x = (1000 - 612) /
    // 2 = 194, and its top sits one gap down.
    EXPECT_EQ(layout.pageRect(0), QRectF(194, gap, 612, 792));
    // The landscape page is 792 wide, so x = (1000 - 792) / 2 = 104. Its top is the first gap,
    // plus page 0's 792 height, plus a second gap.
    EXPECT_EQ(layout.pageRect(1), QRectF(104, 2 * gap + 792, 792, 612));
    // Three pages take four gaps: one above each page and one below the last.
    EXPECT_EQ(layout.contentSize(), QSizeF(1000, 4 * gap + 792 * 2 + 612));
    // An index past the last page gives a null rect rather than a position.
    EXPECT_TRUE(layout.pageRect(3).isNull());

    EXPECT_EQ(layout.pageAt(0), 0);
    // y = gap + 791 is the last point row of page 0, so it still counts as page 0.
    EXPECT_EQ(layout.pageAt(gap + 791), 0);
    EXPECT_EQ(layout.pageAt(2 * gap + 800), 1);
    // A point far below all content is clamped to the last page.
    EXPECT_EQ(layout.pageAt(1e9), 2);
    // The band from 700 to 900 covers the bottom of page 0, which ends at gap + 792, and the top
    // of page 1.
    EXPECT_EQ(layout.pagesBetween(700, 900), (QList<int>{0, 1}));
    EXPECT_EQ(layout.pagesBetween(900, 1000), QList<int>{1});

    // A viewport exactly as wide as the widest page plus a gap on each side gives zoom 1.
    EXPECT_DOUBLE_EQ(layout.fitWidthZoom(792 + 2 * gap), 1.0);
    layout.setZoom(0.5);
    // Half zoom halves both sides: 612 by 792 becomes 306 by 396.
    EXPECT_EQ(layout.pageRect(0).size(), QSizeF(306, 396));
    EXPECT_EQ(layout.contentSize().width(), 1000); // never narrower than the viewport
}

TEST(PageLayout, TheCurrentPageIsTheOneTheReadingPositionIsOn) {
    // Two portrait pages and a taller one, 100 points wide at zoom 1: tops at 12, 224 and 436.
    PageLayout layout;
    layout.setPageSizes({{100, 200}, {100, 200}, {100, 400}});
    // 124 is the 100 point page width plus a 12 point gap on each side.
    layout.setViewportWidth(124);
    const struct {
        double top, bottom;
        int page;
        const char* why;
    } cases[] = {
        {0, 900, 0, "every page fits: the top one, though the last shows more"},
        {0, 430, 0, "two pages fit: the top one"},
        {100, 530, 0, "more than half of the top page shows"},
        {130, 530, 1, "less than half of it: the page that shows most"},
        {130, 330, 1, "less than half of it, the next one filling the view"},
        {500, 600, 2, "inside one page"},
        {219, 223, 1, "in the gap above a page: that page"},
        {5000, 5100, 2, "past the end: the last page"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.currentPage(c.top, c.bottom), c.page) << c.why;
    // A layout with no pages reports -1.
    EXPECT_EQ(PageLayout().currentPage(0, 100), -1);
}

TEST(PageImageCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    // RGB32 stores 4 bytes per pixel: 100 × 100 × 4 = 40,000.
    QImage page(100, 100, QImage::Format_RGB32); // 40,000 bytes
    // A budget of 100,000 bytes fits two 40,000 byte images but not three.
    PageImageCache cache(100000);
    cache.insert(0, page);
    cache.insert(1, page);
    ASSERT_TRUE(cache.find(0)); // page 0 is now more recent than page 1
    // A third image would bring the total to 120,000, so page 1, the least recently used, is
    // dropped.
    cache.insert(2, page);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.peek(0));
    EXPECT_FALSE(cache.peek(1));
    EXPECT_LE(cache.bytes(), 100000);

    cache.insert(0, QImage(50, 50, QImage::Format_RGB32)); // replaces, never two per page
    EXPECT_EQ(cache.peek(0)->size(), QSize(50, 50));
    // Pages 2 and 0 remain: 40,000 bytes for page 2 plus 50 × 50 × 4 = 10,000 for the new page 0.
    EXPECT_EQ(cache.bytes(), 40000 + 10000);

    // 200 × 200 × 4 = 160,000 bytes is over budget on its own, so every other image is evicted and
    // this one stays.
    cache.insert(3, QImage(200, 200, QImage::Format_RGB32)); // over budget alone: kept
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.peek(3));
}
