#include "pdfengine/PdfEngineLibrary.h"

#include "PdfFixture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PdfEngineLibrary, LoadsFromTheFirstFolderThatHoldsAWorkingModuleOrSaysWhatItTried) {
    QTemporaryDir empty;
    QTemporaryDir broken;
    ASSERT_TRUE(empty.isValid() && broken.isValid());
    {
        QFile notALibrary(QDir(broken.path()).filePath(PdfEngineLibrary::fileName()));
        ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
        notALibrary.write("not a shared object");
    }

    const auto missing = PdfEngineLibrary::load({empty.path()});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(PdfEngineLibrary::fileName())) << qPrintable(missing.error());
    EXPECT_TRUE(missing.error().contains(empty.path())) << qPrintable(missing.error());

    const auto unloadable = PdfEngineLibrary::load({empty.path(), broken.path()});
    ASSERT_FALSE(unloadable);
    EXPECT_TRUE(unloadable.error().contains(broken.path())) << qPrintable(unloadable.error());

    // Where the program and the build put it, after a folder whose copy does not load.
    QStringList folders{broken.path()};
    folders.append(PdfEngineLibrary::searchPaths());
    const auto loaded = PdfEngineLibrary::load(folders);
    ASSERT_TRUE(loaded) << qPrintable(loaded.error());
    std::unique_ptr<PdfEngineDocument> document((*loaded)());
    pdffixture::Page page;
    page.lines = {{72, 700, 12, QStringLiteral("Engine")}};
    QBuffer bytes;
    bytes.setData(pdffixture::makePdf({page, page}));
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    ASSERT_EQ(document->load(&bytes), PdfEngineLoad::Loaded);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_TRUE(document->allText(0).text.contains(QStringLiteral("Engine")));
    EXPECT_FALSE(document->render(1, QSize(61, 79), QSize(), QRect()).isNull());
}

} // namespace
