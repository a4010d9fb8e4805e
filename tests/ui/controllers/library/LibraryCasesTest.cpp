#include "LibraryBackendFixture.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class LibraryCases : public LibraryBackendTest {
protected:
    static QJsonObject jsonOf(const standin::RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }
    static RemoteCase remoteCase(std::optional<QString> name, std::optional<QString> cnr,
                                 std::optional<QString> caseRef) {
        RemoteCase c;
        c.id = 1;
        c.name = std::move(name);
        c.cnr = std::move(cnr);
        c.caseRef = std::move(caseRef);
        return c;
    }
};

TEST_F(LibraryCases, LinkingRegistersTheCaseAndFetchesItsFiles) {
    struct Case {
        const char* name;
        std::optional<QString> cnr;
        std::optional<QString> caseRef;
        QString linkedAs;
    };
    const Case cases[] = {
        {"by CNR", QStringLiteral("DLHC010000012024"), std::nullopt, QStringLiteral("DLHC010000012024")},
        {"by case reference", std::nullopt, QStringLiteral("WP(C) 12/2024"), QStringLiteral("WP(C) 12/2024")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 caseId = library().createCase(
            user(), {QStringLiteral("Case"), c.cnr, c.caseRef, std::nullopt, std::nullopt, std::nullopt});
        standin::CaseFileSeed seed;
        seed.displayName = QStringLiteral("Petition");
        const qint64 petitionId = library().addCaseFile(user(), caseId, seed);
        const LibraryDocument previousCaseFile =
            makeDocument(QStringLiteral("old case"), QUrl("https://f.example/o.pdf"), 999);
        const LibraryDocument local = localPdf(QStringLiteral("mine"));
        const LibraryProject project = makeProject(QStringLiteral("Matter"), {previousCaseFile, local});
        library().createSpace(
            user(), {uuidText(project.id), project.title, std::nullopt, std::nullopt, std::nullopt});
        loadLibrary({project});
        server().clearRequests();

        EXPECT_TRUE(
            await(model->linkProject(project.id, remoteCase(QStringLiteral("Case"), c.cnr, c.caseRef))));
        const auto posts = requestsTo("POST", "/api/reader/spaces");
        ASSERT_EQ(posts.size(), 1u);
        QJsonObject expected{{"id", uuidText(project.id)}, {"name", QStringLiteral("Matter")}};
        if (c.cnr)
            expected.insert("cnr", *c.cnr);
        if (c.caseRef)
            expected.insert("caseRef", *c.caseRef);
        EXPECT_EQ(jsonOf(posts[0]), expected);

        const auto linked = model->project(project.id);
        EXPECT_EQ(linked->cnr, c.linkedAs);
        QList<std::optional<qint64>> fileIds;
        for (const LibraryDocument& d : linked->documents)
            fileIds.append(d.fileId);
        EXPECT_EQ(fileIds, (QList<std::optional<qint64>>{std::nullopt, petitionId}))
            << "the old case file went, the new case's file came with the refresh";
        auto reloaded = env.makeModel();
        reloaded->setAccount(user());
        EXPECT_EQ(reloaded->project(project.id)->cnr, c.linkedAs);
    }
}

TEST_F(LibraryCases, LinkingAnUnknownProjectUsesTheNameWorkspace) {
    const QUuid unknown = QUuid::createUuid();
    EXPECT_TRUE(
        await(model->linkProject(unknown, remoteCase(std::nullopt, QStringLiteral("C1"), std::nullopt))));
    const auto posts = requestsTo("POST", "/api/reader/spaces");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(jsonOf(posts[0]).value("name").toString(), QStringLiteral("Workspace"));
    EXPECT_FALSE(model->project(unknown));
    EXPECT_EQ(countOf("GET", documentsPath(unknown)), 1) << "the refresh still runs";
}

TEST_F(LibraryCases, RefusedLinkChangesNothing) {
    const LibraryDocument caseFile = makeDocument(QStringLiteral("case"), QUrl("https://f.example/c.pdf"), 5);
    const LibraryProject project =
        makeProject(QStringLiteral("Matter"), {caseFile}, true, QStringLiteral("OLD"));
    loadLibrary({project});
    faults().add(FaultRule::replyError("POST", "/api/reader/spaces", 403, "Not yours."));
    EXPECT_FALSE(await(model->linkProject(
        project.id, remoteCase(QStringLiteral("N"), QStringLiteral("NEW"), std::nullopt))));
    EXPECT_EQ(model->lastActionMessage(),
              QStringLiteral("Couldn't link the case \u2014 check your connection and try again."));
    EXPECT_EQ(model->project(project.id), project);

    auto offline = env.makeModel();
    offline->setAccount(user());
    EXPECT_FALSE(await(offline->linkProject(
        project.id, remoteCase(QStringLiteral("N"), QStringLiteral("NEW"), std::nullopt))));
    EXPECT_FALSE(offline->lastActionMessage()) << "without a backend there is no message";
}

TEST_F(LibraryCases, Unlinking) {
    struct Case {
        const char* name;
        bool syncEnabled;
        bool backendFails;
        int posts;
    };
    const Case cases[] = {
        {"syncing", true, false, 1},
        {"syncing, request fails", true, true, 1},
        {"not syncing", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryDocument caseFile =
            makeDocument(QStringLiteral("case"), QUrl("https://f.example/c.pdf"), 5);
        LibraryDocument order =
            makeDocument(QStringLiteral("Order 1"), QUrl("https://f.example/o.pdf"), -1'000'000'001);
        order.folder = LibraryDocument::ordersFolder();
        const LibraryDocument upload =
            makeDocument(QStringLiteral("upload"), QUrl("https://f.example/u.pdf"), -8, true);
        const LibraryDocument local = localPdf(QStringLiteral("local"));
        const LibraryProject project = makeProject(QStringLiteral("Matter"), {caseFile, order, upload, local},
                                                   c.syncEnabled, QStringLiteral("CNR"));
        loadLibrary({project});
        server().clearRequests();
        if (c.backendFails)
            faults().add(FaultRule::reply("POST", "/api/reader/spaces", 500, "<html></html>", "text/html"));

        await(model->unlinkCase(project.id));
        faults().clear();
        const auto posts = requestsTo("POST", "/api/reader/spaces");
        ASSERT_EQ(int(posts.size()), c.posts);
        if (c.posts && !c.backendFails)
            EXPECT_EQ(jsonOf(posts[0]), (QJsonObject{{"id", uuidText(project.id)},
                                                     {"name", QStringLiteral("Matter")},
                                                     {"folderId", QJsonValue::Null},
                                                     {"cnr", QJsonValue::Null},
                                                     {"caseRef", QJsonValue::Null}}));
        const auto unlinked = model->project(project.id);
        EXPECT_FALSE(unlinked->cnr);
        ASSERT_EQ(unlinked->documents.size(), 2);
        EXPECT_EQ(unlinked->documents[0].id, upload.id);
        EXPECT_EQ(unlinked->documents[1].id, local.id);
        EXPECT_FALSE(model->lastActionMessage());
    }
}

// Registering a space sends "id" and "name" only, so an unlink that sent the same body would be
// undone by the next project list refresh, which copies the space's CNR back.
TEST_F(LibraryCases, AnUnlinkedCaseStaysUnlinkedAfterTheNextRefresh) {
    library().createCase(user(), {QStringLiteral("Case"), QStringLiteral("CNR-1"), std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt});
    const LibraryProject project = makeProject(QStringLiteral("Matter"), {localPdf(QStringLiteral("mine"))});
    library().createSpace(user(),
                          {uuidText(project.id), project.title, std::nullopt, std::nullopt, std::nullopt});
    loadLibrary({project});
    ASSERT_TRUE(await(model->linkProject(
        project.id, remoteCase(QStringLiteral("Case"), QStringLiteral("CNR-1"), std::nullopt))));
    await(model->syncLibrary());
    ASSERT_EQ(model->project(project.id)->cnr, QStringLiteral("CNR-1"));

    await(model->unlinkCase(project.id));
    await(model->syncLibrary());
    EXPECT_FALSE(model->project(project.id)->cnr);
}

TEST_F(LibraryCases, AvailableCasesAsListed) {
    library().createCase(user(), {QStringLiteral("First"), QStringLiteral("C-1"), std::nullopt, std::nullopt,
                                  QStringLiteral("STATE OF KERALA"), QStringLiteral("union of india")});
    library().createCase(user(), {QStringLiteral("Second"), std::nullopt, QStringLiteral("R-2"), std::nullopt,
                                  std::nullopt, std::nullopt});
    const QList<RemoteCase> cases = await(model->availableCases());
    ASSERT_EQ(cases.size(), 2);
    EXPECT_EQ(cases[0].displayTitle(), QStringLiteral("State Of Kerala v. Union Of India"));
    EXPECT_EQ(cases[1].caseRef, QStringLiteral("R-2"));

    faults().add(FaultRule::reply("GET", "/api/reader/cases", 500, "{}"));
    EXPECT_TRUE(await(model->availableCases()).isEmpty());
    EXPECT_FALSE(model->lastActionMessage());
}

} // namespace
