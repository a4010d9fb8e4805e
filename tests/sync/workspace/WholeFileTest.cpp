#include "sync/workspace/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads a file as QFile::readAll() does, or nothing when it cannot.
std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

TEST(WholeFile, ReadsWhatReadAllReads) {
    QTemporaryDir dir;
    QByteArray large(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 4096);
    const struct {
        const char* name;
        std::optional<QByteArray> contents; // nothing: no file of that name
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"a page and one byte", QByteArray(4097, 'p')},
        {"several megabytes", large},
        {"smaller after a larger one", QByteArray(10, 's')},
        {"missing", std::nullopt},
    };
    // One buffer through every case, as a load reads its journals: what it held before never shows.
    QByteArray reused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.contents) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(*c.contents), c.contents->size());
        }
        const bool read = WholeFile::readInto(path, reused);
        ASSERT_EQ(read, c.contents.has_value());
        if (read)
            EXPECT_EQ(reused, *c.contents);
    }
    // A folder opens but cannot be read.
    EXPECT_EQ(WholeFile::readInto(dir.path(), reused), readAll(dir.path()).has_value());
}

} // namespace
