#include "ProgramEnd.h"

#include "pdf/PdfEngineThreads.h"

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
void startSave(QThreadPool& pool, const QString& path, QSemaphore& go) {
    pool.start([&pool, path, &go] {
        go.acquire();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (int line = 0; line < kLines; ++line) {
            file.write("line " + QByteArray::number(line) + '\n');
            file.flush();
        }
        file.close();
        pool.start([path] {
            QFile last(path);
            if (last.open(QIODevice::Append))
                last.write("end\n");
        });
    });
}

// The program's end runs in a child process (gtest runs the test again there), which is given the
// parent's folder through the environment.
constexpr char kFolderVariable[] = "TAVRIN_PROGRAM_END_TEST_FOLDER";

class ProgramEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!qEnvironmentVariableIsSet(kFolderVariable)) {
            made.emplace();
            ASSERT_TRUE(made->isValid());
            qputenv(kFolderVariable, made->path().toLocal8Bit());
        }
        path = qEnvironmentVariable(kFolderVariable) + QStringLiteral("/saved");
    }
    void TearDown() override {
        if (made)
            qunsetenv(kFolderVariable);
    }

    QByteArray saved() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(nothing saved)");
    }

    std::optional<QTemporaryDir> made;
    QString path;
};

TEST_F(ProgramEndTest, EndsWithItsCodeOnceWhatIsSavedOnTheGlobalPoolOrTheKeptEngineWorkIsWritten) {
    struct Case {
        const char* name;
        QThreadPool* pool;
    };
    for (const Case& c : {Case{"global pool", QThreadPool::globalInstance()},
                          Case{"PDF engine, kept at exit", &PdfEngineThreads::pool()}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        EXPECT_EXIT(
            {
                QSemaphore go;
                startSave(*c.pool, path, go);
                go.release();
                ProgramEnd::finishUnlessTeardownMatters(3);
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(saved(), expectedSave());
    }
}

TEST_F(ProgramEndTest, EndsWithoutTheEngineWorkTheProgramLetGo) {
    // Were it waited for, the child would never end.
    EXPECT_EXIT(
        {
            PdfEngineThreads::leaveRunningWorkAtExit();
            QSemaphore never;
            PdfEngineThreads::pool().start([&never] { never.acquire(); });
            ProgramEnd::finishUnlessTeardownMatters(4);
        },
        ::testing::ExitedWithCode(4), "");
}

} // namespace
