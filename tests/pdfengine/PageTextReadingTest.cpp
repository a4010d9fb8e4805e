#include "PageTextFixtures.h"
#include "PdfSearchFixtures.h"
#include "SourceTree.h"
#include "pdfengine/text/PageTextCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pdftext;

const QString kFaulty = QStringLiteral(TAVRIN_FAULTY_TEXT_HELPER);

QByteArray encryptedFixture(const char* name) {
    QFile file(sourceTreeRoot() + QStringLiteral("/tests/fixtures/encrypted/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every page of every fixture, encrypted files with an empty user password among them, is read with
// exactly the text (and count of characters) the engine gives in this process and handed to the
// document, which then rules pages out by it; a long document is read by several helpers, each a range
// of its pages.
TEST(PageTextReading, EveryPageGetsTheEnginesOwnText) {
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
    std::vector<std::shared_ptr<PdfDocument>> opened;
    std::vector<std::unique_ptr<PageTextReading>> readings;
    std::vector<std::shared_ptr<bool>> finished;
    std::vector<QList<QString>> expected;
    std::vector<QList<int>> counts;
    for (size_t i = 0; i < documents.size(); ++i) {
        counts.emplace_back();
        expected.push_back(engineTexts(documents[i].bytes, &counts.back()));
        ASSERT_FALSE(expected.back().isEmpty()) << documents[i].name;
        // Files and bytes in memory alike.
        opened.push_back(i % 2 == 0 ? documentAt(writeFile(folder.path(), QStringLiteral("%1.pdf").arg(i),
                                                           documents[i].bytes))
                                    : documentOf(documents[i].bytes));
        ASSERT_TRUE(opened.back()) << documents[i].name;
        readings.push_back(std::make_unique<PageTextReading>(helpers, nullptr, opened.back()));
        finished.push_back(follow(*readings.back()));
        readings.back()->start();
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(finished.begin(), finished.end(), [](const auto& done) { return *done; });
    }));
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].name);
        readings[i]->waitUntilHandedOver();
        EXPECT_EQ(readings[i]->pagesRead(), expected[i].size());
        EXPECT_EQ(opened[i]->pagesWithText(), expected[i].size());
        for (int page = 0; page < expected[i].size(); ++page) {
            EXPECT_EQ(readings[i]->text(page), expected[i][page]) << "page " << page;
            EXPECT_EQ(readings[i]->characterCount(page), counts[i][page]) << "page " << page;
        }
    }
    // The encrypted files' text was read, not merely found equally empty, and reached their documents.
    for (const auto& i : {documents.size() - 4, documents.size() - 3, documents.size() - 2}) {
        EXPECT_TRUE(readings[i]->text(0)->contains(QLatin1String("the petition is allowed")))
            << documents[i].name;
        EXPECT_FALSE(opened[i]->rulesOut(QStringLiteral("the petition is allowed"), 0));
        EXPECT_TRUE(opened[i]->rulesOut(QStringLiteral("habeas corpus"), 0));
    }
    EXPECT_GE(helpers->started(), int(documents.size()) + 3);
}

// Once read, a document's text is kept: opened again, every page is handed to the document from the
// cache, no helper started.
TEST(PageTextReading, KeptTextIsDeliveredWhenTheDocumentIsOpenedAgain) {
    QTemporaryDir folder;
    const QByteArray bytes = numberedPages(50);
    QList<int> counts;
    const QList<QString> expected = engineTexts(bytes, &counts);
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), bytes);
    auto cache =
        std::make_shared<PageTextCache>(folder.filePath(QStringLiteral("cache")), QStringLiteral("reader"));
    {
        PageTextReading first(realHelpers(), cache, documentAt(path));
        readToEnd(first);
        EXPECT_EQ(first.pagesRead(), 50);
    }
    waitForKeeping();
    auto helpers = noHelpers(folder);
    const auto document = documentAt(path);
    PageTextReading again(helpers, cache, document);
    readToEnd(again);
    EXPECT_EQ(helpers->started(), 0);
    EXPECT_EQ(document->pagesWithText(), 50);
    for (int page = 0; page < 50; ++page) {
        EXPECT_EQ(again.text(page), expected[page]) << "page " << page;
        EXPECT_EQ(again.characterCount(page), counts[page]) << "page " << page;
    }
    // The same document given as bytes has the same key.
    PageTextReading fromBytes(helpers, cache, documentOf(bytes));
    readToEnd(fromBytes);
    EXPECT_EQ(fromBytes.pagesRead(), 50);
    EXPECT_EQ(fromBytes.key(), again.key());
}

// The text is kept by the file's content: another file written under the same name is read anew, and
// an entry damaged on disk is read as none (the file is read again and the entry replaced).
TEST(PageTextReading, KeptTextFollowsTheFilesContentNotItsName) {
    QTemporaryDir folder;
    auto cache =
        std::make_shared<PageTextCache>(folder.filePath(QStringLiteral("cache")), QStringLiteral("reader"));
    const QByteArray before = numberedPages(12);
    const QByteArray after = pdffixture::phrases();
    const QString path = writeFile(folder.path(), QStringLiteral("order.pdf"), before);
    std::optional<PageTextKey> keyBefore;
    {
        PageTextReading first(realHelpers(), cache, documentAt(path));
        readToEnd(first);
        keyBefore = first.key();
    }
    waitForKeeping();
    writeFile(folder.path(), QStringLiteral("order.pdf"), after);
    const QList<QString> expected = engineTexts(after);
    {
        PageTextReading changed(realHelpers(), cache, documentAt(path));
        readToEnd(changed);
        ASSERT_EQ(changed.pagesRead(), expected.size());
        for (int page = 0; page < expected.size(); ++page)
            EXPECT_EQ(changed.text(page), expected[page]) << "page " << page;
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
    PageTextReading damaged(helpers, cache, documentAt(path));
    readToEnd(damaged);
    EXPECT_EQ(helpers->started(), 1);
    const QList<QString> original = engineTexts(before);
    for (int page = 0; page < 12; ++page)
        EXPECT_EQ(damaged.text(page), original[page]) << "page " << page;
    waitForKeeping();
    EXPECT_TRUE(cache->read(*keyBefore, 12));
}

// A read cut short is kept for the pages read, the others marked unread: opened again, only those are
// read.
TEST(PageTextReading, APartialReadIsKeptForThePagesDelivered) {
    QTemporaryDir folder;
    const QByteArray bytes = numberedPages(60);
    const QList<QString> expected = engineTexts(bytes);
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), bytes);
    auto cache =
        std::make_shared<PageTextCache>(folder.filePath(QStringLiteral("cache")), QStringLiteral("reader"));
    TextHelperSettings crashing;
    crashing.program = kFaulty;
    crashing.arguments = {QStringLiteral("crash"), QStringLiteral("20")};
    crashing.maxHelpers = 1;
    crashing.niceness = 0;
    std::optional<PageTextKey> key;
    {
        PageTextReading first(std::make_shared<TextHelperPool>(crashing), cache, documentAt(path));
        readToEnd(first);
        EXPECT_EQ(first.pagesRead(), 59);
        key = first.key();
    }
    waitForKeeping();
    const auto kept = cache->read(*key, 60);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pagesRead(), 59);
    EXPECT_FALSE(kept->pages[20]);

    // Closed while a helper hangs: what came is kept.
    TextHelperSettings hanging = crashing;
    hanging.arguments = {QStringLiteral("hang"), QStringLiteral("7")};
    hanging.clock = std::make_shared<ManualClock>();
    auto other =
        std::make_shared<PageTextCache>(folder.filePath(QStringLiteral("other")), QStringLiteral("reader"));
    {
        PageTextReading closed(std::make_shared<TextHelperPool>(hanging), other, documentAt(path));
        closed.start();
        ASSERT_TRUE(waitUntil([&] { return closed.pagesRead() == 7; }));
    }
    waitForKeeping();
    EXPECT_EQ(other->read(*key, 60)->pagesRead(), 7);

    auto helpers = realHelpers();
    PageTextReading again(helpers, cache, documentAt(path));
    readToEnd(again);
    EXPECT_EQ(helpers->started(), 1);
    for (int page = 0; page < 60; ++page)
        EXPECT_EQ(again.text(page), expected[page]) << "page " << page;
    waitForKeeping();
    EXPECT_EQ(cache->read(*key, 60)->pagesRead(), 60);
}

// The document's file replaced by a FIFO after the document was opened: the reading never waits on it
// (its pool thread would be held for ever); it ends at once with nothing read and no helper started.
TEST(PageTextReading, AFifoInTheDocumentsPlaceIsNeverWaitedFor) {
    QTemporaryDir folder;
    const QString path = writeFile(folder.path(), QStringLiteral("record.pdf"), numberedPages(3));
    std::shared_ptr<PdfDocument> document = documentAt(path);
    ASSERT_TRUE(document);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto helpers = realHelpers();
    PageTextReading reading(helpers, nullptr, document);
    const auto finished = follow(reading);
    reading.start();
    if (!waitUntil([&] { return *finished; }, std::chrono::seconds(30))) {
        // Let the reading go: a writer comes and goes.
        ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        ASSERT_TRUE(waitUntil([&] { return *finished; }));
        ADD_FAILURE() << "it waited on the FIFO";
    }
    EXPECT_EQ(reading.pagesRead(), 0);
    EXPECT_EQ(helpers->started(), 0);
}

} // namespace
