#include "pdfengine/text/PageTextCache.h"

#include "core/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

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

// What was kept comes back as it was: pages read (empty ones too, and text beyond the first plane) and
// pages not read, told apart.
TEST(PageTextCache, KeptTextComesBackAsItWasWritten) {
    QTemporaryDir folder;
    const PageTextCache cache(folder.filePath(QStringLiteral("pdf-text")));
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
    const PageTextCache cache(folder.path());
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
        const PageTextCache measure(folder.filePath(QStringLiteral("measure")));
        ASSERT_TRUE(measure.write(keyOf("x"), text));
        entrySize = QFileInfo(measure.pathOf(keyOf("x"))).size();
    }
    const PageTextCache cache(folder.filePath(QStringLiteral("bounded")), entrySize * 3 + entrySize / 2,
                              clock);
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

    const PageTextCache tiny(folder.filePath(QStringLiteral("tiny")), entrySize / 2, clock);
    EXPECT_FALSE(tiny.write(keyOf("a"), text));
    EXPECT_FALSE(QFile::exists(tiny.pathOf(keyOf("a"))));
}

} // namespace
