#include "SingleInstance.h"

#include "AsyncTest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Two starts on one folder: the second does not hold it, and its ask brings the first one's window
// forward. Another folder is another program's.
TEST(SingleInstance, OneProgramPerFolderAndALaterStartAsksTheFirstToShow) {
    QTemporaryDir documents;
    QTemporaryDir otherDocuments;
    SingleInstance first(documents.path());
    ASSERT_TRUE(first.holdsFolder());
    EXPECT_TRUE(
        QFile::exists(QDir(documents.path()).filePath(QString::fromLatin1(SingleInstance::kLockFileName))));
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(documents.path());
    EXPECT_FALSE(second.holdsFolder());
    EXPECT_TRUE(await(second.askHolderToShow()));
    EXPECT_EQ(shown.size(), 1);

    SingleInstance elsewhere(otherDocuments.path());
    EXPECT_TRUE(elsewhere.holdsFolder());
}

// Once the first program ends, the next start holds the folder; a lock file left by a program that
// is gone (a crash) does not stop it either.
TEST(SingleInstance, TheFolderIsFreeOnceItsProgramIsGone) {
    QTemporaryDir documents;
    {
        SingleInstance first(documents.path());
        ASSERT_TRUE(first.holdsFolder());
    }
    SingleInstance next(documents.path());
    EXPECT_TRUE(next.holdsFolder());
}

TEST(SingleInstance, ALockLeftByAProgramThatIsGoneIsTakenOver) {
    QTemporaryDir documents;
    QFile left(QDir(documents.path()).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // QLockFile's own form: the process id, the program's name and the host; no such process runs.
    left.write("2147483000\ntavrin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    left.close();
    SingleInstance start(documents.path());
    EXPECT_TRUE(start.holdsFolder());
}

// A FIFO in the lock's place (QLockFile would wait on it for ever) is no lock: the start holds the
// folder.
TEST(SingleInstance, AFifoInTheLocksPlaceIsNoLock) {
    QTemporaryDir documents;
    const QString lock = QDir(documents.path()).filePath(QString::fromLatin1(SingleInstance::kLockFileName));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    const SingleInstance start(documents.path());
    EXPECT_TRUE(start.holdsFolder());
}

} // namespace
