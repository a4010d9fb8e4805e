#include "library/BackgroundSaveFile.h"

#include "AsyncTest.h"

#include <QCoroFuture>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hands `body` over as the offline copy's download does: chunks up to a read-ahead bound, then a wait
// on the disk, again and again.
QCoro::Task<BackgroundSaveFile::Outcome> saveWithWaits(const QString& path, const QByteArray& body,
                                                       qint64 readAhead) {
    BackgroundSaveFile file(path);
    if (auto failure = co_await file.open())
        co_return failure;
    for (qint64 at = 0; at < body.size();) {
        while (at < body.size() && file.pendingBytes() < readAhead) {
            const qint64 size = std::min(readAhead - file.pendingBytes(), body.size() - at);
            file.write(body.mid(at, size));
            at += size;
        }
        if (file.pendingBytes() >= readAhead)
            co_await file.written();
    }
    co_return co_await file.commit();
}

// Each wait resumes just as the pool finishes the last write and hands the next one over at that
// moment: a step chained onto one finishing then (Qt 6.4's then()) ran twice and crashed the pool.
// A small bound makes thousands of such waits in one copy.
TEST(BackgroundSaveFile, ManyWaitsOnTheDiskWriteEveryChunkOnceInOrder) {
    QTemporaryDir dir;
    QByteArray body(40 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + i / 977);
    const QString path = dir.filePath(QStringLiteral("copy.pdf"));
    const auto failure = await(saveWithWaits(path, body, 16 << 10));
    ASSERT_FALSE(failure) << qPrintable(*failure);
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == body);
}

} // namespace
