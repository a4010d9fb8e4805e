#include "core/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The writer while a test holds it: where it ran, and a latch the test opens.
struct HeldWriter {
    QSemaphore open;
    QSemaphore entered;
    QThread* caller = QThread::currentThread();
    std::atomic<QThread*> writingThread = nullptr;
    std::atomic<int> writes = 0;

    Settings::BeforeWrite hook() {
        return [this] {
            writingThread = QThread::currentThread();
            ++writes;
            entered.release();
            // On the caller's own thread the latch would never open: the check below reports it.
            if (QThread::currentThread() != caller)
                open.acquire();
        };
    }
};

// A change returns at once while the disk is held up (here, by the test), is seen at once, and
// reaches the file off the calling thread, in the order made, by the time the object is gone.
TEST(Settings, ChangesReachTheFileOffTheCallingThreadInOrderByTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings seed(path, QSettings::IniFormat);
        seed.setValue(QStringLiteral("kept"), 1);
        seed.setValue(QStringLiteral("group/a"), 2);
        seed.setValue(QStringLiteral("group/b"), 3);
    }
    HeldWriter writer;
    {
        Settings settings(path, QSettings::IniFormat, writer.hook());
        EXPECT_EQ(settings.value(QStringLiteral("group/a")).toInt(), 2) << "read when made";
        settings.setValue(QStringLiteral("key"), QStringLiteral("first"));
        writer.entered.acquire();
        ASSERT_NE(writer.writingThread.load(), QThread::currentThread()) << "the write ran on the GUI thread";
        // The first write is held: these come while it waits and are written after it, in order.
        settings.setValue(QStringLiteral("key"), QStringLiteral("second"));
        settings.remove(QStringLiteral("group"));
        settings.setValue(QStringLiteral("/late//one/"), true);
        EXPECT_EQ(settings.value(QStringLiteral("key")).toString(), QStringLiteral("second"));
        EXPECT_FALSE(settings.contains(QStringLiteral("group/b")));
        EXPECT_TRUE(settings.contains(QStringLiteral("late/one")));
        writer.open.release(2);
    }
    EXPECT_NE(writer.writingThread.load(), QThread::currentThread());
    EXPECT_EQ(writer.writes.load(), 2) << "the changes made while a write ran went out in one";
    const QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("key")).toString(), QStringLiteral("second"));
    EXPECT_EQ(file.value(QStringLiteral("kept")).toInt(), 1);
    EXPECT_FALSE(file.contains(QStringLiteral("group/a")));
    EXPECT_FALSE(file.contains(QStringLiteral("group/b")));
    EXPECT_TRUE(file.value(QStringLiteral("late/one")).toBool());
}

// flush() returns once the file holds every change, so that a second object reads them.
TEST(Settings, FlushLeavesEveryChangeInTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    Settings settings(path, QSettings::IniFormat);
    for (int i = 0; i < 50; ++i)
        settings.setValue(QStringLiteral("count"), i);
    settings.flush();
    const Settings reread(path, QSettings::IniFormat);
    EXPECT_EQ(reread.value(QStringLiteral("count")).toInt(), 49);
    EXPECT_EQ(reread.value(QStringLiteral("absent"), 7).toInt(), 7);
}

// The program's settings file is named as QSettings names it, without asking QSettings (which would
// read it).
TEST(Settings, TheDefaultFileIsQSettingsOwn) {
    EXPECT_EQ(Settings::defaultFileName(), QSettings().fileName());
}

// A FIFO in the place of the settings file or its lock file, which QSettings would wait on for ever,
// never makes the settings wait: they live in memory for the run, and the FIFO stays as it was.
TEST(Settings, AFifoInTheFilesPlaceIsNeverWaitedFor) {
    for (const char* fifo : {"settings.ini", "settings.ini.lock"}) {
        SCOPED_TRACE(fifo);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QString::fromLatin1(fifo))).constData(), 0600), 0);
        auto used = std::async(std::launch::async, [&] {
            Settings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("key"), 1);
            settings.flush();
            return settings.value(QStringLiteral("key")).toInt();
        });
        if (used.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let QSettings go: a writer comes and goes, which it reads as an empty file.
            ::close(::open(QFile::encodeName(dir.filePath(QString::fromLatin1(fifo))).constData(),
                           O_WRONLY | O_NONBLOCK));
            FAIL() << "the settings waited";
        }
        EXPECT_EQ(used.get(), 1);
        EXPECT_TRUE(QFileInfo(dir.filePath(QString::fromLatin1(fifo))).exists());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(fifo))).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
}

} // namespace
