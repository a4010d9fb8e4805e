#include "LibraryBackendFixture.h"

#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class LibraryUpload : public LibraryBackendTest {
protected:
    // A syncing project whose space exists, holding the given documents, loaded from the file.
    LibraryProject projectWith(QList<LibraryDocument> documents,
                               const QString& title = QStringLiteral("Matter")) {
        LibraryProject project = makeProject(title, std::move(documents));
        library().createSpace(user(),
                              {uuidText(project.id), title, std::nullopt, std::nullopt, std::nullopt});
        return project;
    }
    std::optional<LibraryDocument> current(const LibraryProject& p, const LibraryDocument& d) {
        return model->document(p.id, d.id);
    }
    bool onServer(const LibraryDocument& d) { return library().upload(user(), uuidText(d.id)).has_value(); }
};

TEST_F(LibraryUpload, RefusalsAreRecordedAndNotRetried) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<QString> uploadError; // nothing: left waiting and sent again by the next pass
    };
    const Case cases[] = {
        {"403", 403, R"({"error":"Not yours."})", QStringLiteral("This file was refused by the server.")},
        {"429", 429, "", QStringLiteral("This file was refused by the server.")},
        {"413 with a message", 413, R"({"error":"Files over 50 MB are refused."})",
         QStringLiteral("Files over 50 MB are refused.")},
        {"413 with an empty message", 413, R"({"error":""})", QStringLiteral("")},
        {"413 without one", 413, "<html>too big</html>", QStringLiteral("That file is too large to upload.")},
        {"500", 500, R"({"error":"later"})", std::nullopt},
    };
    QList<LibraryProject> projects;
    QList<QPair<LibraryDocument, LibraryDocument>> documents;
    for (const Case& c : cases) {
        const LibraryDocument first = localPdf(QStringLiteral("first %1").arg(c.name));
        const LibraryDocument second = localPdf(QStringLiteral("second %1").arg(c.name));
        projects.append(projectWith({first, second}, QString::fromLatin1(c.name)));
        documents.append({first, second});
    }
    loadLibrary(projects);

    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const LibraryProject& project = projects[i];
        const auto& [first, second] = documents[i];
        faults().add(FaultRule::reply("POST", "/api/reader/uploads/presign", c.status, c.body));
        await(model->uploadPendingDocuments(project.id));

        EXPECT_EQ(current(project, first)->uploadError, c.uploadError);
        EXPECT_FALSE(current(project, first)->uploaded);
        EXPECT_TRUE(current(project, second)->uploaded) << "one refusal does not end the pass";
        EXPECT_TRUE(onServer(second));
        EXPECT_FALSE(current(project, second)->fileId);
        EXPECT_EQ(current(project, second)->url, second.url);

        server().clearRequests();
        await(model->uploadPendingDocuments(project.id));
        EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), c.uploadError ? 0 : 1);
        EXPECT_EQ(current(project, first)->uploaded, !c.uploadError);
    }

    // The outcome was saved; a refusal is not kept in the file, so a reload tries again.
    auto reloaded = env.makeModel();
    reloaded->setAccount(user());
    const auto back = reloaded->document(projects[0].id, documents[0].second.id);
    EXPECT_TRUE(back->uploaded);
    EXPECT_FALSE(reloaded->document(projects[0].id, documents[0].first.id)->uploadError);
}

TEST_F(LibraryUpload, RetryClearsTheRefusalAndSendsAgain) {
    const LibraryDocument refused = localPdf(QStringLiteral("Refused"));
    const LibraryDocument stillRefused = localPdf(QStringLiteral("Still refused"));
    const LibraryProject project = projectWith({refused, stillRefused});
    loadLibrary({project});
    FaultRule refusal = FaultRule::reply("POST", "/api/reader/uploads/presign", 403, "{}");
    refusal.times = 2;
    faults().add(refusal);
    await(model->uploadPendingDocuments(project.id));
    ASSERT_TRUE(current(project, refused)->uploadError);
    ASSERT_TRUE(current(project, stillRefused)->uploadError);

    SignalCount changes(model.get(), &ReaderModel::projectsChanged);
    model->retryUpload(refused.id, project.id);
    EXPECT_FALSE(current(project, refused)->uploadError) << "cleared at once";
    EXPECT_EQ(changes.count, 1);
    ASSERT_TRUE(waitUntil([&] { return current(project, refused)->uploaded; }));
    EXPECT_TRUE(onServer(refused));

    EXPECT_TRUE(current(project, stillRefused)->uploadError) << "a retry is for its document only";

    // A document that is not there, or not in that project: nothing is cleared and no pass starts.
    server().clearRequests();
    SignalCount uploads(model.get(), &ReaderModel::uploadingProjectsChanged);
    model->retryUpload(QUuid::createUuid(), project.id);
    model->retryUpload(stillRefused.id, QUuid::createUuid());
    ASSERT_TRUE(runPostedTasks(*model));
    EXPECT_TRUE(current(project, stillRefused)->uploadError);
    EXPECT_EQ(uploads.count, 0);
    EXPECT_EQ(countOf("POST", "/api/"), 0);
}

TEST_F(LibraryUpload, OnlyWaitingDocumentsOfSyncingProjectsAreSent) {
    LibraryDocument withFileId = localPdf(QStringLiteral("with file id"));
    withFileId.fileId = -4;
    LibraryDocument uploaded = localPdf(QStringLiteral("uploaded"));
    uploaded.uploaded = true;
    const LibraryDocument remote =
        makeDocument(QStringLiteral("remote"), QUrl("https://files.example/r.pdf"));
    LibraryProject notSyncing = projectWith({localPdf(QStringLiteral("off"))});
    notSyncing.syncEnabled = false;
    LibraryProject demo = makeProject(QStringLiteral("Demo"), {localPdf(QStringLiteral("demo"))});
    demo.id = ReaderModel::demoProjectId;
    library().createSpace(
        user(), {uuidText(demo.id), QStringLiteral("Demo"), std::nullopt, std::nullopt, std::nullopt});
    const LibraryProject noLinks =
        projectWith({makeDocument(QStringLiteral("a")), makeDocument(QStringLiteral("b"))});
    const LibraryProject mixed = projectWith({withFileId, uploaded, remote});
    loadLibrary({notSyncing, demo, noLinks, mixed});

    for (const LibraryProject& p : {notSyncing, demo, noLinks, mixed})
        await(model->uploadPendingDocuments(p.id));
    EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), 0);
    EXPECT_TRUE(model->uploadingProjects().isEmpty());
}

TEST_F(LibraryUpload, OnePassPerProject) {
    const LibraryDocument a = localPdf(QStringLiteral("a"));
    const LibraryProject project = projectWith({a});
    loadLibrary({project});
    const int hold = faults().add(FaultRule::hold("POST", "/api/reader/uploads/presign"));
    auto first = model->uploadPendingDocuments(project.id);
    EXPECT_TRUE(model->uploadingProjects().contains(project.id));
    await(model->uploadPendingDocuments(project.id)); // returns at once
    EXPECT_TRUE(model->uploadingProjects().contains(project.id));
    ASSERT_TRUE(waitUntil([&] { return faults().held(hold) == 1; }));
    faults().release(hold);
    await(std::move(first));
    EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), 1);
    EXPECT_FALSE(model->uploadingProjects().contains(project.id));
}

TEST_F(LibraryUpload, DocumentDeletedDuringItsUploadDoesNotComeBack) {
    const LibraryDocument running = localPdf(QStringLiteral("running"));
    // Outside "imports/", so its file stays when the document is deleted.
    env.writeFile("Notes/later.pdf", pdfBytes());
    LibraryDocument later =
        makeDocument(QStringLiteral("later"), QUrl::fromLocalFile(env.documentsFile("Notes/later.pdf")));
    const LibraryProject project = projectWith({running, later});
    loadLibrary({project});
    const int hold = faults().add(FaultRule::hold("POST", "/api/reader/uploads/complete"));

    auto pass = model->uploadPendingDocuments(project.id);
    ASSERT_TRUE(waitUntil([&] { return faults().held(hold) == 1; }));
    EXPECT_TRUE(await(model->deleteDocument(running.id, project.id)));
    EXPECT_TRUE(await(model->deleteDocument(later.id, project.id)));
    faults().release(hold);
    await(std::move(pass));

    EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), 1)
        << "a document deleted before its turn is not sent";
    const auto removal = requestsTo("DELETE", "/api/reader/uploads/");
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(removal[0].path, "/api/reader/uploads/" + uuidText(running.id));
    EXPECT_FALSE(onServer(running));
    await(model->loadRemoteDocuments(project.id));
    EXPECT_TRUE(model->project(project.id)->documents.isEmpty());
}

TEST_F(LibraryUpload, UnreadableFileStaysWaiting) {
    LibraryDocument missing = localPdf(QStringLiteral("missing"));
    QFile::remove(missing.url->toLocalFile());
    const LibraryDocument present = localPdf(QStringLiteral("present"));
    const LibraryProject project = projectWith({missing, present});
    loadLibrary({project});
    await(model->uploadPendingDocuments(project.id));
    EXPECT_FALSE(current(project, missing)->uploaded);
    EXPECT_FALSE(current(project, missing)->uploadError);
    EXPECT_TRUE(current(project, present)->uploaded);
}

} // namespace
