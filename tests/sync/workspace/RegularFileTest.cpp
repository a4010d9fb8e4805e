#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

using RegularFile::Failure;
using RegularFile::Links;

void write(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

TEST(RegularFile, ReadsWholeFilesThroughOneBuffer) {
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
        if (c.contents)
            write(path, *c.contents);
        const auto read = RegularFile::readInto(path, reused);
        ASSERT_EQ(read.hasValue(), c.contents.has_value());
        if (read)
            EXPECT_EQ(reused, *c.contents);
        else
            EXPECT_EQ(read.error(), Failure::Missing);
    }
}

// A file is read up to its bound and no further, also when it grows after it was opened; what grew
// within the bound is read as far as it goes.
TEST(RegularFile, ReadsNoFurtherThanItsBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bounded"));
    write(path, QByteArray(100, 'a'));
    EXPECT_EQ(*RegularFile::read(path, 100), QByteArray(100, 'a'));
    EXPECT_EQ(RegularFile::read(path, 99).error(), Failure::TooLarge);

    const auto opened = RegularFile::open(path);
    ASSERT_TRUE(opened);
    write(path, QByteArray(50000, 'b')); // more than one read past the size fstat gave
    QByteArray bytes;
    ASSERT_TRUE(RegularFile::readAll(*opened, bytes, 50100));
    EXPECT_EQ(bytes, QByteArray(100, 'a') + QByteArray(50000, 'b'));
    EXPECT_EQ(RegularFile::readAll(*opened, bytes, 50099).error(), Failure::TooLarge);
}

// Nothing but a regular file is read, and finding something else never waits: a FIFO nobody writes
// to (whose opening and reading would wait for ever), a socket, a device, a folder; a link is followed
// only where links may be.
TEST(RegularFile, AnythingButARegularFileIsRefusedAtOnce) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) {
        return dir.filePath(QString::fromLatin1(name));
    };
    write(at("regular"), "text");
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(at("socket"));
    ASSERT_LT(socketPath.size(), qsizetype(sizeof address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(QFile::link(at("regular"), at("link to regular")));
    ASSERT_TRUE(QFile::link(at("fifo"), at("link to fifo")));

    const struct {
        const char* name;
        QString path;
        Links links;
        std::optional<Failure> failure; // nothing: read
    } cases[] = {
        {"a FIFO", at("fifo"), Links::Follow, Failure::NotRegular},
        {"a link to a FIFO", at("link to fifo"), Links::Follow, Failure::NotRegular},
        {"a socket", at("socket"), Links::Follow, Failure::NotRegular},
        {"a device", QStringLiteral("/dev/null"), Links::Follow, Failure::NotRegular},
        {"a folder", at("folder"), Links::Follow, Failure::NotRegular},
        {"a link where links are refused", at("link to regular"), Links::Refuse, Failure::NotRegular},
        {"a link where links are followed", at("link to regular"), Links::Follow, std::nullopt},
        {"a regular file where links are refused", at("regular"), Links::Refuse, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading =
            std::async(std::launch::async, [&c] { return RegularFile::read(c.path, 1 << 20, c.links); });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let the reader go: a writer comes and goes.
            ::close(::open(QFile::encodeName(at("fifo")).constData(), O_WRONLY | O_NONBLOCK));
            FAIL() << "the read waited";
        }
        const auto read = reading.get();
        ASSERT_EQ(read.hasValue(), !c.failure.has_value());
        if (c.failure)
            EXPECT_EQ(read.error(), *c.failure);
        else
            EXPECT_EQ(*read, QByteArray("text"));
    }
    ::close(listening);
}

} // namespace
