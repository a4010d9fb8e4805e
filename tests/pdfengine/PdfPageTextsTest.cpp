#include "PdfSearchFixtures.h"
#include "PdfTextReading.h"
#include "SourceTree.h"
#include "pdfengine/PdfTextCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

using namespace pdftext;

const QString kFaulty = QStringLiteral(TAVRIN_FAULTY_TEXT_HELPER);

QByteArray encryptedFixture(const char* name) {
    QFile file(sourceTreeRoot() + QStringLiteral("/tests/fixtures/encrypted/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every page of every fixture, encrypted files with an empty user password among them, is delivered
// once with exactly the text (and count of characters) the engine gives in this process; a long document is
// read by several helpers, each a range of its pages.
TEST(PdfPageTexts, EveryPageGetsTheEnginesOwnText) {
    struct Document {
        std::string name;
        QByteArray bytes;
    };
    std::vector<Document> documents;
    for (const pdffixture::SearchFixture& fixture : pdffixture::searchFixtures())
        documents.push_back({fixture.name, fixture.bytes});
    for (const char* name : {"rc4-128-empty-user-password.pdf", "aes-128-empty-user-password.pdf",
                             "aes-256-empty-user-password.pdf"})
        documents.push_back({name, encryptedFixture(name)});
    documents.push_back({"a long record", numberedPages(300)});
    QTemporaryDir folder;
    auto helpers = realHelpers(4);
    std::vector<std::unique_ptr<PdfPageTexts>> readings;
    std::vector<std::shared_ptr<Delivered>> delivered;
    std::vector<QList<QString>> expected;
    std::vector<QList<int>> counts;
    for (size_t i = 0; i < documents.size(); ++i) {
        counts.emplace_back();
        expected.push_back(engineTexts(documents[i].bytes, &counts.back()));
        ASSERT_FALSE(expected.back().isEmpty()) << documents[i].name;
        // Files and bytes in memory alike.
        PdfTextSource source;
        if (i % 2 == 0)
            source.path = writeFile(folder.path(), QStringLiteral("%1.pdf").arg(i), documents[i].bytes);
        else
            source.bytes = documents[i].bytes;
        readings.push_back(
            std::make_unique<PdfPageTexts>(helpers, nullptr, source, int(expected.back().size())));
        delivered.push_back(follow(*readings.back()));
        readings.back()->start();
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(delivered.begin(), delivered.end(), [](const auto& d) { return d->finished; });
    }));
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].name);
        EXPECT_EQ(delivered[i]->twice, 0);
        for (int page = 0; page < expected[i].size(); ++page) {
            EXPECT_EQ(delivered[i]->pages[page], expected[i][page]) << "page " << page;
            EXPECT_EQ(delivered[i]->counts[page], counts[i][page]) << "page " << page;
            EXPECT_EQ(readings[i]->text(page), expected[i][page]) << "page " << page;
        }
    }
    // The encrypted files' text was read, not merely found equally empty.
    for (const auto& i : {documents.size() - 4, documents.size() - 3, documents.size() - 2})
        EXPECT_TRUE(delivered[i]->pages[0]->contains(QLatin1String("the petition is allowed")))
            << documents[i].name;
    EXPECT_GE(helpers->started(), int(documents.size()) + 3);
}

// Once read, a document's text is kept: opened again, every page is delivered from the cache, no helper
// started.
TEST(PdfPageTexts, KeptTextIsDeliveredWhenTheDocumentIsOpenedAgain) {
    QTemporaryDir folder;
    const QByteArray bytes = numberedPages(50);
    QList<int> counts;
    const QList<QString> expected = engineTexts(bytes, &counts);
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), bytes);
    auto cache =
        std::make_shared<PdfTextCache>(folder.filePath(QStringLiteral("cache")), QStringLiteral("reader"));
    {
        PdfPageTexts first(realHelpers(), cache, {path, {}, {}}, 50);
        EXPECT_EQ(pagesDelivered(*readToEnd(first)), 50);
    }
    waitForKeeping();
    auto helpers = noHelpers(folder);
    PdfPageTexts again(helpers, cache, {path, {}, {}}, 50);
    const auto delivered = readToEnd(again);
    EXPECT_EQ(helpers->started(), 0);
    for (int page = 0; page < 50; ++page) {
        EXPECT_EQ(delivered->pages[page], expected[page]) << "page " << page;
        EXPECT_EQ(delivered->counts[page], counts[page]) << "page " << page;
    }
    // The same document given as bytes has the same key.
    PdfPageTexts fromBytes(helpers, cache, {{}, bytes, {}}, 50);
    EXPECT_EQ(pagesDelivered(*readToEnd(fromBytes)), 50);
    EXPECT_EQ(fromBytes.key(), again.key());
}

// The text is kept by the file's content: another file written under the same name is read anew, and
// an entry damaged on disk is read as none (the file is read again and the entry replaced).
TEST(PdfPageTexts, KeptTextFollowsTheFilesContentNotItsName) {
    QTemporaryDir folder;
    auto cache =
        std::make_shared<PdfTextCache>(folder.filePath(QStringLiteral("cache")), QStringLiteral("reader"));
    const QByteArray before = numberedPages(12);
    const QByteArray after = pdffixture::phrases();
    const QString path = writeFile(folder.path(), QStringLiteral("order.pdf"), before);
    std::optional<PdfTextKey> keyBefore;
    {
        PdfPageTexts first(realHelpers(), cache, {path, {}, {}}, 12);
        readToEnd(first);
        keyBefore = first.key();
    }
    waitForKeeping();
    writeFile(folder.path(), QStringLiteral("order.pdf"), after);
    const QList<QString> expected = engineTexts(after);
    {
        PdfPageTexts changed(realHelpers(), cache, {path, {}, {}}, int(expected.size()));
        const auto delivered = readToEnd(changed);
        ASSERT_EQ(pagesDelivered(*delivered), expected.size());
        for (int page = 0; page < expected.size(); ++page)
            EXPECT_EQ(delivered->pages[page], expected[page]) << "page " << page;
        EXPECT_NE(changed.key(), keyBefore);
    }
    waitForKeeping();

    // Damage one page's text in the kept entry: were it taken, that page would read otherwise.
    const QString entry = cache->pathOf(*keyBefore);
    writeFile(folder.path(), QStringLiteral("order.pdf"), before);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray kept = file.readAll();
    const QString page3 = QStringLiteral("Page 3 of");
    const qsizetype at =
        kept.indexOf(QByteArray(reinterpret_cast<const char*>(page3.utf16()), page3.size() * 2));
    ASSERT_GT(at, 0);
    kept[at] = 'Q';
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(kept), kept.size());
    file.close();
    auto helpers = realHelpers();
    PdfPageTexts damaged(helpers, cache, {path, {}, {}}, 12);
    const auto delivered = readToEnd(damaged);
    EXPECT_EQ(helpers->started(), 1);
    const QList<QString> original = engineTexts(before);
    for (int page = 0; page < 12; ++page)
        EXPECT_EQ(delivered->pages[page], original[page]) << "page " << page;
    waitForKeeping();
    EXPECT_TRUE(cache->read(*keyBefore, 12));
}

// A read cut short is kept for the pages delivered, the others marked unread: opened again, only those
// are read.
TEST(PdfPageTexts, APartialReadIsKeptForThePagesDelivered) {
    QTemporaryDir folder;
    const QByteArray bytes = numberedPages(60);
    const QList<QString> expected = engineTexts(bytes);
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), bytes);
    auto cache =
        std::make_shared<PdfTextCache>(folder.filePath(QStringLiteral("cache")), QStringLiteral("reader"));
    PdfTextHelperSettings crashing;
    crashing.program = kFaulty;
    crashing.arguments = {QStringLiteral("crash"), QStringLiteral("20")};
    crashing.maxHelpers = 1;
    crashing.idle = false;
    std::optional<PdfTextKey> key;
    {
        PdfPageTexts first(std::make_shared<PdfTextHelpers>(crashing), cache, {path, {}, {}}, 60);
        EXPECT_EQ(pagesDelivered(*readToEnd(first)), 59);
        key = first.key();
    }
    waitForKeeping();
    const auto kept = cache->read(*key, 60);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pagesRead(), 59);
    EXPECT_FALSE(kept->pages[20]);

    // Closed while a helper hangs: what came is kept.
    PdfTextHelperSettings hanging = crashing;
    hanging.arguments = {QStringLiteral("hang"), QStringLiteral("7")};
    hanging.clock = std::make_shared<ManualClock>();
    auto other =
        std::make_shared<PdfTextCache>(folder.filePath(QStringLiteral("other")), QStringLiteral("reader"));
    {
        PdfPageTexts closed(std::make_shared<PdfTextHelpers>(hanging), other, {path, {}, {}}, 60);
        auto delivered = follow(closed);
        closed.start();
        ASSERT_TRUE(waitUntil([&] { return pagesDelivered(*delivered) == 7; }));
    }
    waitForKeeping();
    EXPECT_EQ(other->read(*key, 60)->pagesRead(), 7);

    auto helpers = realHelpers();
    PdfPageTexts again(helpers, cache, {path, {}, {}}, 60);
    const auto delivered = readToEnd(again);
    EXPECT_EQ(helpers->started(), 1);
    for (int page = 0; page < 60; ++page)
        EXPECT_EQ(delivered->pages[page], expected[page]) << "page " << page;
    waitForKeeping();
    EXPECT_EQ(cache->read(*key, 60)->pagesRead(), 60);
}

} // namespace
