#include "LibraryBackendFixture.h"
#include "pdf/DocumentDownload.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class LibraryOffline : public LibraryBackendTest {
protected:
    // A case file of a fresh case and its document, linked to the stand-in's file route.
    LibraryDocument caseFile(const QString& title, standin::DownloadMode mode = standin::DownloadMode::Normal,
                             QByteArray bytes = {}) {
        if (!m_caseId)
            m_caseId = library().createCase(user(), {QStringLiteral("Case"), std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, std::nullopt});
        standin::CaseFileSeed seed;
        seed.displayName = title;
        seed.downloadMode = mode;
        seed.bytes = std::move(bytes);
        const qint64 id = library().addCaseFile(user(), *m_caseId, seed);
        return makeDocument(title, QUrl(*library().caseFileUrl(user(), id)), id);
    }
    std::optional<qint64> m_caseId;
};

TEST_F(LibraryOffline, RunCopiesEachRemoteDocumentWithProgress) {
    const LibraryDocument first = caseFile(QStringLiteral("one"));
    const LibraryDocument second = caseFile(QStringLiteral("two"));
    LibraryDocument order = caseFile(QStringLiteral("order"));
    order.fileId = -1'000'000'003; // served like any other file, named with its sign
    const LibraryDocument local = localPdf(QStringLiteral("local"));
    const LibraryProject project = makeProject(QStringLiteral("P"), {first, local, second, order});
    loadLibrary({project});
    faults().add(FaultRule::reply("GET", second.url->path(), 404, "{}"));

    QList<std::optional<ReaderModel::OfflineProgress>> seen;
    QObject::connect(model.get(), &ReaderModel::offlineProgressChanged, model.get(),
                     [&] { seen.append(model->offlineProgress()); });
    await(model->downloadCaseOffline(project.id));

    using P = ReaderModel::OfflineProgress;
    const QList<std::optional<P>> expected{P{project.id, 0, 3}, P{project.id, 1, 3}, P{project.id, 2, 3},
                                           P{project.id, 3, 3}, std::nullopt};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(model->offlineFileIds(), (QSet<qint64>{*first.fileId, -1'000'000'003}));
    EXPECT_TRUE(model->downloadingProjects().isEmpty());
    EXPECT_TRUE(env.exists(QStringLiteral("offline/case-file-%1.pdf").arg(*first.fileId)));
    EXPECT_TRUE(env.exists(QStringLiteral("offline/case-file--1000000003.pdf")));
    EXPECT_EQ(QDir(env.documentsFile("offline")).entryList(QDir::Files).size(), 2)
        << "nothing left of the failure";
    for (const auto& request : requestsTo("GET", "/files/"))
        EXPECT_FALSE(request.hasHeader("Authorization")) << "downloads carry no token";

    EXPECT_TRUE(model->isAvailableOffline(first));
    EXPECT_FALSE(model->isAvailableOffline(second));
    EXPECT_TRUE(model->isAvailableOffline(local));
    EXPECT_FALSE(model->isAvailableOffline(makeDocument(QStringLiteral("nothing"))));
    EXPECT_TRUE(model->hasOfflinePending(project.id));
    EXPECT_FALSE(model->hasOfflinePending(QUuid::createUuid()));

    // The next run takes only what is missing.
    server().clearRequests();
    await(model->downloadCaseOffline(project.id));
    EXPECT_EQ(countOf("GET", "/files/"), 1);
    EXPECT_FALSE(model->hasOfflinePending(project.id));
}

TEST_F(LibraryOffline, NothingToCopyPublishesNothing) {
    const LibraryDocument copied = caseFile(QStringLiteral("copied"));
    env.writeFile(QStringLiteral("offline/case-file-%1.pdf").arg(*copied.fileId), "%PDF-old");
    const LibraryProject project =
        makeProject(QStringLiteral("P"), {copied, localPdf(QStringLiteral("local"))});
    loadLibrary({project});
    SignalCount progress(model.get(), &ReaderModel::offlineProgressChanged);
    SignalCount downloading(model.get(), &ReaderModel::downloadingProjectsChanged);
    await(model->downloadCaseOffline(project.id));
    EXPECT_EQ(progress.count, 0);
    EXPECT_EQ(downloading.count, 0);
    EXPECT_EQ(countOf("GET", "/files/"), 0);
    EXPECT_FALSE(model->offlineFileIds().contains(*copied.fileId))
        << "a copy found on disk is skipped, not added";

    // The cache returns an existing copy without a request, whatever the link.
    const auto url = await(model->documentCache().download(
        *copied.fileId, QUrl("https://elsewhere.example/x.pdf"), model->network()));
    ASSERT_TRUE(url.hasValue());
    EXPECT_EQ(*url, QUrl::fromLocalFile(
                        env.documentsFile(QStringLiteral("offline/case-file-%1.pdf").arg(*copied.fileId))));
    EXPECT_EQ(requests().size(), 0u);
}

TEST_F(LibraryOffline, OneRunPerProject) {
    library().setSlowDownload(2048, 30);
    const LibraryDocument slow = caseFile(QStringLiteral("slow"), standin::DownloadMode::Slow);
    const LibraryProject project = makeProject(QStringLiteral("P"), {slow});
    loadLibrary({project});
    auto run = model->downloadCaseOffline(project.id);
    EXPECT_TRUE(model->isDownloadingOffline(project.id));
    await(model->downloadCaseOffline(project.id));
    EXPECT_TRUE(model->isDownloadingOffline(project.id)) << "the second call returned at once";
    await(std::move(run));
    EXPECT_EQ(countOf("GET", "/files/"), 1);
    EXPECT_FALSE(model->isDownloadingOffline(project.id));
    EXPECT_TRUE(model->offlineFileIds().contains(*slow.fileId));
}

TEST_F(LibraryOffline, BrokenDownloadLeavesNoPartialFile) {
    struct Case {
        const char* name;
        standin::DownloadMode mode;
        std::optional<FaultRule> fault;
        DocumentCache::Error::Kind kind;
        qint64 maxBytes = DocumentDownload::maxBytes;
    };
    const Case cases[] = {
        {"dropped midway", standin::DownloadMode::FailMidway, std::nullopt,
         DocumentCache::Error::Kind::Network},
        {"500", standin::DownloadMode::Normal, FaultRule::reply("GET", "", 500, "oops"),
         DocumentCache::Error::Kind::BadResponse},
        {"closed", standin::DownloadMode::Normal, FaultRule::closeConnection("GET", ""),
         DocumentCache::Error::Kind::Network},
        // Qt's default policy followed this to the other host and saved what it sent as the copy.
        {"redirected to another host", standin::DownloadMode::Normal,
         FaultRule::redirect("GET", "", 302, "http://192.0.2.1/evil.pdf"),
         DocumentCache::Error::Kind::RefusedURL},
        {"larger than allowed", standin::DownloadMode::Normal, std::nullopt,
         DocumentCache::Error::Kind::TooLarge, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryDocument d = caseFile(QString::fromLatin1(c.name), c.mode);
        if (c.fault) {
            FaultRule rule = *c.fault;
            rule.path = d.url->path();
            faults().add(rule.persistent()); // the network layer may retry a closed connection once
        }
        DocumentCache cache(env.documents(), c.maxBytes);
        const auto result = await(cache.download(*d.fileId, *d.url, model->network()));
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().kind, c.kind);
        if (c.kind == DocumentCache::Error::Kind::BadResponse)
            EXPECT_EQ(result.error().status, 500);
        EXPECT_TRUE(QDir(env.documentsFile("offline")).entryList(QDir::Files).isEmpty());
        faults().clear();
    }
}

TEST_F(LibraryOffline, ARunCutOffByTheModelClosingEndsAndLeavesNoFile) {
    const LibraryDocument d = caseFile(QStringLiteral("held"));
    const int held = faults().add(FaultRule::hold("GET", d.url->path()));
    const LibraryProject project = makeProject(QStringLiteral("P"), {d});
    loadLibrary({project});
    bool ended = false;
    [](ReaderModel* m, QUuid id, bool* done) -> QCoro::Task<> {
        co_await m->downloadCaseOffline(id);
        *done = true;
    }(model.get(), project.id, &ended);
    ASSERT_TRUE(waitUntil([&] { return faults().held(held) == 1; }));

    // The model and its network manager go while the file is on its way: the run's coroutines are
    // woken by the reply's end and finish, rather than wait for a reply that no longer exists.
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(QDir(env.documentsFile("offline")).entryList(QDir::Files).isEmpty());
    faults().release(held);
}

TEST_F(LibraryOffline, LinksThatAreNeitherHttpsNorLoopbackAreNotFetched) {
    const auto result =
        await(model->documentCache().download(9, QUrl("http://files.example/9.pdf"), model->network()));
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().kind, DocumentCache::Error::Kind::RefusedURL);
}

// A slow disk: the copy's chunks are written and committed on the pool while the window's thread
// goes on, and none is larger than the read-ahead bound.
TEST_F(LibraryOffline, TheCopyIsWrittenOnThePoolWhileTheWindowGoesOn) {
    QByteArray body(3 * DocumentDownload::readAheadBytes + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + i / 977);
    body.replace(0, 5, "%PDF-");
    const LibraryDocument d = caseFile(QStringLiteral("large"), standin::DownloadMode::Normal, body);
    QThread* const windowThread = QThread::currentThread();
    QSemaphore disk;
    const auto freeDisk = qScopeGuard([&] { disk.release(1'000'000); });
    std::atomic<int> writes = 0;
    std::atomic<bool> onWindowThread = false;
    std::atomic<qint64> largest = 0;
    const DocumentCache cache(env.documents(), DocumentDownload::maxBytes,
                              [&](QFileDevice& file, const QByteArray& chunk) {
                                  onWindowThread = onWindowThread || QThread::currentThread() == windowThread;
                                  largest = std::max<qint64>(largest, chunk.size());
                                  ++writes;
                                  if (QThread::currentThread() != windowThread)
                                      disk.acquire();
                                  return file.write(chunk);
                              });
    std::optional<Result<QUrl, DocumentCache::Error>> result;
    [](const DocumentCache& c, const LibraryDocument& doc, QNetworkAccessManager& network,
       std::optional<Result<QUrl, DocumentCache::Error>>& out) -> QCoro::Task<> {
        out = co_await c.download(*doc.fileId, *doc.url, network);
    }(cache, d, model->network(), result);

    // The disk holds the first chunk; this wait runs the window's event loop all the while.
    ASSERT_TRUE(waitUntil([&] { return writes >= 1; }));
    EXPECT_FALSE(result);
    EXPECT_FALSE(env.exists(QStringLiteral("offline/case-file-%1.pdf").arg(*d.fileId)));
    disk.release(1'000'000);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->hasValue()) << int(result->error().kind);
    EXPECT_TRUE(env.readFile(QStringLiteral("offline/case-file-%1.pdf").arg(*d.fileId)) == body);
    EXPECT_FALSE(onWindowThread);
    EXPECT_LE(largest, DocumentDownload::readAheadBytes);
}

// A copy of tens of megabytes, saved as after sign-in: the download waits on the disk again and
// again, each time resuming just as the pool finishes the last write. Qt 6.4 could run a write twice
// when it was chained onto a step finishing at that moment, and the second run crashed the pool.
TEST_F(LibraryOffline, ALargeCopyIsSavedWholeThroughManyWaitsOnTheDisk) {
    QByteArray body(48 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + i / 977);
    body.replace(0, 5, "%PDF-");
    const LibraryDocument d = caseFile(QStringLiteral("large"), standin::DownloadMode::Normal, body);
    const DocumentCache cache(env.documents());
    const auto result = await(cache.download(*d.fileId, *d.url, model->network()));
    ASSERT_TRUE(result.hasValue()) << qPrintable(result.error().description);
    EXPECT_TRUE(env.readFile(QStringLiteral("offline/case-file-%1.pdf").arg(*d.fileId)) == body);
}

// A copy that cannot be written fails with the file's reason and leaves nothing behind.
TEST_F(LibraryOffline, ACopyTheDiskRefusesFailsAndLeavesNothing) {
    const LibraryDocument d = caseFile(QStringLiteral("refused"));
    const DocumentCache cache(env.documents(), DocumentDownload::maxBytes,
                              [](QFileDevice&, const QByteArray&) -> qint64 { return -1; });
    const auto result = await(cache.download(*d.fileId, *d.url, model->network()));
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().kind, DocumentCache::Error::Kind::File);
    EXPECT_TRUE(QDir(env.documentsFile("offline")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
