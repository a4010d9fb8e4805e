#include "ApiTestSupport.h"
#include "SyncStore.h"
#include "sync/workspace/SyncEngine.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceStore.h"

#include <algorithm>
#include <random>

namespace {

// One device: its own store and engine, syncing through its own transport to the stand-in.
struct Device {
    std::shared_ptr<WorkspaceStore> store;
    // Built after the store, because the engine is constructed from that store.
    std::unique_ptr<SyncEngine> engine;
};

// Takes the list by value and orders it by id, so two stores can be compared, and indexed into,
// whatever order they return items in.
template <typename T> QList<T> sortedById(QList<T> list) {
    std::sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.id < b.id; });
    return list;
}

class ApiConvergence : public ApiTest, public ::testing::WithParamInterface<unsigned> {
protected:
    Device makeDevice() {
        Device device{WorkspaceStore::create(), nullptr};
        // Each engine is given the shared project, its own device's store and its own
        // APISyncTransport built from the fixture's transport().
        device.engine = std::make_unique<SyncEngine>(project, device.store,
                                                     std::make_shared<APISyncTransport>(transport()));
        return device;
    }

    // A failed ASSERT here only returns from this helper, so the scenario carries on. The failure
    // is still recorded for the test.
    void sync(Device& device) {
        auto outcome = await(device.engine->sync());
        ASSERT_TRUE(outcome.hasValue()) << describeResult(outcome);
    }

    // Each call moves now forward by 1 to 3 seconds. For example, 09:30:00 with a draw of 1
    // becomes 09:30:02. Because both devices share it, no two changes ever carry the same time.
    QDateTime tick(std::mt19937& random) {
        // Whole seconds, strictly increasing across both devices: the wire carries whole seconds.
        now = now.addSecs(1 + std::uniform_int_distribution<int>(0, 2)(random));
        return now;
    }

    // A coin flip picks a canvas comment card with a rect and text, or a document highlight with a
    // colour. The page is serial % 5, and every seventh serial gets ink bytes that include a zero
    // byte and 0xff. For example, serial 14 gives page 4 and ink "14" followed by 00 FF.
    WorkspaceObject newObject(std::mt19937& random, int serial) {
        const bool card = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        WorkspaceObject object{
            .id = QUuid::createUuid(),
            .projectId = project,
            .spaceId = project,
            .kind = card ? WorkspaceObjectKind::comment : WorkspaceObjectKind::highlight,
            .coordSpace = card ? CoordSpace::canvas : CoordSpace::document,
            .anchors = {WorkspaceAnchor{.documentId = document,
                                        .pageIndex = serial % 5,
                                        .quads = {WorkspaceAnchor::quad(QRectF(10, 20 + serial, 30.5, 5))},
                                        .quoteExact = QStringLiteral("passage %1").arg(serial)}},
            .updatedAt = tick(random),
            .version = 1,
        };
        if (card) {
            object.canvas = CanvasRect{1.5 * serial, 2, 200, 120};
            object.text = QStringLiteral("Card %1").arg(serial);
        } else {
            object.color = QStringLiteral("#FFD60A");
        }
        if (serial % 7 == 0)
            object.inkData = QByteArray::number(serial) + QByteArray("\x00\xff", 2);
        return object;
    }

    // Random edits, deletions, links and syncs on two devices, then a sync each way.
    void runScenario(unsigned seed, int steps) {
        // All choices are drawn from the seed, but ids come from QUuid::createUuid, so the items
        // picked by index differ from run to run.
        std::mt19937 random(seed);
        Device devices[2] = {makeDevice(), makeDevice()};
        int serial = 0;
        for (int step = 0; step < steps; ++step) {
            Device& device = devices[std::uniform_int_distribution<int>(0, 1)(random)];
            // Snapshots are sorted so that a drawn index picks a definite item.
            const QList<WorkspaceObject> objects = sortedById(device.store->allObjects());
            const QList<WorkspaceLink> links = sortedById(device.store->allLinks());
            // Draws an index in [0, size - 1]. Every caller checks first that the list is
            // non-empty.
            auto pick = [&](qsizetype size) {
                return std::uniform_int_distribution<qsizetype>(0, size - 1)(random);
            };
            // Draws 0 to 2 create (or always create when the device has no objects), 3 to 4 edit,
            // 5 deletes, 6 links (given two objects), and 7 deletes a link (given one). Every
            // other case, including 6 or 7 when their condition fails, syncs.
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            if (action <= 2 || objects.isEmpty()) {
                await(device.store->upsert(newObject(random, ++serial)));
            } else if (action <= 4) {
                // An edit raises the version and timestamp so that it wins over the older copy on
                // the other device.
                WorkspaceObject edited = objects.at(pick(objects.size()));
                edited.text = QStringLiteral("Edited at step %1").arg(step);
                edited.version += 1;
                edited.updatedAt = tick(random);
                await(device.store->upsert(edited));
            } else if (action == 5) {
                await(device.store->deleteObject(objects.at(pick(objects.size())).id, tick(random)));
            } else if (action == 6 && objects.size() >= 2) {
                // Source and destination are drawn independently, so a link may join an object to
                // itself.
                await(device.store->upsert(WorkspaceLink{.id = QUuid::createUuid(),
                                                         .projectId = project,
                                                         .spaceId = project,
                                                         .srcObjectId = objects.at(pick(objects.size())).id,
                                                         .dstObjectId = objects.at(pick(objects.size())).id,
                                                         .kind = WorkspaceLinkKind::mindmap,
                                                         .updatedAt = tick(random)}));
            } else if (action == 7 && !links.isEmpty()) {
                await(device.store->deleteLink(links.at(pick(links.size())).id, tick(random)));
            } else {
                sync(device);
            }
        }
        // Device 0 pushes first, device 1 then pushes its own changes and pulls everything, and
        // device 0 finally pulls device 1's changes.
        sync(devices[0]);
        sync(devices[1]);
        sync(devices[0]);

        const WorkspaceStore& a = *devices[0].store;
        const WorkspaceStore& b = *devices[1].store;
        EXPECT_TRUE(a.outbox().isEmpty());
        EXPECT_TRUE(b.outbox().isEmpty());
        EXPECT_FALSE(a.allObjects().isEmpty());
        EXPECT_EQ(sortedById(a.allObjects()), sortedById(b.allObjects())) << "seed " << seed;
        EXPECT_EQ(sortedById(a.allLinks()), sortedById(b.allLinks())) << "seed " << seed;
        EXPECT_EQ(a.tombstones(), b.tombstones()) << "seed " << seed;

        // What the server holds is what both devices hold.
        standin::SyncStore& serverSide = server().context().sync();
        const QString space = uuidText(project);
        for (const WorkspaceObject& object : a.allObjects()) {
            auto held = serverSide.entity(userId, space, "object", uuidText(object.id));
            ASSERT_TRUE(held.has_value()) << uuidText(object.id).toStdString();
            auto decoded = decodeWorkspaceObject(*held, DateCoding::Iso8601Seconds);
            ASSERT_TRUE(decoded.hasValue()) << decoded.error().description.toStdString();
            EXPECT_EQ(*decoded, object);
        }
        for (auto it = a.tombstones().begin(); it != a.tombstones().end(); ++it)
            EXPECT_FALSE(serverSide.entity(userId, space, "object", uuidText(it.key())).has_value());
    }

    const QUuid project = QUuid::createUuid();
    const QUuid document = QUuid::createUuid();
    // Starts on a whole second in UTC, so later ticks stay whole seconds.
    QDateTime now = QDateTime(QDate(2025, 1, 6), QTime(9, 30), Qt::UTC);
};

TEST_P(ApiConvergence, TwoDevicesConvergeThroughTheBackend) {
    // The shared space must exist on the backend before either device syncs into it.
    ASSERT_TRUE(await(transport().ensureSpace(project, QStringLiteral("Shared matter"))).hasValue());
    runScenario(GetParam(), 160);
}

// Each seed runs the full 160-step scenario as a separate instance.
INSTANTIATE_TEST_SUITE_P(Seeds, ApiConvergence, ::testing::Values(7u, 1234u, 99991u));

} // namespace
