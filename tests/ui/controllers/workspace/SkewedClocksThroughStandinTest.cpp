#include "AsyncTest.h"
#include "StandinFixture.h"
#include "core/ServerAlignedClock.h"
#include "sync/api/APISyncTransport.h"
#include "sync/workspace/WireTime.h"
#include "workspace/WorkspaceController.h"

#include <gtest/gtest.h>

namespace {

// Two devices sync one project through the stand-in, each stamping edits with its own clock
// brought to the backend's by the replies' "Date", as the library model wires them. One device's
// clock is ten minutes off. The server's clock and both device clocks move together.
class SkewedClocksThroughStandin : public StandinFixture {
protected:
    const QUuid projectId = QUuid::createUuid();
    QUuid objectId;
    QString bearer;

    struct Device {
        std::shared_ptr<ManualClock> local;
        std::unique_ptr<WorkspaceController> controller;
    };

    void SetUp() override {
        StandinFixture::SetUp();
        bearer = token(QStringLiteral("advocate-1"));
    }

    Device device(qint64 skewMs) {
        const QString issued = bearer;
        TokenProvider provider = [issued]() -> QCoro::Task<std::optional<QString>> {
            co_return issued;
        };
        auto transport = std::make_shared<APISyncTransport>(baseUrl(), provider);
        Device d;
        d.local = std::make_shared<ManualClock>(server().context().now().addMSecs(skewMs));
        auto aligned = std::make_shared<ServerAlignedClock>(d.local);
        transport->setServerClock(aligned);
        d.controller =
            std::make_unique<WorkspaceController>(projectId, projectId, WorkspaceStore::create(), transport,
                                                  WorkspaceController::ProvisionSpace{}, aligned);
        return d;
    }

    void pass(std::initializer_list<Device*> devices, qint64 ms) {
        server().context().advanceClockMs(ms);
        for (Device* d : devices)
            d->local->advance(std::chrono::milliseconds(ms));
    }

    std::optional<QString> text(const Device& d) const {
        const auto o = d.controller->store()->object(objectId);
        return o ? o->text : std::nullopt;
    }
};

TEST_F(SkewedClocksThroughStandin, TheLaterEditWinsWhicheverDeviceIsTenMinutesOff) {
    struct Case {
        const char* name;
        qint64 skewMs; // of the device that edits first
        bool skewedEditsFirst;
    };
    const Case cases[] = {
        {"a fast device edits first", 600'000, true},
        {"a slow device edits last", -600'000, false},
        {"a fast device edits last", 600'000, false},
        {"a slow device edits first", -600'000, true},
    };
    for (const Case& c : cases) {
        objectId = QUuid::createUuid();
        Device skewed = device(c.skewMs);
        Device right = device(0);
        Device& first = c.skewedEditsFirst ? skewed : right;
        Device& second = c.skewedEditsFirst ? right : skewed;

        await(first.controller->sync());
        // A bookmark's title: a text set whole, which the later edit replaces (the typed text of a
        // note or comment is merged instead).
        WorkspaceObject note =
            WorkspaceObject::note(projectId, projectId, QStringLiteral("draft"), CanvasRect{0, 0, 100, 100},
                                  WireTime::truncated(server().context().now()), objectId);
        note.kind = WorkspaceObjectKind::bookmark;
        await(first.controller->store()->upsert(note));
        await(first.controller->sync());
        await(second.controller->sync());
        ASSERT_EQ(text(second), QStringLiteral("draft")) << c.name;

        // Each edits without having seen the other's edit; the second edit comes 20 s later.
        pass({&skewed, &right}, 5'000);
        await(first.controller->updateNoteText(objectId, QStringLiteral("earlier")));
        pass({&skewed, &right}, 20'000);
        await(second.controller->updateNoteText(objectId, QStringLiteral("later")));
        await(first.controller->sync());
        await(second.controller->sync());
        await(first.controller->sync());

        EXPECT_EQ(text(first), QStringLiteral("later")) << c.name;
        EXPECT_EQ(text(second), QStringLiteral("later")) << c.name;
        const auto stamped = first.controller->store()->object(objectId)->updatedAt;
        EXPECT_LE(std::abs(stamped.secsTo(server().context().now())), 2) << c.name;
        pass({&skewed, &right}, 60'000); // the next case starts a minute later
    }
}

} // namespace
