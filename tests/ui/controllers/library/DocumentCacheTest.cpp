#include "library/DocumentCache.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentCache, ListsTheCopiesByName) {
    LibraryEnvironment env;
    const char* names[] = {
        "case-file-42.pdf",
        "case-file--1000000005.pdf",
        "case-file-+7.pdf",
        "case-file-007.pdf",
        "case-file-.pdf",
        "case-file-4a2.pdf",
        "Case-file-9.pdf",
        "case-file-9.PDF",
        "case-file-99999999999999999999.pdf",
        "case-file--.pdf",
        "other.pdf",
        "case-file-11.pdf.tmp",
    };
    for (const char* name : names)
        env.writeFile(QStringLiteral("offline/") + name, "%PDF");
    const DocumentCache cache(env.documents());
    EXPECT_EQ(cache.cachedFileIds(), (QSet<qint64>{42, -1'000'000'005, 7}));
    EXPECT_EQ(cache.fileURL(-3), QUrl::fromLocalFile(env.documentsFile("offline/case-file--3.pdf")));
    EXPECT_EQ(cache.cachedURL(42), QUrl::fromLocalFile(env.documentsFile("offline/case-file-42.pdf")));
    EXPECT_FALSE(cache.cachedURL(7)) << "a copy is found only under its own name";
}

TEST(DocumentCache, NoDocumentsFolder) {
    const DocumentCache cache(std::nullopt);
    EXPECT_FALSE(cache.directory());
    EXPECT_FALSE(cache.fileURL(1));
    EXPECT_TRUE(cache.cachedFileIds().isEmpty());
}

TEST(DocumentCache, FolderIsCreatedWhenResolvedNotWhenListed) {
    LibraryEnvironment env;
    EXPECT_TRUE(DocumentCache(env.documents()).cachedFileIds().isEmpty());
    EXPECT_FALSE(env.exists("offline"));
    EXPECT_EQ(DocumentCache(env.documents()).directory(), env.documentsFile("offline"));
    EXPECT_TRUE(QFileInfo(env.documentsFile("offline")).isDir());
}

TEST(DocumentCache, ModelStartsWithTheCopiesOnDisk) {
    LibraryEnvironment env;
    env.writeFile("offline/case-file-5.pdf", "%PDF");
    env.writeFile("offline/case-file--9.pdf", "%PDF");
    auto model = env.makeModel();
    EXPECT_EQ(model->offlineFileIds(), (QSet<qint64>{5, -9}));

    // One folder for every account of the device.
    model->setAccount(QStringLiteral("a"));
    const auto folderOfA = model->documentCache().directory();
    model->setAccount(QStringLiteral("b"));
    EXPECT_EQ(model->documentCache().directory(), folderOfA);
    EXPECT_EQ(model->offlineFileIds(), (QSet<qint64>{5, -9})) << "an account switch keeps what is on disk";
    EXPECT_TRUE(model->documentCache().cachedURL(5));
}

} // namespace
