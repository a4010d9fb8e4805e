#include "pdfengine/PdfTextIndex.h"

#include "PdfFixture.h"

#include <QSemaphore>
#include <future>
#include <gtest/gtest.h>

namespace {

QByteArray threePages() {
    QList<pdffixture::Page> pages(3);
    pages[0].lines = {{72, 700, 12, "First page"}};
    pages[1].lines = {{72, 700, 12, "Second page"}};
    pages[2].lines = {{72, 700, 12, "Third page"}};
    return pdffixture::makePdf(pages);
}

} // namespace

// A helper runs below normal priority, and a busy machine may give it no core for a long while: a
// search asking for the page it has claimed reads the page itself rather than wait for it. The helper
// is held here after its claim, as the scheduler would hold it.
TEST(PdfTextIndex, AnAskerDoesNotWaitForAHelperHeldOnItsPage) {
    PdfTextIndex index(QString(), threePages(), 3);
    QSemaphore claimed;
    QSemaphore release;
    index.setHelperGate([&](int page) {
        if (page != 1)
            return;
        claimed.release();
        release.acquire();
    });
    index.readAheadFrom(1);
    ASSERT_TRUE(claimed.tryAcquire(1, 10000));

    std::future<std::optional<QString>> asked =
        std::async(std::launch::async, [&index] { return index.searchText(1); });
    const bool answered = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.release();
    ASSERT_TRUE(answered) << "the asker waited for the held helper";
    ASSERT_TRUE(asked.get().has_value());

    // Whichever read it first, the page is known once, with its own text, and the other pages too.
    for (const auto& [page, word] : {std::pair{0, "first"}, {1, "second"}, {2, "third"}}) {
        const std::optional<QString> text = index.searchText(page);
        ASSERT_TRUE(text.has_value()) << page;
        EXPECT_TRUE(text->contains(QLatin1String(word))) << page << ": " << text->toStdString();
    }
    EXPECT_EQ(index.pagesRead(), 3);
}
