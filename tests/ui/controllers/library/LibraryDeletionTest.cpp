#include "LibraryBackendFixture.h"

#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class LibraryDeletion : public LibraryBackendTest {};

// The project leaves the model, its workspace and its snapshot file whether the backend accepts
// the DELETE, answers 500, or sync is off. Only the number of requests differs: one with sync,
// none without.
TEST_F(LibraryDeletion, ProjectGoesWhateverTheBackendSays) {
    struct Case {
        const char* name;
        bool syncEnabled;
        std::optional<int> failure; // status the backend answers with
        // Expected DELETE count. A nonzero count also means the project must still be listed while
        // the request is pending.
        int requests;
    };
    const Case cases[] = {
        {"syncing", true, std::nullopt, 1},
        {"syncing, backend fails", true, 500, 1},
        {"not syncing", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server, so clearing first makes countOf see only this case's
        // DELETEs.
        server().clearRequests();
        const LibraryProject project = makeProject(QString::fromLatin1(c.name), {}, c.syncEnabled);
        library().createSpace(
            user(), {uuidText(project.id), project.title, std::nullopt, std::nullopt, std::nullopt});
        loadLibrary({project});
        // Opening the workspace creates the entry that the check on workspaces() expects to be
        // gone after deletion.
        model->workspace(project.id);
        const QString snapshot = QStringLiteral("tavrin-ws-advocate-1-") + uuidText(project.id) + ".json";
        env.writeFile(snapshot, "{}");
        // The rule answers only this project's space path with the case's status, so the delete
        // fails on the backend while the local removal is still checked.
        if (c.failure)
            faults().add(
                FaultRule::reply("DELETE", "/api/reader/spaces/" + uuidText(project.id), *c.failure, "{}"));

        auto deletion = model->deleteProject(project.id);
        if (c.requests)
            EXPECT_TRUE(model->project(project.id)) << "kept while the request is in flight";
        await(std::move(deletion));
        EXPECT_FALSE(model->project(project.id));
        EXPECT_FALSE(model->workspaces().contains(project.id));
        EXPECT_FALSE(env.exists(snapshot));
        EXPECT_EQ(countOf("DELETE", "/api/reader/spaces/"), c.requests);
        // A fresh model over the same files reads the saved library. This shows the removal was
        // persisted, including when the backend answered 500.
        auto reloaded = env.makeModel();
        reloaded->setAccount(user());
        EXPECT_FALSE(reloaded->project(project.id)) << "saved";
    }
    await(model->deleteProject(QUuid::createUuid())); // unknown: nothing to send
}

// A persistent connection close fails every DELETE. The project still leaves the model, and the
// pending backend deletion outlives a restart: the next listing sends exactly one DELETE and
// removes the space, and a later listing sends none.
TEST_F(LibraryDeletion, ProjectWhoseBackendDeletionFailedDoesNotComeBack) {
    const LibraryProject project = makeProject(QStringLiteral("Gone"));
    library().createSpace(user(),
                          {uuidText(project.id), project.title, std::nullopt, std::nullopt, std::nullopt});
    loadLibrary({project});
    faults().add(
        FaultRule::closeConnection("DELETE", "/api/reader/spaces/" + uuidText(project.id)).persistent());
    await(model->deleteProject(project.id));
    // The fault is cleared before the restart so that the retried DELETE can reach the backend.
    faults().clear();
    ASSERT_TRUE(library().space(user(), uuidText(project.id))) << "the backend still has it";

    // Even a new model (a restart) keeps it out and deletes it on the backend at the next listing.
    auto restarted = env.makeModel();
    restarted->setAccount(user());
    connectBackend(*restarted);
    server().clearRequests();
    await(restarted->syncLibrary());
    // The listing still returns the space at this point, yet the restarted model keeps it out.
    EXPECT_FALSE(restarted->project(project.id));
    EXPECT_EQ(countOf("DELETE", "/api/reader/spaces/" + uuidText(project.id)), 1);
    EXPECT_FALSE(library().space(user(), uuidText(project.id)));

    server().clearRequests();
    await(restarted->syncLibrary());
    EXPECT_EQ(countOf("DELETE", "/api/"), 0) << "done once it succeeded";
}

// A single table covers each document outcome. A case file is deleted. A 404 on a case file counts
// as already gone. A 403 shows the server's message, or the fallback text when there is none. A
// 404 on an upload fails with "No such upload.". A court order is never deleted and sends no
// request. A never-uploaded local document is deleted without any request.
TEST_F(LibraryDeletion, DocumentOutcomes) {
    const qint64 caseId =
        library().createCase(user(), {QStringLiteral("Case"), QStringLiteral("CNR-D"), std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt});
    auto caseFile = [&](std::optional<QString> refusal, bool refuse) {
        standin::CaseFileSeed seed;
        seed.displayName = QStringLiteral("file");
        seed.refuseDeletion = refuse;
        seed.refusalMessage = std::move(refusal);
        const qint64 id = library().addCaseFile(user(), caseId, seed);
        return makeDocument(QStringLiteral("case file"), QUrl(*library().caseFileUrl(user(), id)), id);
    };
    const QString fallback =
        QStringLiteral("Couldn't delete the file \u2014 check your connection and try again.");
    struct Case {
        const char* name;
        LibraryDocument document;
        bool deleted;
        std::optional<QString> message;
        QString request; // the DELETE sent, empty for none
    };
    // Placing the document in the orders folder marks it as a court order. The expected row has no
    // request and nothing deleted.
    LibraryDocument order =
        makeDocument(QStringLiteral("Order"), QUrl("https://f.example/o.pdf"), -1'000'000'002);
    order.folder = LibraryDocument::ordersFolder();
    const LibraryDocument okFile = caseFile(std::nullopt, false);
    // Id 987654 is never seeded on the server, so its DELETE gets a 404. The table expects that to
    // count as deleted.
    const LibraryDocument missingFile =
        makeDocument(QStringLiteral("gone"), QUrl("https://f.example/g.pdf"), 987654);
    const LibraryDocument refusedWithText =
        caseFile(QStringLiteral("Filed by the registry; cannot delete."), true);
    const LibraryDocument refusedEmpty = caseFile(std::nullopt, true);
    // The last argument flags the document as uploaded. It has no URL, and its request path is
    // built from the document's uuid rather than a file id.
    LibraryDocument uploadMissing = makeDocument(QStringLiteral("upload"), std::nullopt, -77, true);
    const LibraryDocument local = localPdf(QStringLiteral("local"));
    const Case cases[] = {
        {"case file", okFile, true, std::nullopt, "/api/case-files/" + QString::number(*okFile.fileId)},
        {"case file already gone (404)", missingFile, true, std::nullopt, "/api/case-files/987654"},
        {"403 with a message", refusedWithText, false,
         QStringLiteral("Filed by the registry; cannot delete."),
         "/api/case-files/" + QString::number(*refusedWithText.fileId)},
        {"403 without", refusedEmpty, false, fallback,
         "/api/case-files/" + QString::number(*refusedEmpty.fileId)},
        {"upload unknown to the backend (404)", uploadMissing, false, QStringLiteral("No such upload."),
         "/api/reader/uploads/" + uuidText(uploadMissing.id)},
        {"court order", order, false, std::nullopt, ""},
        {"never uploaded", local, true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is added twice, so the size check proves that every document with the id
        // goes, or that both stay.
        const LibraryProject project =
            makeProject(QStringLiteral("P"), {c.document, c.document}, true, QStringLiteral("CNR-D"));
        loadLibrary({project});
        // Cleared after loading, so requestsTo sees only what the deletion itself sent.
        server().clearRequests();
        const bool deleted = await(model->deleteDocument(c.document.id, project.id));
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(model->lastActionMessage(), c.message);
        EXPECT_EQ(model->project(project.id)->documents.size(), c.deleted ? 0 : 2)
            << "every document with the id goes";
        const auto sent = requestsTo("DELETE", "/api/");
        if (c.request.isEmpty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].path, c.request);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(local.url->toLocalFile())) << "the imported file went with its document";
}

// Deleting documents whose files lie outside the imports and offline folders leaves those files on
// disk. Deleting a case file that was saved offline drops its id from offlineFileIds and removes
// the offline copy.
TEST_F(LibraryDeletion, LocalFilesAndOfflineCopies) {
    // This file sits in the environment root, outside the documents folder altogether.
    const QString outsidePath = env.root.filePath("picked.pdf");
    QFile outsideFile(outsidePath);
    outsideFile.open(QIODevice::WriteOnly);
    outsideFile.write("%PDF");
    outsideFile.close();
    // This file is inside the documents folder but outside imports/ and offline/.
    env.writeFile("Notes/kept.pdf", "%PDF");
    const LibraryDocument outside = makeDocument(QStringLiteral("outside"), QUrl::fromLocalFile(outsidePath));
    const LibraryDocument elsewhere =
        makeDocument(QStringLiteral("elsewhere"), QUrl::fromLocalFile(env.documentsFile("Notes/kept.pdf")));
    const qint64 caseId = library().createCase(
        user(), {QStringLiteral("C"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const qint64 fileId = library().addCaseFile(user(), caseId, {});
    const LibraryDocument copied =
        makeDocument(QStringLiteral("copied"), QUrl(*library().caseFileUrl(user(), fileId)), fileId);
    const LibraryProject project = makeProject(QStringLiteral("P"), {outside, elsewhere, copied});
    loadLibrary({project});
    // Saves the case file under offline/, which the ASSERT confirms, so its removal can be checked
    // later.
    await(model->downloadCaseOffline(project.id));
    ASSERT_TRUE(model->offlineFileIds().contains(fileId));

    EXPECT_TRUE(await(model->deleteDocument(outside.id, project.id)));
    EXPECT_TRUE(await(model->deleteDocument(elsewhere.id, project.id)));
    EXPECT_TRUE(QFileInfo::exists(outsidePath)) << "files outside imports/ and offline/ are never deleted";
    EXPECT_TRUE(env.exists("Notes/kept.pdf"));

    EXPECT_TRUE(await(model->deleteDocument(copied.id, project.id)));
    EXPECT_FALSE(model->offlineFileIds().contains(fileId));
    EXPECT_FALSE(env.exists(QStringLiteral("offline/case-file-%1.pdf").arg(fileId)));
    EXPECT_TRUE(model->project(project.id)->documents.isEmpty());
}

// With no backend connected, a case file cannot be deleted and the user is asked to sign in. A
// local document is deleted, and so is a document flagged as uploaded that has no file id. No
// request is sent.
TEST_F(LibraryDeletion, WithoutBackend) {
    auto offline = env.makeModel();
    offline->setAccount(user());
    const LibraryDocument caseFile =
        makeDocument(QStringLiteral("case file"), QUrl("https://f.example/1.pdf"), 1);
    const LibraryDocument local = localPdf(QStringLiteral("local"));
    LibraryDocument uploadedNoId = localPdf(QStringLiteral("uploaded"));
    uploadedNoId.uploaded = true;
    const LibraryProject project = makeProject(QStringLiteral("P"), {caseFile, local, uploadedNoId});
    // The library file is written directly. Switching the account away and back then makes the
    // model read that file.
    LibraryFile::write(*offline->libraryFilePath(),
                       LibraryFile::encode({LibraryFile::storedProject(project, env.documents())}));
    offline->setAccount(QStringLiteral("x"));
    offline->setAccount(user());

    EXPECT_FALSE(await(offline->deleteDocument(caseFile.id, project.id)));
    EXPECT_EQ(offline->lastActionMessage(), QStringLiteral("Sign in to delete this file."));
    EXPECT_TRUE(await(offline->deleteDocument(local.id, project.id)));
    EXPECT_FALSE(offline->lastActionMessage()) << "a new action clears the old failure";
    EXPECT_TRUE(await(offline->deleteDocument(uploadedNoId.id, project.id)));
    // Only the case file remains.
    EXPECT_EQ(offline->project(project.id)->documents.size(), 1);
    EXPECT_EQ(requests().size(), 0u);
}

} // namespace
