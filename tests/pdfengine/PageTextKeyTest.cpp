#include <QProcess>
#include <gtest/gtest.h>

// A document's digest is taken on pool threads, which may end at any moment of the program's exit. The
// digest's library keeps a state per thread; it must not be left behind (under the leak checker, a
// report and a failed exit) by a thread that ends after the library's own exit handler would have run.
TEST(PageTextKey, AThreadThatTookADigestAndEndsLastInTheExitLeavesNothing) {
    QProcess run;
    run.start(QStringLiteral(TAVRIN_LATE_DIGEST_TARGET), {});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    const QByteArray said = run.readAllStandardError();
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
}
