#pragma once

#include "AsyncTest.h"
#include "ParkedClock.h"
#include "StandinFixture.h"
#include "sync/api/APISyncTransport.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <memory>

// Devices of one account working on one project, each with a workspace file of its own in a
// temporary folder; all sync through the stand-in over loopback, as the library model wires them.
class SyncedDevicesFixture : public StandinFixture {
protected:
    QTemporaryDir folder;
    const QUuid projectId = QUuid::createUuid();
    QString bearer;

    void SetUp() override {
        StandinFixture::SetUp();
        bearer = token(QStringLiteral("advocate-1"));
    }

    // Without a clock of the test's own, a device pushes only when the test syncs it.
    std::shared_ptr<WorkspaceController> device(const QString& file, std::shared_ptr<Clock> clock = nullptr) {
        if (!clock)
            clock = std::make_shared<ParkedClock>();
        TokenProvider provider = [issued = bearer]() -> QCoro::Task<std::optional<QString>> {
            co_return issued;
        };
        auto transport = std::make_shared<APISyncTransport>(baseUrl(), provider);
        WorkspaceController::ProvisionSpace provision = [transport, id = projectId]() {
            return transport->ensureSpace(id, QStringLiteral("Matter"));
        };
        return std::make_shared<WorkspaceController>(projectId, projectId, folder.filePath(file), transport,
                                                     provision, std::move(clock));
    }

    // Runs one sync of its own once any sync under way (the one load() starts) has ended: a sync
    // asked for while another runs does nothing.
    static void syncNow(WorkspaceController& device) {
        ASSERT_TRUE(waitUntil([&] { return !device.engine()->isSyncing(); }));
        await(device.sync());
    }
};
