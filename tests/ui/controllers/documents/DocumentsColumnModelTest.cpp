#include "documents/DocumentsColumnModel.h"

#include "../shell/ShellTestSupport.h"
#include "workspace/WorkspaceController.h"

#include <gtest/gtest.h>

namespace {

// The titles of the column's rows as it shows them.
QStringList titles(const DocumentsColumnModel& column) {
    QStringList out;
    for (int row = 0; row < column.rowCount(); ++row)
        out << column.data(column.index(row), Qt::DisplayRole).toString();
    return out;
}

class DocumentsColumn : public ::testing::Test {
protected:
    LibraryDocument petition = makeDocument(QStringLiteral("Petition"));
    LibraryDocument reply = makeDocument(QStringLiteral("Reply"));
    LibraryDocument order = [] {
        LibraryDocument d = makeDocument(QStringLiteral("Order 1"));
        d.folder = LibraryDocument::ordersFolder();
        return d;
    }();
    LibraryProject project = makeProject(QStringLiteral("Sharma"), {petition, reply, order}, false);
    LibraryProject other =
        makeProject(QStringLiteral("Rao"), {makeDocument(QStringLiteral("Notice"))}, false);
    ShellHarness shell{{project, other}};
    ReaderShellState& state = shell.make();
    DocumentsColumnModel column{&state};

    std::shared_ptr<WorkspaceController> workspace() { return shell.model->workspace(project.id); }
    WorkspaceObject addBookmark(const LibraryDocument& document, qint64 page, const QString& title) {
        return await(workspace()->addBookmark(document.id, page, title));
    }
    // A bookmark whose title is absent, as another device may send it.
    WorkspaceObject addUntitledBookmark(const LibraryDocument& document, qint64 page) {
        WorkspaceObject created = addBookmark(document, page, QString());
        created.text = std::nullopt;
        await(workspace()->store()->upsert(created));
        await(workspace()->refresh());
        return created;
    }
};

TEST_F(DocumentsColumn, ShowsTheSelectedProjectAndNothingWithoutOne) {
    EXPECT_EQ(column.currentProject()->id, project.id);
    EXPECT_EQ(titles(column), (QStringList{"Petition", "Reply", "Orders", "Order 1"}));

    state.setSelectedProject(QUuid::createUuid());
    EXPECT_FALSE(column.currentProject()) << "a project that no longer exists";
    EXPECT_EQ(column.rowCount(), 0);
    state.setSelectedProject(other.id);
    EXPECT_EQ(titles(column), (QStringList{"Notice"}));
}

TEST_F(DocumentsColumn, OnlyDocumentRowsCanBeSelectedAndTheHeaderFolds) {
    for (int row = 0; row < column.rowCount(); ++row)
        EXPECT_EQ(bool(column.flags(column.index(row)) & Qt::ItemIsSelectable),
                  column.rows()[row].isDocument());

    column.activate(2); // the Orders header
    EXPECT_FALSE(state.ordersExpanded());
    EXPECT_EQ(titles(column), (QStringList{"Petition", "Reply", "Orders"}));
    EXPECT_EQ(column.rows()[2].orderCount, 1) << "the count stays while the folder is closed";
    EXPECT_EQ(state.selectedDocument(), petition.id) << "folding selects nothing";
    state.setSelectedProject(other.id);
    state.setSelectedProject(project.id);
    EXPECT_FALSE(state.ordersExpanded()) << "one flag for the window";
}

TEST_F(DocumentsColumn, BookmarksOfADocumentFollowItInPageOrder) {
    addBookmark(petition, 5, QStringLiteral("Prayer"));
    addBookmark(reply, 0, QStringLiteral("Reply's own"));
    addBookmark(petition, 1, QStringLiteral("Facts"));
    addUntitledBookmark(petition, 1);
    addBookmark(order, 2, QStringLiteral("Operative part"));

    ASSERT_TRUE(column.rows()[0].hasBookmarks);
    EXPECT_EQ(titles(column), (QStringList{"Petition", "Reply", "Orders", "Order 1"}))
        << "collapsed at first";
    column.toggleExpanded(petition.id);
    // Two bookmarks on one page keep the order in which the workspace lists them.
    QStringList onPageTwo;
    for (const WorkspaceObject& b : workspace()->bookmarks(petition.id))
        if (b.anchors.first().pageIndex == 1)
            onPageTwo << b.text.value_or(QStringLiteral("Bookmark")) + QStringLiteral(" p.2");
    ASSERT_EQ(onPageTwo.size(), 2);
    EXPECT_EQ(titles(column),
              (QStringList{"Petition"} + onPageTwo + QStringList{"Prayer p.6", "Reply", "Orders", "Order 1"}))
        << "pages ascend; another document's bookmarks stay under it";
    EXPECT_TRUE(onPageTwo.contains(QStringLiteral("Bookmark p.2"))) << "an untitled bookmark";
    column.toggleExpanded(order.id);
    EXPECT_EQ(titles(column).last(), QStringLiteral("Operative part p.3"));
    column.toggleExpanded(petition.id);
    EXPECT_EQ(titles(column), (QStringList{"Petition", "Reply", "Orders", "Order 1", "Operative part p.3"}));
}

TEST_F(DocumentsColumn, EveryTapOnABookmarkIsANewRequest) {
    const WorkspaceObject prayer = addBookmark(reply, 4, QStringLiteral("Prayer"));
    column.toggleExpanded(reply.id);
    const int row = column.rowOfDocument(reply.id) + 1;
    ASSERT_EQ(column.rows()[row].kind, DocumentsRow::Kind::Bookmark);

    std::optional<PendingNav> seenWithSelection;
    QObject::connect(&state, &ReaderShellState::selectedDocumentChanged, &state,
                     [&] { seenWithSelection = state.pendingNav(); });
    column.activate(row);
    ASSERT_TRUE(state.pendingNav());
    const PendingNav first = *state.pendingNav();
    EXPECT_EQ(seenWithSelection, first)
        << "a pane built for the new selection finds the request already there";
    EXPECT_EQ(state.selectedDocument(), reply.id);
    EXPECT_EQ(first.documentId, reply.id);
    EXPECT_EQ(first.anchor, prayer.anchors.first());
    column.activate(row);
    ASSERT_TRUE(state.pendingNav());
    EXPECT_NE(state.pendingNav()->token, first.token);
    EXPECT_EQ(state.pendingNav()->anchor, first.anchor);

    WorkspaceObject anchorless = prayer;
    anchorless.anchors.clear();
    const PendingNav before = *state.pendingNav();
    column.openBookmark(reply.id, anchorless);
    EXPECT_EQ(state.pendingNav(), before) << "a bookmark without a place asks for nothing";
}

TEST_F(DocumentsColumn, DeletingTheLastBookmarkTurnsTheDisclosureOffAndANewOneShowsExpanded) {
    const WorkspaceObject only = addBookmark(reply, 0, QStringLiteral("Only"));
    column.toggleExpanded(reply.id);
    ASSERT_EQ(titles(column)[2], QStringLiteral("Only p.1"));

    column.deleteBookmark(only.id);
    ASSERT_TRUE(waitUntil([&] { return !column.rows()[1].hasBookmarks; }));
    EXPECT_EQ(titles(column), (QStringList{"Petition", "Reply", "Orders", "Order 1"}));
    EXPECT_TRUE(state.expandedDocuments().contains(reply.id));

    addBookmark(reply, 3, QStringLiteral("Later"));
    EXPECT_EQ(titles(column)[2], QStringLiteral("Later p.4"));
}

TEST_F(DocumentsColumn, TheBesideEntryOpensASecondPaneWithoutAPlace) {
    WorkspaceAnchor anchor;
    anchor.documentId = reply.id;
    state.setSecondaryNav(PendingNav::make(reply.id, anchor));
    const std::optional<PendingNav> pending = state.pendingNav();
    column.openBeside(reply.id);
    EXPECT_EQ(state.secondaryDocument(), reply.id);
    EXPECT_FALSE(state.secondaryNav());
    EXPECT_EQ(state.selectedDocument(), petition.id);
    EXPECT_EQ(state.pendingNav(), pending);
}

// Local files of a project that never syncs, in Documents "imports/".
class DocumentsColumnDeletion : public ::testing::Test {
protected:
    ShellHarness shell;

    LibraryDocument localFile(const QString& title) {
        LibraryDocument d = makeDocument(title);
        const QString name = QStringLiteral("imports/%1.pdf").arg(d.id.toString(QUuid::WithoutBraces));
        shell.env.writeFile(name, "%PDF-1.4\n");
        d.url = QUrl::fromLocalFile(shell.env.documentsFile(name));
        return d;
    }
};

TEST_F(DocumentsColumnDeletion, TheSelectionAfterADeletion) {
    struct Case {
        const char* name;
        int documents;
        int selected; // index, -1: none
        int beside;   // index, -1: none
        int deleted;
        int selectedAfter; // index into the documents before the deletion, -1: none
        int besideAfter;
    };
    const Case cases[] = {
        {"the open document: the first remaining opens", 3, 0, 2, 0, 1, 2},
        {"the open one in the middle: the first opens", 3, 1, -1, 1, 0, -1},
        {"the document beside: its pane closes", 3, 0, 2, 2, 0, -1},
        {"another document: nothing changes", 3, 0, 1, 2, 0, 1},
        {"the last document: nothing is open", 1, 0, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<LibraryDocument> documents;
        for (int i = 0; i < c.documents; ++i)
            documents << localFile(QStringLiteral("File %1").arg(i));
        const LibraryProject project = makeProject(QStringLiteral("Local"), documents, false);
        shell.model = std::make_unique<ReaderModel>(shell.env.environment(), QList<LibraryProject>{project});
        ReaderShellState& state = shell.make();
        DocumentsColumnModel column(&state);
        auto idAt = [&](int i) {
            return i < 0 ? std::nullopt : std::optional<QUuid>(documents[i].id);
        };
        state.setSelectedDocument(idAt(c.selected));
        state.setSecondaryDocument(idAt(c.beside));

        column.askToDelete(documents[c.deleted]);
        EXPECT_EQ(state.alerts()->deleteDocCandidate(), documents[c.deleted]);
        column.confirmDeletion();
        EXPECT_FALSE(state.alerts()->deleteDocCandidate()) << "the alert closes before the deletion";
        ASSERT_TRUE(waitUntil([&] { return column.rowOfDocument(documents[c.deleted].id) < 0; }));
        EXPECT_EQ(state.selectedDocument(), idAt(c.selectedAfter));
        EXPECT_EQ(state.secondaryDocument(), idAt(c.besideAfter));
        EXPECT_FALSE(QFile::exists(documents[c.deleted].url->toLocalFile()));
        EXPECT_EQ(state.alerts()->deleteFailureMessage(), std::nullopt);
        shell.state.reset();
    }
}

TEST_F(DocumentsColumnDeletion, CancelKeepsTheDocument) {
    const LibraryDocument kept = localFile(QStringLiteral("Kept"));
    shell.model = std::make_unique<ReaderModel>(shell.env.environment(),
                                                QList<LibraryProject>{makeProject("Local", {kept}, false)});
    ReaderShellState& state = shell.make();
    DocumentsColumnModel column(&state);
    column.askToDelete(kept);
    column.cancelDeletion();
    EXPECT_FALSE(state.alerts()->deleteDocCandidate());
    column.confirmDeletion(); // a late "Delete" after the alert went: nothing to delete
    QCoreApplication::processEvents();
    EXPECT_EQ(column.rowOfDocument(kept.id), 0);
    EXPECT_TRUE(QFile::exists(kept.url->toLocalFile()));
}

} // namespace
