#include "LibraryBackendFixture.h"
#include "sync/api/BackendDocID.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using standin::FaultRule;

namespace {

class LibraryRefresh : public LibraryBackendTest {};

TEST_F(LibraryRefresh, LinkedSpaceMergedAndOrdersStayOrdersAfterAReload) {
    const qint64 caseId =
        library().createCase(user(), {QStringLiteral("Sharma v. State"), QStringLiteral("DLHC010000122024"),
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    standin::CaseFileSeed petition;
    petition.displayName = QStringLiteral("Petition");
    const qint64 petitionId = library().addCaseFile(user(), caseId, petition);
    standin::CaseFileSeed wordFile;
    wordFile.displayName = QStringLiteral("Draft");
    wordFile.fileType = QStringLiteral("docx");
    const qint64 wordId = library().addCaseFile(user(), caseId, wordFile);
    const qint64 orderId = library().addOrder(
        user(), caseId, {QStringLiteral("7"), QStringLiteral("05-02-2024"), QStringLiteral("Justice Rao")});
    standin::OrderSeed unlinked;
    unlinked.orderNumber = QStringLiteral("8");
    unlinked.withLink = false;
    library().addOrder(user(), caseId, unlinked);
    const QUuid spaceId =
        QUuid::fromString(library().createSpace(user(), {QString(), QStringLiteral("Sharma"), std::nullopt,
                                                         QStringLiteral("DLHC010000122024"), std::nullopt}));

    await(model->syncLibrary());
    const auto project = model->project(spaceId);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->title, QStringLiteral("Sharma"));
    EXPECT_EQ(project->cnr, QStringLiteral("DLHC010000122024"));
    ASSERT_EQ(project->documents.size(), 2) << "the docx file and the order without a link are left out";
    const LibraryDocument& file = project->documents[0];
    EXPECT_EQ(file.title, QStringLiteral("Petition"));
    EXPECT_EQ(file.fileId, petitionId);
    EXPECT_EQ(file.id, BackendDocID::uuid(petitionId));
    ASSERT_TRUE(file.url);
    const LibraryDocument& order = project->documents[1];
    EXPECT_EQ(order.title, QStringLiteral("Order 7 \u2014 05-02-2024 \u00B7 Justice Rao"));
    EXPECT_EQ(order.fileId, -(orderId + 1'000'000'000));
    EXPECT_EQ(order.folder, QStringLiteral("Orders"));
    Q_UNUSED(wordId)

    // The refresh started the offline copies of both.
    ASSERT_TRUE(waitUntil([&] {
        return model->offlineFileIds().contains(petitionId) &&
               model->offlineFileIds().contains(*order.fileId);
    }));
    EXPECT_TRUE(env.exists(QStringLiteral("offline/case-file-%1.pdf").arg(petitionId)));
    EXPECT_TRUE(env.exists(QStringLiteral("offline/case-file-%1.pdf").arg(*order.fileId)));

    // A reload keeps the order an order: the next refresh neither doubles it nor may it be deleted.
    auto reloaded = env.makeModel();
    reloaded->setAccount(user());
    connectBackend(*reloaded);
    EXPECT_EQ(reloaded->project(spaceId)->documents, project->documents);
    await(reloaded->loadRemoteDocuments(spaceId));
    EXPECT_EQ(reloaded->project(spaceId)->documents.size(), 2);
    server().clearRequests();
    EXPECT_FALSE(await(reloaded->deleteDocument(order.id, spaceId)));
    EXPECT_EQ(countOf("DELETE", "/api/"), 0);
    EXPECT_EQ(reloaded->project(spaceId)->documents.size(), 2);
}

TEST_F(LibraryRefresh, MissingSpaceStopsRequestsUntilListed) {
    const LibraryProject local = makeProject(QStringLiteral("Local only"));
    loadLibrary({local});
    await(model->loadRemoteDocuments(local.id));
    EXPECT_TRUE(model->unregisteredSpaces().contains(local.id));
    await(model->loadRemoteDocuments(local.id));
    EXPECT_EQ(countOf("GET", documentsPath(local.id)), 1) << "an unregistered space is not asked again";

    library().createSpace(
        user(), {uuidText(local.id), QStringLiteral("Local only"), std::nullopt, std::nullopt, std::nullopt});
    await(model->syncLibrary());
    EXPECT_FALSE(model->unregisteredSpaces().contains(local.id));
    await(model->loadRemoteDocuments(local.id));
    EXPECT_EQ(countOf("GET", documentsPath(local.id)), 2);
}

TEST_F(LibraryRefresh, FailedFetchChangesNothingAndStartsNothing) {
    LibraryDocument waiting = localPdf(QStringLiteral("Waiting"));
    LibraryDocument caseFile =
        makeDocument(QStringLiteral("Case file"), QUrl("https://files.example/5.pdf"), 5);
    LibraryProject project =
        makeProject(QStringLiteral("P"), {waiting, caseFile}, true, QStringLiteral("CNR"));
    library().createSpace(
        user(), {uuidText(project.id), QStringLiteral("P"), std::nullopt, std::nullopt, std::nullopt});
    loadLibrary({project});
    const QByteArray fileBefore = env.readFile("tavrin-library-advocate-1.json");
    faults().add(FaultRule::reply("GET", documentsPath(project.id), 500, "<html>down</html>", "text/html"));

    SignalCount uploads(model.get(), &ReaderModel::uploadingProjectsChanged);
    SignalCount copies(model.get(), &ReaderModel::downloadingProjectsChanged);
    await(model->loadRemoteDocuments(project.id));
    ASSERT_TRUE(runPostedTasks(*model));
    EXPECT_EQ(uploads.count, 0) << "no upload pass after a failed fetch";
    EXPECT_EQ(copies.count, 0) << "no offline copies after a failed fetch";
    EXPECT_EQ(model->project(project.id)->documents.size(), 2);
    EXPECT_FALSE(model->unregisteredSpaces().contains(project.id));
    EXPECT_EQ(env.readFile("tavrin-library-advocate-1.json"), fileBefore);
    EXPECT_TRUE(model->refreshScheduled().isEmpty());
    EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), 0) << "no upload pass after a failed fetch";
}

TEST_F(LibraryRefresh, ProcessingUploadsRepollWithBackoff) {
    const LibraryProject project = makeProject(QStringLiteral("P"));
    library().createSpace(
        user(), {uuidText(project.id), QStringLiteral("P"), std::nullopt, std::nullopt, std::nullopt});
    standin::UploadSeed upload;
    upload.clientDocId = uuidText(QUuid::createUuid());
    upload.title = QStringLiteral("Reply");
    upload.processingFetches = 5;
    library().addUpload(user(), uuidText(project.id), upload);
    loadLibrary({project});
    const QString path = documentsPath(project.id);

    // Waits exactly `seconds` on the model's clock before the next fetch.
    auto expectRepollAfter = [&](int seconds, int fetchesBefore) {
        ASSERT_EQ(env.clock->sleeperCount(), 1);
        // The clock wakes a due sleeper inside advance(): one still asleep has not fetched.
        env.clock->advance(std::chrono::seconds(seconds) - 1ms);
        EXPECT_EQ(env.clock->sleeperCount(), 1) << "woken too early after " << seconds << " s";
        EXPECT_EQ(countOf("GET", path), fetchesBefore);
        env.clock->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return countOf("GET", path) == fetchesBefore + 1; }));
        ASSERT_TRUE(waitUntil([&] {
            return model->refreshScheduled().contains(project.id) ||
                   !model->refreshBackoff().contains(project.id);
        }));
    };

    await(model->loadRemoteDocuments(project.id)); // fetch 1: processing
    EXPECT_EQ(model->project(project.id)->documents[0].aiStatus, QStringLiteral("processing"));
    EXPECT_TRUE(model->refreshScheduled().contains(project.id));
    EXPECT_EQ(model->refreshBackoff().value(project.id), 30);

    await(model->loadRemoteDocuments(project.id)); // fetch 2, while a re-poll waits
    EXPECT_EQ(env.clock->sleeperCount(), 1) << "at most one pending re-poll per project";
    EXPECT_EQ(model->refreshBackoff().value(project.id), 30) << "the delay is not advanced";

    expectRepollAfter(15, 2); // fetch 3
    EXPECT_EQ(model->refreshBackoff().value(project.id), 60);
    expectRepollAfter(30, 3); // fetch 4
    EXPECT_EQ(model->refreshBackoff().value(project.id), 60);
    expectRepollAfter(60, 4); // fetch 5
    EXPECT_EQ(model->refreshBackoff().value(project.id), 60);
    expectRepollAfter(60, 5); // fetch 6: completed
    EXPECT_FALSE(model->refreshBackoff().contains(project.id));
    EXPECT_FALSE(model->refreshScheduled().contains(project.id));
    EXPECT_EQ(env.clock->sleeperCount(), 0);
    EXPECT_EQ(model->project(project.id)->documents[0].aiStatus, QStringLiteral("completed"));

    // A new processing upload starts again at 15 s.
    standin::UploadSeed another;
    another.clientDocId = uuidText(QUuid::createUuid());
    another.processingFetches = 1;
    library().addUpload(user(), uuidText(project.id), another);
    await(model->loadRemoteDocuments(project.id)); // fetch 7
    expectRepollAfter(15, 7);
}

TEST_F(LibraryRefresh, ReplyRequestedBeforeAnUploadFinishedKeepsTheUpload) {
    LibraryDocument pending = localPdf(QStringLiteral("Rejoinder"));
    const LibraryProject project = makeProject(QStringLiteral("P"), {pending});
    library().createSpace(
        user(), {uuidText(project.id), QStringLiteral("P"), std::nullopt, std::nullopt, std::nullopt});
    loadLibrary({project});
    // The reply is made at once but held back until the upload below has finished.
    const int hold = faults().add(FaultRule::hold("GET", documentsPath(project.id)));

    auto refresh = model->loadRemoteDocuments(project.id);
    ASSERT_TRUE(waitUntil([&] { return faults().held(hold) == 1; }));
    await(model->uploadPendingDocuments(project.id));
    ASSERT_TRUE(model->project(project.id)->documents[0].uploaded);
    faults().release(hold);
    await(std::move(refresh));

    const auto after = model->project(project.id);
    ASSERT_EQ(after->documents.size(), 1) << "the just-uploaded document was dropped";
    EXPECT_TRUE(after->documents[0].uploaded);

    // A reply sent after the upload lists it and keeps it too.
    await(model->loadRemoteDocuments(project.id));
    ASSERT_EQ(model->project(project.id)->documents.size(), 1);
    EXPECT_EQ(model->project(project.id)->documents[0].url, pending.url) << "the local file stays its source";
}

} // namespace
