#include "HostileFixtures.h"
#include "Screenshots.h"
#include "SourceTree.h" // the build hands this file the root
#include "pdf/PDFKitView.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

bool loadInto(PDFKitView& view, const QString& path) {
    QSignalSpy loaded(&view, &PDFKitView::documentLoaded);
    view.setSource(DocumentSource::local(QUrl::fromLocalFile(path)));
    if (loaded.isEmpty() && !loaded.wait(10000))
        return false;
    return loaded.last().at(0).toBool();
}

// A file whose page tree loops or shares nodes is refused with a sentence in the view, instead of
// hanging the PDF engine; a sound file afterwards shows pages and no sentence.
TEST(PdfOpenFailureView, SaysWhyADamagedFileIsNotShown) {
    PDFKitView view;
    view.resize(600, 400);
    view.show();
    EXPECT_FALSE(loadInto(view, hostileFixture(QStringLiteral("cycle-kids.pdf"))));
    EXPECT_FALSE(view.pdfView()->document());
    EXPECT_EQ(view.failureText(), pdfOpenFailureText(PdfOpenFailure::DamagedPageTree));
    saveScreenshot(view, QStringLiteral("pdf-damaged-page-tree"));

    EXPECT_FALSE(loadInto(view, hostileFixture(QStringLiteral("no-such-file.pdf"))));
    EXPECT_EQ(view.failureText(), pdfOpenFailureText(PdfOpenFailure::Unavailable));

    ASSERT_TRUE(loadInto(view, hostileFixture(QStringLiteral("huge-length.pdf"))));
    EXPECT_TRUE(view.failureText().isEmpty());
}

// A PDF that needs a password typed to open it says so, rather than that it is no PDF.
TEST(PdfOpenFailureView, SaysThatAFileIsProtectedByAPassword) {
    PDFKitView view;
    view.resize(600, 400);
    view.show();
    EXPECT_FALSE(loadInto(view, sourceTreeRoot() +
                                    QStringLiteral("/tests/fixtures/encrypted/aes-256-user-password.pdf")));
    EXPECT_EQ(view.failureText(),
              QStringLiteral("This PDF is protected by a password, so Tavrin can't open it."));
    saveScreenshot(view, QStringLiteral("pdf-password-protected"));
}

} // namespace
