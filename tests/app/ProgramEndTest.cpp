#include "ProgramEnd.h"

#include <QByteArray>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int kLines = 2000;

QByteArray expectedSave() {
    QByteArray all;
    for (int line = 0; line < kLines; ++line)
        all += "line " + QByteArray::number(line) + '\n';
    return all + "end\n";
}

// A save in many small writes, which starts a last one of its own when done: both are still under way
// when the program's end is asked for.
void startSave(const QString& path, QSemaphore& go) {
    QThreadPool::globalInstance()->start([path, &go] {
        go.acquire();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (int line = 0; line < kLines; ++line) {
            file.write("line " + QByteArray::number(line) + '\n');
            file.flush();
        }
        file.close();
        QThreadPool::globalInstance()->start([path] {
            QFile last(path);
            if (last.open(QIODevice::Append))
                last.write("end\n");
        });
    });
}

// The program's end runs in a child process (gtest re-runs this test there), which is given the
// parent's folder through the environment.
constexpr char kFolderVariable[] = "TAVRIN_PROGRAM_END_TEST_FOLDER";

TEST(ProgramEnd, EndsTheProcessWithItsCodeOnlyOnceWhatIsSavedOnTheGlobalPoolIsWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> made;
    if (!qEnvironmentVariableIsSet(kFolderVariable)) {
        made.emplace();
        ASSERT_TRUE(made->isValid());
        qputenv(kFolderVariable, made->path().toLocal8Bit());
    }
    const QString path = qEnvironmentVariable(kFolderVariable) + QStringLiteral("/saved");

    EXPECT_EXIT(
        {
            QSemaphore go;
            startSave(path, go);
            go.release();
            ProgramEnd::finishUnlessTeardownMatters(3);
        },
        ::testing::ExitedWithCode(3), "");
    qunsetenv(kFolderVariable);

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expectedSave());
}

} // namespace
