#include "pdfengine/helper/PageImageMemory.h"

#include <QImage>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kMiB = 1 << 20;

// A whole page and its top part as the reader asks for them at its usual width.
const QSize kWhole(1400, 1812);
const QSize kPart(1400, 880);

} // namespace

// An image let go leaves its memory for the next image that fits it, with nothing kept while it is held;
// an image that would waste most of a kept block gets memory of its own.
TEST(PageImageMemory, MemoryLetGoIsUsedAgainByAnImageThatFitsIt) {
    PageImageMemory memory;
    const uchar* wholeAt = nullptr;
    const uchar* partAt = nullptr;
    {
        QImage whole = memory.take(kWhole);
        QImage part = memory.take(kPart);
        ASSERT_FALSE(whole.isNull());
        ASSERT_FALSE(part.isNull());
        EXPECT_EQ(whole.size(), kWhole);
        EXPECT_EQ(whole.format(), QImage::Format_RGB32);
        EXPECT_EQ(whole.bytesPerLine(), kWhole.width() * 4);
        wholeAt = whole.constBits();
        whole.fill(Qt::red); // written in place, not copied away from its block
        EXPECT_EQ(whole.constBits(), wholeAt);
        partAt = part.constBits();
        EXPECT_EQ(memory.keptBytes(), 0);
    }
    EXPECT_EQ(memory.keptBytes(), 10 * kMiB + 5 * kMiB); // each a MiB at a time

    // Each size takes its own block back.
    const QImage part = memory.take(kPart);
    EXPECT_EQ(part.constBits(), partAt);
    const QImage whole = memory.take(kWhole);
    EXPECT_EQ(whole.constBits(), wholeAt);
    EXPECT_EQ(memory.keptBytes(), 0);
}

// A page's part, asked for before the whole page, takes a whole page's block when no smaller one is kept;
// a thumbnail does not.
TEST(PageImageMemory, AnImageTakesAKeptBlockOfUpToTwiceItsSize) {
    PageImageMemory memory;
    const uchar* wholeAt = memory.take(kWhole).constBits();
    ASSERT_NE(wholeAt, nullptr);
    ASSERT_EQ(memory.keptBytes(), 10 * kMiB);
    const QImage thumbnail = memory.take(QSize(200, 260));
    EXPECT_NE(thumbnail.constBits(), wholeAt);
    EXPECT_EQ(memory.keptBytes(), 10 * kMiB);
    const QImage part = memory.take(kPart);
    EXPECT_EQ(part.constBits(), wholeAt);
    EXPECT_EQ(memory.keptBytes(), 0);
}

// What is kept stays within its bound: the oldest blocks go to make room, and a block larger than the
// bound is freed at once.
TEST(PageImageMemory, KeepsNoMoreThanItsBound) {
    PageImageMemory memory(16 * kMiB);
    const uchar* firstAt = nullptr;
    {
        QImage first = memory.take(kPart);  // 5 MiB
        QImage second = memory.take(kPart); // 5 MiB
        QImage third = memory.take(kWhole); // 10 MiB
        firstAt = first.constBits();
        first = QImage();
        second = QImage();
        EXPECT_EQ(memory.keptBytes(), 10 * kMiB);
        third = QImage(); // the first goes to make room
        EXPECT_EQ(memory.keptBytes(), 15 * kMiB);
    }
    EXPECT_NE(memory.take(kPart).constBits(), firstAt);

    memory.take(QSize(3000, 3000)); // 35 MiB
    EXPECT_LE(memory.keptBytes(), 16 * kMiB);
}

// Images outlive the memory they came from, and are let go on any thread.
TEST(PageImageMemory, ImagesMayOutliveItAndBeLetGoOnAnyThread) {
    std::vector<QImage> outliving;
    {
        PageImageMemory memory(12 * kMiB);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&memory, t] {
                std::vector<QImage> held;
                for (int round = 0; round < 50; ++round) {
                    held.push_back(memory.take(QSize(640 + t, 480 + round % 7)));
                    if (held.size() > 2)
                        held.erase(held.begin());
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_LE(memory.keptBytes(), 12 * kMiB);
        outliving.push_back(memory.take(kPart));
        outliving.push_back(memory.take(kWhole));
    }
    outliving.clear(); // their memory is freed, with nothing left to keep it
}
