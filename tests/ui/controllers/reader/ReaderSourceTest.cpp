#include "../library/LibraryBackendFixture.h"
#include "common/ReaderBindings.h"
#include "reader/ReaderDetailModel.h"
#include "workspace/WorkspaceController.h"

#include <QFile>

using standin::FaultRule;

namespace {

// A reading pane over documents of the stand-in's case files, with a Documents folder of its own.
class ReaderSource : public LibraryBackendTest {
protected:
    ReaderBindings bindings;
    QNetworkAccessManager network;
    std::shared_ptr<WorkspaceController> workspace =
        std::make_shared<WorkspaceController>(QUuid::createUuid(), QUuid::createUuid());

    std::unique_ptr<ReaderDetailModel> pane(const LibraryDocument& document, LocalFilePolicy files) {
        ReaderDetailModel::Environment environment{.clock = env.clock,
                                                   .settings = env.settings,
                                                   .cache = DocumentCache(env.documents()),
                                                   .network = &network,
                                                   .localFiles = std::move(files)};
        return std::make_unique<ReaderDetailModel>(
            ReaderDetailModel::Inputs{.document = document, .workspace = workspace}, bindings,
            std::move(environment));
    }
    std::unique_ptr<ReaderDetailModel> pane(const LibraryDocument& document) {
        return pane(document, LocalFilePolicy(env.documents()));
    }

    LibraryDocument caseFile() {
        const qint64 caseId =
            library().createCase(user(), {QStringLiteral("Case"), std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt});
        standin::CaseFileSeed seed;
        seed.displayName = QStringLiteral("Affidavit");
        const qint64 id = library().addCaseFile(user(), caseId, seed);
        return makeDocument(QStringLiteral("Affidavit"), QUrl(*library().caseFileUrl(user(), id)), id);
    }

    // The states the pane passes through while it resolves.
    static QList<ReaderOfflineState> resolvedStates(ReaderDetailModel& model) {
        QList<ReaderOfflineState> seen{model.offlineState()};
        QObject::connect(&model, &ReaderDetailModel::sourceChanged, &model, [&] {
            if (seen.last() != model.offlineState())
                seen.append(model.offlineState());
        });
        await(model.resolveSource(false));
        QObject::disconnect(&model, &ReaderDetailModel::sourceChanged, &model, nullptr);
        return seen;
    }
};

using S = ReaderOfflineState;

TEST_F(ReaderSource, AnImportedFileIsShownAtOnceAndCanBeShared) {
    const LibraryDocument local = localPdf(QStringLiteral("Imported"));
    auto model = pane(local);
    EXPECT_EQ(resolvedStates(*model), QList<S>{S::Ready});
    EXPECT_EQ(model->pdfSource(), DocumentSource::local(*local.url));
    EXPECT_EQ(model->shareableFile(), local.url);
}

TEST_F(ReaderSource, ABackendFileIsDownloadedOnceWithoutTheTokenThenReadFromItsCopy) {
    const LibraryDocument remote = caseFile();
    auto first = pane(remote);
    EXPECT_EQ(resolvedStates(*first), (QList<S>{S::Ready, S::Downloading, S::Ready}));
    const QUrl copy = QUrl::fromLocalFile(
        env.documentsFile(QStringLiteral("offline/case-file-%1.pdf").arg(*remote.fileId)));
    EXPECT_EQ(first->pdfSource(), DocumentSource::local(copy));
    EXPECT_EQ(first->shareableFile(), copy) << "the offline copy, never the link";
    ASSERT_EQ(countOf("GET", "/files/"), 1);
    EXPECT_FALSE(requestsTo("GET", "/files/")[0].hasHeader("Authorization"));

    // The next pane shows the copy at once, also with the network gone.
    faults().add(FaultRule::closeConnection("GET", remote.url->path()).persistent());
    auto second = pane(remote);
    EXPECT_EQ(resolvedStates(*second), QList<S>{S::Ready});
    EXPECT_EQ(second->pdfSource(), DocumentSource::local(copy));
    EXPECT_EQ(countOf("GET", "/files/"), 1);
}

TEST_F(ReaderSource, WithoutAConnectionTheFileIsUnavailableUntilTryAgainSucceeds) {
    const LibraryDocument remote = caseFile();
    const int down = faults().add(FaultRule::closeConnection("GET", remote.url->path()).persistent());
    auto model = pane(remote);
    EXPECT_EQ(resolvedStates(*model), (QList<S>{S::Ready, S::Downloading, S::Unavailable}));
    EXPECT_FALSE(model->pdfSource());

    faults().remove(down);
    model->retryDownload();
    EXPECT_EQ(model->offlineState(), S::Downloading);
    ASSERT_TRUE(waitUntil([&] { return model->offlineState() != S::Downloading; }));
    EXPECT_EQ(model->offlineState(), S::Ready);
    ASSERT_TRUE(model->pdfSource());
    EXPECT_TRUE(QFile::exists(model->pdfSource()->url.toLocalFile()));
}

TEST_F(ReaderSource, AFailedReplyIsUnavailableToo) {
    const LibraryDocument remote = caseFile();
    faults().add(FaultRule::reply("GET", remote.url->path(), 404, "{}"));
    auto model = pane(remote);
    await(model->resolveSource(false));
    EXPECT_EQ(model->offlineState(), S::Unavailable);
}

TEST_F(ReaderSource, DocumentsWithoutAUsableAddressShowNothing) {
    const LibraryDocument remote = caseFile();
    env.writeFile(QStringLiteral("offline/case-file-%1.pdf").arg(*remote.fileId), pdfBytes());
    env.writeFile(QStringLiteral("Private/tax-return.pdf"), pdfBytes());
    QFile::link(env.documentsFile(QStringLiteral("Private/tax-return.pdf")),
                env.documentsFile(QStringLiteral("imports/link.pdf")));

    const struct {
        const char* name;
        std::optional<QUrl> url;
        std::optional<qint64> fileId;
    } cases[] = {
        {"no URL, though its file has a copy", std::nullopt, remote.fileId},
        {"plain http elsewhere", QUrl(QStringLiteral("http://files.example.in/a.pdf")), std::nullopt},
        {"another scheme", QUrl(QStringLiteral("ftp://files.example.in/a.pdf")), std::nullopt},
        {"a file outside the app's folders",
         QUrl::fromLocalFile(env.documentsFile(QStringLiteral("Private/tax-return.pdf"))), std::nullopt},
        {"a way out through ..",
         QUrl::fromLocalFile(env.documentsFile(QStringLiteral("imports/../Private/tax-return.pdf"))),
         std::nullopt},
        {"a link out of imports", QUrl::fromLocalFile(env.documentsFile(QStringLiteral("imports/link.pdf"))),
         std::nullopt},
    };
    for (const auto& c : cases) {
        LibraryDocument d = makeDocument(QStringLiteral("D"), c.url, c.fileId);
        auto model = pane(d);
        await(model->resolveSource(false));
        EXPECT_FALSE(model->pdfSource()) << c.name;
        EXPECT_EQ(model->offlineState(), S::Ready) << c.name;
    }
    EXPECT_EQ(countOf("GET", "/files/"), 0);
}

TEST_F(ReaderSource, ANetworkAddressWithoutAFileIdIsReadFromTheNetworkAndAPickedFileWhereItLies) {
    const QUrl link(QStringLiteral("https://judgments.example.in/2024/123.pdf"));
    auto remote = pane(makeDocument(QStringLiteral("Judgment"), link));
    await(remote->resolveSource(false));
    EXPECT_EQ(remote->pdfSource(), DocumentSource::remote(link));
    EXPECT_EQ(remote->offlineState(), S::Ready);

    env.writeFile(QStringLiteral("Desk/picked.pdf"), pdfBytes());
    const QString picked = env.documentsFile(QStringLiteral("Desk/picked.pdf"));
    LocalFilePolicy files(env.documents());
    files.allowPicked(picked);
    auto local = pane(makeDocument(QStringLiteral("Picked"), QUrl::fromLocalFile(picked)), files);
    await(local->resolveSource(false));
    EXPECT_EQ(local->pdfSource(), DocumentSource::local(QUrl::fromLocalFile(picked)));
}

} // namespace
