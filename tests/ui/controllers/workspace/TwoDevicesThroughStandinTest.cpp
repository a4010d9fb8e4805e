#include "AsyncTest.h"
#include "ParkedClock.h"
#include "StandinFixture.h"
#include "sync/api/APISyncTransport.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two devices of one account, each with its own snapshot file, sync one project through the
// stand-in backend over loopback, as the library model wires them.
class TwoDevicesThroughStandin : public StandinFixture {
protected:
    QTemporaryDir folder;
    const QUuid projectId = QUuid::createUuid();
    const QUuid documentId = QUuid::createUuid();
    QString bearer;

    void SetUp() override {
        StandinFixture::SetUp();
        bearer = token(QStringLiteral("advocate-1"));
    }

    std::unique_ptr<WorkspaceController> device(const QString& file) {
        const QString issued = bearer;
        TokenProvider provider = [issued]() -> QCoro::Task<std::optional<QString>> {
            co_return issued;
        };
        auto transport = std::make_shared<APISyncTransport>(baseUrl(), provider);
        const QUuid id = projectId;
        WorkspaceController::ProvisionSpace provision = [transport, id]() {
            return transport->ensureSpace(id, QStringLiteral("Matter"));
        };
        // Pushes only when the test syncs: none starts by itself while the test runs.
        return std::make_unique<WorkspaceController>(projectId, projectId, folder.filePath(file), transport,
                                                     provision, std::make_shared<ParkedClock>());
    }
};

TEST_F(TwoDevicesThroughStandin, AHighlightMadeOnOneDeviceAppearsOnTheOther) {
    auto laptop = device(QStringLiteral("laptop.json"));
    auto desktop = device(QStringLiteral("desktop.json"));
    // Each device's sync is awaited here; load() would start one without waiting for it.
    await(laptop->sync());
    await(desktop->sync());

    const ReaderAnnotation highlight{.id = QUuid::createUuid(),
                                     .kind = ReaderAnnotation::Kind::Highlight,
                                     .pageIndex = 2,
                                     .quads = {Quad{72, 600, 240, 14}, Quad{72, 584, 180, 14}},
                                     .colorHex = QStringLiteral("#FFD60A"),
                                     .quote = QStringLiteral("the power under Section 482")};
    await(laptop->addDocumentHighlight(highlight, documentId));
    EXPECT_TRUE(await(desktop->documentAnnotations(documentId)).isEmpty());

    // load() starts the sync without waiting for it; wait for each device's sync to finish.
    await(laptop->sync());
    await(desktop->sync());
    const QList<ReaderAnnotation> seen = await(desktop->documentAnnotations(documentId));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].id, highlight.id);
    EXPECT_EQ(seen[0].pageIndex, 2);
    EXPECT_EQ(seen[0].quads, highlight.quads);
    EXPECT_EQ(seen[0].quote, highlight.quote);

    // The space was registered once per device before its first sync.
    int registrations = 0;
    for (const auto& request : requests())
        registrations +=
            request.method == QStringLiteral("POST") && request.path == QStringLiteral("/api/reader/spaces");
    EXPECT_EQ(registrations, 2);
}

} // namespace
