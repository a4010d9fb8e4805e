#include "SourceTree.h"
#include "pdfengine/text/PageTextKey.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The first-page program told to wait for the document's text (PDF_FIRST_PAGE_WAIT_FOR_TEXT=1, the
// corpus benchmark's "kept" preparation) keeps it, also for a short file whose search is done before its
// first page is painted (and with it before its text is read at all).
TEST(PdfFirstPage, KeepsAShortFilesTextWhenToldToWaitForIt) {
    for (const char* name : {"rc4-128-empty-user-password.pdf", "aes-128-empty-user-password.pdf",
                             "aes-256-empty-user-password.pdf"}) {
        SCOPED_TRACE(name);
        QTemporaryDir cache;
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PDF_FIRST_PAGE_TEXT_CACHE"), cache.path());
        environment.insert(QStringLiteral("PDF_FIRST_PAGE_WAIT_FOR_TEXT"), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QStringLiteral(TAVRIN_PDF_FIRST_PAGE),
                  {QStringLiteral("--find"), QStringLiteral("qzxv"),
                   sourceTreeRoot() + QStringLiteral("/tests/fixtures/encrypted/") + QLatin1String(name)});
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_EQ(run.readAllStandardOutput().trimmed(), "0");
        // In the folder of the program's one owner, inside the root it was given.
        int kept = 0;
        for (QDirIterator entries(cache.path(), {QLatin1Char('*') + PageTextKey::fileSuffix()}, QDir::Files,
                                  QDirIterator::Subdirectories);
             entries.hasNext(); entries.next())
            ++kept;
        EXPECT_EQ(kept, 1);
    }
}

} // namespace
