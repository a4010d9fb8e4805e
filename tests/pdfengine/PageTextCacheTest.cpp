#include "pdfengine/text/PageTextCache.h"

#include "core/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kOwner = QStringLiteral("user-1");

PageTextKey keyOf(const char* content, const char* engine = "engine A") {
    return {PageTextKey::sha256(QByteArray(content)), QByteArray(engine)};
}

KeptPageText textOf(int pages, const QString& word, int length = 20) {
    KeptPageText text;
    for (int page = 0; page < pages; ++page)
        text.pages.append(QStringLiteral("%1 page %2 ").arg(word).arg(page).repeated(length));
    return text;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void replace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The cache's read, which must return at once; a read left waiting is let go (a writer comes and goes
// on the FIFO) and fails the test.
std::optional<KeptPageText> readAtOnce(const PageTextCache& cache, const PageTextKey& key, int pageCount) {
    auto reading = std::async(std::launch::async, [&] { return cache.read(key, pageCount); });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ::close(::open(QFile::encodeName(cache.pathOf(key)).constData(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the read waited";
    }
    return reading.get();
}

// What was kept comes back as it was: pages read (empty ones too, and text beyond the first plane) and
// pages not read, told apart.
TEST(PageTextCache, KeptTextComesBackAsItWasWritten) {
    QTemporaryDir folder;
    const PageTextCache cache(folder.filePath(QStringLiteral("pdf-text")), kOwner);
    KeptPageText text;
    text.pages = {QStringLiteral("first page\r\nline two"),    std::nullopt, QString(),
                  QString::fromUtf16(u"न्यायालय \U0001F600 ﬁ"), std::nullopt, QStringLiteral("no count")};
    // The engine's counts of characters: one it gave, none, one it gave with an empty page, one that
    // differs from the text's length; the last page's not known.
    text.characterCounts = {19, -1, 0, 12, -1};
    ASSERT_TRUE(cache.write(keyOf("file one"), text));
    const auto kept = cache.read(keyOf("file one"), 6);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, text);
    EXPECT_EQ(kept->pagesRead(), 4);
    EXPECT_EQ(kept->characterCounts, (QList<int>{19, -1, 0, 12, -1, -1}));
    EXPECT_FALSE(cache.read(keyOf("file two"), 6));
    // The text of the user's documents is the user's alone.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_EQ(QFile::permissions(cache.pathOf(keyOf("file one"))) & ~QFileDevice::Permissions(0x0F00), owner);
    EXPECT_EQ(QFile::permissions(cache.folder()) & ~QFileDevice::Permissions(0x0F00),
              owner | QFileDevice::ExeOwner);
}

// An entry that does not check out reads as none, whatever is wrong with it: damaged anywhere, cut
// short, grown, emptied, another document's entry under this one's name, another engine's, or kept
// for another page count.
TEST(PageTextCache, AnEntryThatDoesNotCheckOutReadsAsNone) {
    QTemporaryDir folder;
    const PageTextCache cache(folder.path(), kOwner);
    const PageTextKey key = keyOf("the file");
    const KeptPageText text = textOf(4, QStringLiteral("court"));
    ASSERT_TRUE(cache.write(keyOf("another file"), textOf(4, QStringLiteral("other"))));
    const QByteArray other = contents(cache.pathOf(keyOf("another file")));
    ASSERT_TRUE(cache.write(keyOf("the file", "engine B"), text));
    const QByteArray otherEngine = contents(cache.pathOf(keyOf("the file", "engine B")));
    ASSERT_TRUE(cache.write(key, text));
    const QByteArray good = contents(cache.pathOf(key));
    ASSERT_GT(good.size(), 200);
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = char(bytes[at] ^ 0x04);
        return bytes;
    };
    // The entry with a u32 changed and its trailer made to check out again, as a program that wrote it
    // so would have written it.
    const auto rewritten = [&](qsizetype at, quint32 value) {
        QByteArray bytes = good.chopped(40);
        qToLittleEndian<quint32>(value, bytes.data() + at);
        char length[8];
        qToLittleEndian<quint64>(quint64(bytes.size()), length);
        bytes.append(length, 8);
        return bytes + PageTextKey::sha256(bytes);
    };
    const qsizetype firstPage = 16 + 4 + 4 + key.text().size() + 4; // mark, version, key, page count
    const struct {
        const char* name;
        QByteArray bytes;
        int pageCount;
    } cases[] = {
        {"the mark", flipped(2), 4},
        {"the key", flipped(30), 4},
        {"a page's text", flipped(good.size() / 2), 4},
        {"the length at the end", flipped(good.size() - 36), 4},
        {"the digest at the end", flipped(good.size() - 1), 4},
        {"cut short by a byte", good.chopped(1), 4},
        {"cut to half", good.left(good.size() / 2), 4},
        {"a byte more", good + 'x', 4},
        {"empty", QByteArray(), 4},
        {"another document's entry", other, 4},
        {"another engine's entry", otherEngine, 4},
        {"another page count", good, 5},
        {"the earlier version, which had no counts", rewritten(16, 1), 4},
        {"a count below -1", rewritten(firstPage + 1, quint32(-2)), 4},
        {"a count for a page not read", rewritten(firstPage, 0), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replace(cache.pathOf(key), c.bytes);
        EXPECT_FALSE(cache.read(key, c.pageCount));
    }
    replace(cache.pathOf(key), good);
    EXPECT_EQ(cache.read(key, 4), text);
}

// The folder is held to its bound: the entries used least recently go first, a read counting as a
// use; an entry larger than the bound alone is not kept at all.
TEST(PageTextCache, EntriesUsedLeastRecentlyGoFirstOverTheBound) {
    QTemporaryDir folder;
    auto clock = std::make_shared<ManualClock>();
    const KeptPageText text = textOf(10, QStringLiteral("judgment")); // about 4 kB an entry
    qint64 entrySize = 0;
    {
        const PageTextCache measure(folder.filePath(QStringLiteral("measure")), kOwner);
        ASSERT_TRUE(measure.write(keyOf("x"), text));
        entrySize = QFileInfo(measure.pathOf(keyOf("x"))).size();
    }
    const PageTextCache cache(folder.filePath(QStringLiteral("bounded")), kOwner,
                              entrySize * 3 + entrySize / 2, clock);
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(cache.write(keyOf(name), text));
        clock->advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(cache.read(keyOf("a"), 10)); // a is now the most recently used
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(cache.write(keyOf("d"), text));
    EXPECT_TRUE(cache.read(keyOf("a"), 10));
    EXPECT_FALSE(cache.read(keyOf("b"), 10));
    EXPECT_TRUE(cache.read(keyOf("c"), 10));
    EXPECT_TRUE(cache.read(keyOf("d"), 10));

    const PageTextCache tiny(folder.filePath(QStringLiteral("tiny")), kOwner, entrySize / 2, clock);
    EXPECT_FALSE(tiny.write(keyOf("a"), text));
    EXPECT_FALSE(QFile::exists(tiny.pathOf(keyOf("a"))));
}

// Each owner's entries are kept in a folder of its own inside the root, whatever its name: two owners
// that open the same file keep it each. The erasure of one owner takes its folder whole, with what an
// earlier version kept in the root itself (which names no owner), and leaves the other's; a reading
// that ends after it, or races it, brings nothing back.
TEST(PageTextCache, AnOwnersErasureTakesAllItKeptAndNothingComesBack) {
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("pdf-text"));
    const KeptPageText text = textOf(3, QStringLiteral("bail"));
    PageTextCache one(root, QStringLiteral("user-1"));
    const PageTextCache two(root, QStringLiteral("user-2"));
    ASSERT_TRUE(one.write(keyOf("the same file"), text));
    ASSERT_TRUE(two.write(keyOf("the same file"), text));
    ASSERT_TRUE(one.write(keyOf("its own file"), text));
    EXPECT_NE(one.folder(), two.folder());
    for (const QString& owner : {QStringLiteral(".."), QStringLiteral("../.."), QStringLiteral("a/b"),
                                 QString(), QStringLiteral("x").repeated(300)}) {
        SCOPED_TRACE(owner.left(10).toStdString());
        const PageTextCache named(root, owner);
        EXPECT_EQ(QFileInfo(named.folder()).path(), root);
        EXPECT_TRUE(named.write(keyOf("a file"), text));
        EXPECT_TRUE(QFileInfo::exists(named.pathOf(keyOf("a file"))));
    }
    const QString earlier = QDir(root).filePath(keyOf("kept earlier").fileName());
    replace(earlier, PageTextCache::encode(keyOf("kept earlier"), text));
    replace(one.pathOf(keyOf("its own file")) + QStringLiteral(".unfinished.tmp"), "a write cut short");

    one.erase();
    EXPECT_FALSE(QFileInfo::exists(one.folder()));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_EQ(two.read(keyOf("the same file"), 3), text);
    EXPECT_FALSE(one.write(keyOf("read after the erasure"), text));
    EXPECT_FALSE(one.read(keyOf("the same file"), 3));
    EXPECT_FALSE(QFileInfo::exists(one.folder()));

    // Writes on their way while it is erased: whatever each of them meets, nothing is left.
    PageTextCache racing(root, QStringLiteral("user-3"));
    std::atomic<int> written = 0;
    std::atomic<bool> refused = false;
    std::thread reader([&] {
        for (int n = 0; !refused; ++n) {
            if (racing.write(keyOf(QByteArray::number(n).constData()), text))
                ++written;
            else
                refused = true;
        }
    });
    while (written < 3)
        std::this_thread::yield();
    racing.erase();
    reader.join();
    EXPECT_FALSE(QFileInfo::exists(racing.folder()));

    // The same owner later (the account signed in again) keeps its text again.
    const PageTextCache again(root, QStringLiteral("user-1"));
    EXPECT_TRUE(again.write(keyOf("its own file"), text));
    EXPECT_EQ(again.read(keyOf("its own file"), 3), text);
}

// The cache never reaches through a link. An entry replaced by a link to a file outside: not read
// through it, and the next write replaces the link, leaving the file and its mode as they were. The
// owner's folder or the root replaced by a link to a folder outside: nothing is read or kept (the
// helpers read the text again), nothing is written where it points, and its mode stays.
TEST(PageTextCache, NeverReachesThroughALink) {
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("pdf-text"));
    const KeptPageText text = textOf(2, QStringLiteral("order"));
    const PageTextKey key = keyOf("the file");
    const PageTextCache cache(root, kOwner);
    ASSERT_TRUE(cache.write(key, text));
    const QByteArray entry = contents(cache.pathOf(key));

    // Another file's bytes that would check out as this entry, behind the link.
    const QString outside = folder.filePath(QStringLiteral("outside"));
    replace(outside, entry);
    setMode(outside, 0644);
    ASSERT_TRUE(QFile::remove(cache.pathOf(key)));
    ASSERT_TRUE(QFile::link(outside, cache.pathOf(key)));
    EXPECT_FALSE(readAtOnce(cache, key, 2));
    ASSERT_TRUE(cache.write(key, textOf(2, QStringLiteral("other"))));
    EXPECT_EQ(contents(outside), entry);
    EXPECT_EQ(modeOf(outside), mode_t(0644));
    EXPECT_FALSE(QFileInfo(cache.pathOf(key)).isSymLink());
    EXPECT_EQ(cache.read(key, 2), textOf(2, QStringLiteral("other")));

    const struct {
        const char* name;
        QString folder;
    } cases[] = {{"the owner's folder", cache.folder()}, {"the root", root}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere-") + QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        setMode(elsewhere, 0755);
        ASSERT_TRUE(QDir(c.folder).removeRecursively());
        ASSERT_TRUE(QFile::link(elsewhere, c.folder));
        EXPECT_FALSE(cache.write(key, text));
        EXPECT_FALSE(readAtOnce(cache, key, 2));
        EXPECT_TRUE(
            QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        EXPECT_EQ(modeOf(elsewhere), mode_t(0755));
        ASSERT_TRUE(QFile::remove(c.folder));
        ASSERT_TRUE(cache.write(key, text)) << "folders of its own are made again";
    }
}

// Only a regular entry is read, and whatever else is in its place never makes the read wait (a FIFO
// nobody writes to would hold the pool's thread for ever); the next write puts an entry in its place.
TEST(PageTextCache, AFifoInAnEntrysPlaceIsNeverWaitedFor) {
    QTemporaryDir folder;
    const PageTextCache cache(folder.filePath(QStringLiteral("pdf-text")), kOwner);
    const KeptPageText text = textOf(2, QStringLiteral("writ"));
    const PageTextKey key = keyOf("the file");
    ASSERT_TRUE(cache.write(keyOf("another file"), text)); // the folder is there
    ASSERT_EQ(::mkfifo(QFile::encodeName(cache.pathOf(key)).constData(), 0600), 0);
    EXPECT_FALSE(readAtOnce(cache, key, 2));
    ASSERT_TRUE(cache.write(key, text));
    EXPECT_EQ(readAtOnce(cache, key, 2), text);
}

// What the cache finds open to others is the user's alone again: the folders 0700, each entry 0600
// (the one read at once, the others at the next write).
TEST(PageTextCache, ModesLeftOpenAreMended) {
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("pdf-text"));
    const PageTextCache cache(root, kOwner);
    const KeptPageText text = textOf(2, QStringLiteral("decree"));
    ASSERT_TRUE(cache.write(keyOf("a"), text));
    ASSERT_TRUE(cache.write(keyOf("b"), text));
    for (const QString& path : {root, cache.folder()})
        setMode(path, 0777);
    for (const char* name : {"a", "b"})
        setMode(cache.pathOf(keyOf(name)), 0666);

    ASSERT_TRUE(cache.read(keyOf("a"), 2));
    EXPECT_EQ(modeOf(root), mode_t(0700));
    EXPECT_EQ(modeOf(cache.folder()), mode_t(0700));
    EXPECT_EQ(modeOf(cache.pathOf(keyOf("a"))), mode_t(0600));
    ASSERT_TRUE(cache.write(keyOf("c"), text));
    EXPECT_EQ(modeOf(cache.pathOf(keyOf("b"))), mode_t(0600));
    EXPECT_EQ(modeOf(cache.pathOf(keyOf("c"))), mode_t(0600));
}

} // namespace
