#include "pdf/PageLayout.h"

#include "pdf/PageImageCache.h"

#include <gtest/gtest.h>

TEST(PageLayout, StacksCentredPagesWithGapsAndFindsThem) {
    PageLayout layout;
    layout.setPageSizes({{612, 792}, {792, 612}, {612, 792}});
    layout.setViewportWidth(1000);
    layout.setZoom(1);
    const double gap = PageLayout::gap;
    EXPECT_EQ(layout.pageRect(0), QRectF(194, gap, 612, 792));
    EXPECT_EQ(layout.pageRect(1), QRectF(104, 2 * gap + 792, 792, 612));
    EXPECT_EQ(layout.contentSize(), QSizeF(1000, 4 * gap + 792 * 2 + 612));
    EXPECT_TRUE(layout.pageRect(3).isNull());

    EXPECT_EQ(layout.pageAt(0), 0);
    EXPECT_EQ(layout.pageAt(gap + 791), 0);
    EXPECT_EQ(layout.pageAt(2 * gap + 800), 1);
    EXPECT_EQ(layout.pageAt(1e9), 2);
    EXPECT_EQ(layout.pagesBetween(700, 900), (QList<int>{0, 1}));
    EXPECT_EQ(layout.pagesBetween(900, 1000), QList<int>{1});

    EXPECT_DOUBLE_EQ(layout.fitWidthZoom(792 + 2 * gap), 1.0);
    layout.setZoom(0.5);
    EXPECT_EQ(layout.pageRect(0).size(), QSizeF(306, 396));
    EXPECT_EQ(layout.contentSize().width(), 1000); // never narrower than the viewport
}

TEST(PageImageCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    QImage page(100, 100, QImage::Format_RGB32); // 40,000 bytes
    PageImageCache cache(100000);
    cache.insert(0, page);
    cache.insert(1, page);
    ASSERT_TRUE(cache.find(0)); // page 0 is now more recent than page 1
    cache.insert(2, page);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.peek(0));
    EXPECT_FALSE(cache.peek(1));
    EXPECT_LE(cache.bytes(), 100000);

    cache.insert(0, QImage(50, 50, QImage::Format_RGB32)); // replaces, never two per page
    EXPECT_EQ(cache.peek(0)->size(), QSize(50, 50));
    EXPECT_EQ(cache.bytes(), 40000 + 10000);

    cache.insert(3, QImage(200, 200, QImage::Format_RGB32)); // over budget alone: kept
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.peek(3));
}
