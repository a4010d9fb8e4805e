#include "../workspace/SyncedDevicesFixture.h"
#include "common/ReaderBindings.h"
#include "core/Settings.h"
#include "reader/ReaderDetailModel.h"
#include "workspace/AnnotationMapping.h"

#include <gtest/gtest.h>

namespace {

// A reading pane on device A makes a labelled cross-reference and a bookmark; device B of the same
// account receives both through the stand-in's change log over loopback.
class LinksAcrossDevices : public SyncedDevicesFixture {
protected:
    LibraryDocument document{.id = QUuid::createUuid(), .title = QStringLiteral("Judgment")};
};

TEST_F(LinksAcrossDevices, ALabelledCrossReferenceAndABookmarkReachTheOtherDevice) {
    auto a = device(QStringLiteral("a.json"));
    ReaderBindings bindings;
    auto settings =
        std::make_shared<Settings>(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    ReaderDetailModel pane({.document = document, .documents = {document}, .workspace = a}, bindings,
                           {.settings = settings});
    await(pane.markup().load(std::nullopt));

    const auto line = [](qint64 page, double y) {
        return SelectionInfo{.quadsByPage = {{page, {Quad{72, y, 200, 12}}}},
                             .quote = QStringLiteral("words")};
    };
    pane.handleMenuAction(ReaderMenuAction::Link, line(0, 500));
    pane.links().pickThisDocument();
    pane.handleMenuAction(ReaderMenuAction::LinkHere, line(2, 300));
    ASSERT_TRUE(waitUntil([&] { return pane.comments().labelTarget().has_value(); }));
    pane.links().saveLinkLabel(QStringLiteral(" Distinguishes "), *pane.comments().labelTarget());
    pane.setCurrentPage(6);
    pane.trigger(ReaderToolbarItem::Id::Bookmark);
    pane.saveBookmark();
    ASSERT_TRUE(waitUntil([&] {
        return a->crossRefs().size() == 1 && a->crossRefs().first().text && a->bookmarks().size() == 1;
    }));
    syncNow(*a);

    auto b = device(QStringLiteral("b.json"));
    await(b->load());
    syncNow(*b);
    ASSERT_EQ(b->crossRefs().size(), 1);
    EXPECT_EQ(b->crossRefs().first().id, a->crossRefs().first().id);
    EXPECT_EQ(b->crossRefs().first().anchors, a->crossRefs().first().anchors);
    EXPECT_EQ(b->crossRefs().first().text, QStringLiteral("Distinguishes"));
    ASSERT_EQ(b->bookmarks().size(), 1);
    EXPECT_EQ(b->bookmarks().first().text, QStringLiteral("Page 7"));
    EXPECT_EQ(b->documentAnnotationsNow(document.id).size(), 2) << "both ends' highlights";
}

} // namespace
