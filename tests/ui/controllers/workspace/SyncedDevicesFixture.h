#pragma once

#include "AsyncTest.h"
#include "ParkedClock.h"
#include "StandinFixture.h"
#include "sync/api/APISyncTransport.h"
#include "workspace/WorkspaceController.h"

#include <QCryptographicHash>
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
        auto controller = std::make_shared<WorkspaceController>(projectId, projectId, folder.filePath(file),
                                                                transport, provision, std::move(clock));
        controller->setDevice(deviceNumber(file));
        return controller;
    }

    // Each device its own number as a writer of free text, the same across its restarts (as the
    // program keeps it in its settings).
    static quint64 deviceNumber(const QString& file) {
        const QByteArray digest = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1);
        quint64 number = 0;
        for (int i = 0; i < 8; ++i)
            number = number << 8 | quint8(digest[i]);
        return number | 1;
    }

    // Runs one sync of its own once any sync under way (the one load() starts) has ended: a sync
    // asked for while another runs does nothing.
    static void syncNow(WorkspaceController& device) {
        ASSERT_TRUE(waitUntil([&] { return !device.engine()->isSyncing(); }));
        await(device.sync());
    }
};
