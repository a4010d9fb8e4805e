/*
 * Tests DocumentMenus: which entries, in order, a document's context menu and the add menu list,
 * given the upload error, the selected document and two flags.
 */
#include "documents/DocumentMenus.h"

#include "../library/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Entry = DocumentMenus::DocumentEntry;
using Add = DocumentMenus::AddEntry;

TEST(DocumentMenus, TheDocumentMenuFollowsTheUploadErrorAndTheSelection) {
    const LibraryDocument plain = makeDocument(QStringLiteral("Plain"));
    LibraryDocument refused = makeDocument(QStringLiteral("Refused"));
    // A present but empty error still counts as a refusal, so TryUploadAgain appears.
    refused.uploadError = QString(); // an empty reason is still a refusal
    const QUuid other = QUuid::createUuid();
    struct Case {
        const char* name;
        LibraryDocument document;
        std::optional<QUuid> selected;
        QList<Entry> entries;
    };
    // TryUploadAgain leads for a refused document. Selecting this document adds OpenSecondView and
    // selecting another adds OpenBesideCurrent. Each group is followed by a Divider, and
    // DeleteFile comes last in every case.
    const Case cases[] = {
        {"nothing open", plain, std::nullopt, {Entry::DeleteFile}},
        {"this one open", plain, plain.id, {Entry::OpenSecondView, Entry::Divider, Entry::DeleteFile}},
        {"another open", plain, other, {Entry::OpenBesideCurrent, Entry::Divider, Entry::DeleteFile}},
        {"refused, nothing open",
         refused,
         std::nullopt,
         {Entry::TryUploadAgain, Entry::Divider, Entry::DeleteFile}},
        {"refused, another open",
         refused,
         other,
         {Entry::TryUploadAgain, Entry::Divider, Entry::OpenBesideCurrent, Entry::Divider,
          Entry::DeleteFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentMenus::documentEntries(c.document, c.selected), c.entries);
    }
}

// Only two flag combinations are checked: (false, true) offers LinkCase and SaveCaseOffline, and
// (true, false) offers LinkedSection and SavedOffline. ImportPDF leads both, and a Divider comes
// before the offline entry.
TEST(DocumentMenus, TheAddMenuOffersLinkingOrTheLinkedCaseAndTheOfflineSave) {
    EXPECT_EQ(DocumentMenus::addEntries(false, true),
              (QList<Add>{Add::ImportPDF, Add::LinkCase, Add::Divider, Add::SaveCaseOffline}));
    EXPECT_EQ(DocumentMenus::addEntries(true, false),
              (QList<Add>{Add::ImportPDF, Add::LinkedSection, Add::Divider, Add::SavedOffline}));
}

} // namespace
