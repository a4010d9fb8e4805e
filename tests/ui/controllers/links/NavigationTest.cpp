#include "LinksTestSupport.h"

namespace {

class AnchorNavigation : public LinksTest {
protected:
    LibraryDocument beside = makeDocument();
    QList<std::pair<QUuid, std::optional<WorkspaceAnchor>>> besideRequests;
    QList<std::pair<QUuid, WorkspaceAnchor>> openRequests;

    std::unique_ptr<ReaderDetailModel> pane(std::optional<WorkspaceAnchor> opened = std::nullopt,
                                            std::optional<QUuid> token = std::nullopt) {
        ReaderDetailModel::Inputs inputs{.document = document,
                                         .workspace = workspace,
                                         .pendingAnchor = opened,
                                         .pendingNavToken = token,
                                         .secondaryDoc = beside};
        auto model = std::make_unique<ReaderDetailModel>(inputs, bindings, environment());
        QObject::connect(model.get(), &ReaderDetailModel::openDocumentRequested,
                         [this](QUuid id, const WorkspaceAnchor& a) {
                             openRequests.append({id, a});
                         });
        QObject::connect(model.get(), &ReaderDetailModel::openBesideRequested,
                         [this](QUuid id, const std::optional<WorkspaceAnchor>& a) {
                             besideRequests.append({id, a});
                         });
        return model;
    }
};

TEST_F(AnchorNavigation, ShowsAnAnchorHereBesideOrByOpeningItsDocument) {
    const QList<double> run = quadList(Quad{72, 500, 200, 12});
    struct Case {
        WorkspaceAnchor anchor;
        std::optional<QRectF> rect;
    };
    const Case here[] = {
        {{.documentId = document.id, .pageIndex = 3, .quads = {run}}, QRectF(72, 500, 200, 12)},
        {{.documentId = document.id}, std::nullopt}, // whole document
        {{.documentId = document.id, .pageIndex = 2, .quads = {{1, 2, 3, 4, 5, 6}}},
         std::nullopt}, // short run
    };
    auto model = pane();
    for (bool compact : {false, true}) {
        model->setCompact(compact);
        for (const Case& c : here) {
            bindings.setShowNotes(true);
            const auto before = model->navTarget();
            model->navigateToAnchor(c.anchor);
            ASSERT_TRUE(model->navTarget());
            EXPECT_NE(model->navTarget(), before);
            EXPECT_EQ(model->navTarget()->pageIndex, c.anchor.pageIndex);
            EXPECT_EQ(model->navTarget()->rect, c.rect);
            EXPECT_EQ(bindings.showNotes(), !compact) << "the notes sheet closes in compact width only";
        }
    }
    EXPECT_TRUE(besideRequests.isEmpty() && openRequests.isEmpty());

    // The same anchor twice: two targets.
    model->navigateToAnchor(here[0].anchor);
    const QUuid firstId = model->navTarget()->id;
    model->navigateToAnchor(here[0].anchor);
    EXPECT_NE(model->navTarget()->id, firstId);

    const auto target = model->navTarget();
    const WorkspaceAnchor inBeside{.documentId = beside.id, .pageIndex = 1, .quads = {run}};
    model->navigateToAnchor(inBeside);
    EXPECT_EQ(model->navTarget(), target);
    ASSERT_EQ(besideRequests.size(), 1);
    EXPECT_EQ(besideRequests[0].first, beside.id);
    EXPECT_EQ(besideRequests[0].second, inBeside);

    const WorkspaceAnchor elsewhere{.documentId = QUuid::createUuid(), .pageIndex = 7};
    model->navigateToAnchor(elsewhere);
    ASSERT_EQ(openRequests.size(), 1);
    EXPECT_EQ(openRequests[0], std::make_pair(elsewhere.documentId, elsewhere));
    EXPECT_EQ(model->navTarget(), target);
}

TEST_F(AnchorNavigation, EveryNewShellTokenForTheOpenPaneShowsItsAnchorAtOnce) {
    const QUuid opening = QUuid::createUuid();
    const WorkspaceAnchor whole{.documentId = document.id, .pageIndex = 0};
    auto model = pane(whole, opening);
    model->navigateToPendingAnchor(whole, opening);
    EXPECT_FALSE(model->navTarget()) << "the token the pane opened at is the load's to show";

    const WorkspaceAnchor passage{
        .documentId = document.id, .pageIndex = 4, .quads = {quadList(Quad{1, 2, 3, 4})}};
    model->navigateToPendingAnchor(passage, QUuid::createUuid());
    ASSERT_TRUE(model->navTarget());
    EXPECT_EQ(model->navTarget()->pageIndex, 4);
    const QUuid first = model->navTarget()->id;
    model->navigateToPendingAnchor(passage, QUuid::createUuid());
    EXPECT_NE(model->navTarget()->id, first) << "asked again: moves again";

    const auto shown = model->navTarget();
    model->navigateToPendingAnchor(std::nullopt, QUuid::createUuid());
    model->navigateToPendingAnchor(passage, std::nullopt);
    EXPECT_EQ(model->navTarget(), shown);

    model->navigateToPendingAnchor(whole, QUuid::createUuid());
    EXPECT_EQ(model->navTarget()->pageIndex, 0);
    EXPECT_FALSE(model->navTarget()->rect);
}

class Bookmarks : public LinksTest {};

TEST_F(Bookmarks, AddStoresTheCurrentPageUnderTheTrimmedNameOrPageN) {
    struct Case {
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Page 5")}, // the prompt's own default, untouched
        {QStringLiteral("  Annexure 2 \n"), QStringLiteral("Annexure 2")},
        {QString(), QStringLiteral("Page 5")},
        {QStringLiteral("   "), QStringLiteral("Page 5")},
    };
    auto model = loadedModel();
    model->setCurrentPage(4);
    model->trigger(ReaderToolbarItem::Id::Bookmark);
    EXPECT_EQ(model->bookmarkTitle(), QStringLiteral("Page 5"));
    qsizetype n = 0;
    QSet<QUuid> seen;
    for (const Case& c : cases) {
        if (n > 0)
            model->setBookmarkTitle(c.typed);
        model->saveBookmark();
        model->setCurrentPage(9); // after "Add": does not reach the bookmark being stored
        ASSERT_TRUE(waitUntil([&] { return workspace->bookmarks().size() == n + 1; }));
        model->setCurrentPage(4);
        WorkspaceObject bookmark;
        for (const WorkspaceObject& b : workspace->bookmarks())
            if (!seen.contains(b.id))
                bookmark = b;
        seen.insert(bookmark.id);
        EXPECT_EQ(bookmark.text, c.stored);
        EXPECT_EQ(bookmark.kind, WorkspaceObjectKind::bookmark);
        EXPECT_EQ(bookmark.anchors, (QList<WorkspaceAnchor>{{.documentId = document.id, .pageIndex = 4}}));
        ++n;
    }
}

} // namespace

namespace {

// Opening a document at a bookmark: the pane's load goes to the bookmarked page, which has no
// passage to show.
TEST_F(Bookmarks, ADocumentOpenedAtABookmarkGoesToItsPage) {
    DocumentMarkup markup(workspace, document, clock);
    std::optional<AnchorNavTarget> target;
    QObject::connect(&markup, &DocumentMarkup::navigationRequested,
                     [&](const AnchorNavTarget& t) { target = t; });
    auto run = markup.load(WorkspaceAnchor{.documentId = document.id, .pageIndex = 6});
    ASSERT_TRUE(waitUntil([&] { return markup.isFilled(); }));
    clock->advance(DocumentMarkup::kPendingPassageDelay);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pageIndex, 6);
    EXPECT_FALSE(target->rect);
}

} // namespace
