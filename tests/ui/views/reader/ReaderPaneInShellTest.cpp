#include "../pdf/PdfViewTestSupport.h"
#include "../shell/ShellViewTestSupport.h"
#include "pdf/PDFKitView.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"
#include "shell/PendingNav.h"
#include "workspace/AnnotationMapping.h"

using Id = ReaderToolbarItem::Id;

namespace {

// The reading pane as the signed-in window builds it: from the shell's state and the library.
class ReaderPaneInShell : public ::testing::Test {
protected:
    ReaderPaneInShell() {
        harness.env.writeFile(QStringLiteral("imports/order.pdf"),
                              pdffixture::makePdf(pdfviewtest::twoPages()));
        LibraryDocument order =
            makeDocument(QStringLiteral("Order of 5 February"),
                         QUrl::fromLocalFile(harness.env.documentsFile(QStringLiteral("imports/order.pdf"))));
        LibraryDocument other = makeDocument(QStringLiteral("Affidavit"));
        project = makeProject(QStringLiteral("Sharma bail matter"), {order, other}, false,
                              QStringLiteral("MHHC01"));
        harness.model =
            std::make_unique<ReaderModel>(harness.env.environment(), QList<LibraryProject>{project});
    }

    ReaderDetail* open(const LibraryDocument& document, std::optional<PendingNav> nav = std::nullopt) {
        harness.state->setSelectedProject(project.id);
        if (nav)
            harness.state->setPendingNav(nav);
        harness.state->setSelectedDocument(document.id);
        return qobject_cast<ReaderDetail*>(harness.shell->readingPane()->pane());
    }

    ShellWindowHarness harness;
    LibraryProject project;
};

TEST_F(ReaderPaneInShell, TheShellsDocumentStateAndRequestsReachThePane) {
    ReaderShell& shell = harness.show();
    shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness.state, harness.env.settings));
    harness.state->bindings()->setShowNotes(true);

    ReaderDetail* pane = open(project.documents[0]);
    ASSERT_TRUE(pane);
    ReaderDetailModel& model = pane->model();
    EXPECT_EQ(model.inputs().workspace, harness.model->workspace(project.id));
    EXPECT_EQ(model.inputs().documents.size(), 2);
    EXPECT_EQ(model.inputs().caseCNR, QStringLiteral("MHHC01"));
    EXPECT_FALSE(model.inputs().pendingAnchor);
    EXPECT_EQ(&model.bindings(), harness.state->bindings()) << "the shell's own values, not a copy";
    EXPECT_TRUE(model.bindings().showNotes());
    ASSERT_TRUE(waitUntil([&] { return model.inkReady() && pane->pdfKitView()->pdfView()->document(); }));

    model.trigger(Id::Notepad);
    EXPECT_FALSE(harness.state->bindings()->showNotes());
    model.trigger(Id::Brief);
    EXPECT_TRUE(harness.state->bindings()->showBrief());
    model.trigger(Id::Research);
    EXPECT_TRUE(harness.state->researchMode());
    harness.state->setResearchMode(false);

    // Opening the other document at a passage replaces the pane; the notes setting stays the shell's.
    harness.state->bindings()->setShowNotes(true);
    const WorkspaceAnchor passage{
        .documentId = project.documents[1].id, .pageIndex = 1, .quads = {quadList(Quad{72, 690, 100, 14})}};
    ReaderDetail* next = open(project.documents[1], PendingNav::make(project.documents[1].id, passage));
    ASSERT_TRUE(next);
    EXPECT_NE(next, pane);
    EXPECT_EQ(next->model().inputs().pendingAnchor, passage);
    EXPECT_EQ(&next->model().bindings(), harness.state->bindings());
    EXPECT_TRUE(next->model().bindings().showNotes());
    ASSERT_TRUE(waitUntil([&] { return next->model().inkReady(); }));
    harness.env.clock->advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(next->model().navTarget());
    EXPECT_EQ(next->model().navTarget()->pageIndex, 1);
}

} // namespace
