/*
 * Drives two devices that share one fake server through random interleavings of edits, syncs,
 * delayed network calls and delayed saves, then checks that both agree with the server.
 * RelayTransport parks each server call at a gate before and after it runs, and in-memory
 * persistence holds saves behind its own gate. Simulation's step picks at random which device acts
 * and which held call or save goes through. Afterwards drain releases everything, settle runs
 * unheld sync rounds, and expectConverged compares each store's objects, links, tombstones, cursor
 * and outbox with the server. A seeded generator makes each run repeatable.
 */
#include "WorkspaceFixtures.h"
#include "sync/workspace/FakeServerTransport.h"
#include "sync/workspace/SyncEngine.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// The shared server behind a slow network: each call waits at the gate before the server handles
// it and again before its reply arrives, so that edits, saves and the other device's syncs fall in
// between. With `hold` off, calls go straight through.
class RelayTransport final : public SyncTransport {
public:
    explicit RelayTransport(std::shared_ptr<FakeServerTransport> server) : m_server(std::move(server)) {}

    bool hold = true;
    fx::Gate gate;

    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid project, QList<Change> changes) override {
        if (hold)
            co_await gate.wait(QStringLiteral("push request"));
        auto reply = co_await m_server->push(project, std::move(changes));
        if (hold)
            co_await gate.wait(QStringLiteral("push reply"));
        co_return reply;
    }

    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid project, qint64 since) override {
        if (hold)
            co_await gate.wait(QStringLiteral("pull request"));
        auto reply = co_await m_server->pull(project, since);
        if (hold)
            co_await gate.wait(QStringLiteral("pull reply"));
        co_return reply;
    }

private:
    std::shared_ptr<FakeServerTransport> m_server;
};

// Holds everything one device owns. edits and syncs keep the started tasks alive, so drain can
// later wait for them and check that each sync succeeded.
struct Device {
    std::shared_ptr<fx::MemoryPersistence> memory; // null when the store is file-backed
    std::shared_ptr<WorkspaceStore> store;
    std::shared_ptr<RelayTransport> transport;
    std::unique_ptr<SyncEngine> engine;
    std::vector<QCoro::Task<>> edits;
    std::vector<QCoro::Task<Result<SyncOutcome, TransportFailure>>> syncs;

    // True when every started task has finished and nothing waits at a gate. The memory gate
    // counts only for in-memory devices.
    bool quiet() const {
        const auto ready = [](const auto& task) {
            return task.isReady();
        };
        return std::all_of(edits.begin(), edits.end(), ready) &&
               std::all_of(syncs.begin(), syncs.end(), ready) && transport->gate.pending() == 0 &&
               (!memory || memory->gate.pending() == 0);
    }
};

class Simulation {
public:
    // Builds both devices on the one shared server. With an empty folder each device gets
    // in-memory persistence with saves held; otherwise each gets its own snapshot file in that
    // folder.
    Simulation(unsigned seed, const QString& folder) : m_random(seed) {
        for (int d = 0; d < 2; ++d) {
            Device device;
            if (folder.isEmpty()) {
                device.memory = std::make_shared<fx::MemoryPersistence>();
                // Held saves wait at memory->gate, so step can let them finish out of step with
                // the edits that caused them.
                device.memory->holdSaves = true;
                device.store = WorkspaceStore::create(device.memory);
            } else {
                device.store = WorkspaceStore::forFile(filePath(folder, d));
            }
            device.transport = std::make_shared<RelayTransport>(m_server);
            device.engine = std::make_unique<SyncEngine>(fx::kProject, device.store, device.transport);
            m_devices.push_back(std::move(device));
        }
    }

    static QString filePath(const QString& folder, int device) {
        return folder + QStringLiteral("/tavrin-ws-device%1.json").arg(device);
    }

    // Rolls 0 to 99 and splits the range by action: 35% edit, 15% start a sync, 30% release a held
    // call, 13% release a held save, 3% reload, 4% run the event loop. On a file-backed device the
    // save rolls fall through to the reload branch.
    void step() {
        const int roll = pick(100);
        Device& device = m_devices[size_t(pick(2))];
        if (roll < 35)
            edit(device);
        else if (roll < 50)
            device.syncs.push_back(device.engine->sync());
        else if (roll < 80)
            releaseOne(device.transport->gate);
        else if (roll < 93 && device.memory)
            releaseOne(device.memory->gate);
        else if (roll < 96)
            device.edits.push_back(device.store->hydrate()); // a reopened document loads again
        else
            QCoreApplication::processEvents();
        // After every step, each outbox must hold at most one change per entity, whatever is still
        // in flight.
        for (const Device& d : m_devices)
            expectOneEntryPerEntity(d.store->outbox());
    }

    // Lets every held call and save through until nothing is in flight.
    void drain() {
        const auto quiet = [this] {
            return std::all_of(m_devices.begin(), m_devices.end(), [](auto& d) { return d.quiet(); });
        };
        // The release is repeated inside waitUntil because a released request can go on to park
        // again at its reply gate.
        ASSERT_TRUE(waitUntil([&] {
            for (Device& d : m_devices) {
                d.transport->gate.releaseAll();
                if (d.memory)
                    d.memory->gate.releaseAll();
            }
            return quiet();
        }));
        for (Device& d : m_devices) {
            ASSERT_TRUE(d.quiet());
            // Once everything is quiet, every sync started during the steps must have ended in
            // success.
            for (auto& sync : d.syncs)
                ASSERT_TRUE(await(std::move(sync)));
            d.syncs.clear();
            d.edits.clear();
        }
    }

    // Syncs the devices in turn, nothing held, until every outbox is empty and both have pulled all.
    void settle() {
        // With holds off each sync runs to the end. Repeated rounds let each device pull what the
        // other pushed after it last synced.
        for (Device& d : m_devices) {
            d.transport->hold = false;
            if (d.memory)
                d.memory->holdSaves = false;
        }
        for (int round = 0; round < 3; ++round)
            for (Device& d : m_devices)
                ASSERT_TRUE(await(d.engine->sync()));
    }

    const FakeServerTransport& server() const { return *m_server; }
    std::vector<Device>& devices() { return m_devices; }
    int edits() const { return m_editCount; }

private:
    // Uniform in 0 to n-1, drawn from the seeded generator.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Lets one randomly chosen waiting call through, and does nothing when none waits.
    void releaseOne(fx::Gate& gate) {
        if (gate.pending() > 0)
            gate.release(pick(gate.pending()));
    }

    // One user edit at a time that no other edit shares: a create, change or deletion of one of a
    // few objects and links that both devices work on.
    void edit(Device& device) {
        // Time moves forward 1 to 1500 ms per edit, so each edit is stamped later than every
        // earlier one.
        m_now = m_now.addMSecs(1 + pick(1500));
        ++m_editCount;
        // Kind 0 to 4 upserts object 1 to 8, 5 to 6 deletes one, 7 to 8 upserts link 20 to 23, and
        // 9 deletes a link.
        const int kind = pick(10);
        if (kind < 5) {
            const int n = 1 + pick(8);
            // Starts from the device's current copy when it has one, so version grows from what
            // that device last saw.
            WorkspaceObject o = device.store->object(fx::id(n)).value_or(fx::object(n, m_now));
            o.text = QStringLiteral("edit %1").arg(m_editCount);
            o.updatedAt = m_now;
            o.version += 1;
            // One time in three, the object also gets a single anchor on document 90 with a random
            // quad.
            if (pick(3) == 0)
                o.anchors = {
                    WorkspaceAnchor{.documentId = fx::id(90),
                                    .pageIndex = pick(5),
                                    .quads = {WorkspaceAnchor::quad(QRectF(pick(500), pick(700), 40, 12))}}};
            device.edits.push_back(device.store->upsert(o));
        } else if (kind < 7) {
            device.edits.push_back(device.store->deleteObject(fx::id(1 + pick(8)), m_now));
        } else if (kind < 9) {
            const int n = 20 + pick(4);
            WorkspaceLink l =
                device.store->link(fx::id(n)).value_or(fx::link(n, m_now, 1 + pick(8), 1 + pick(8)));
            l.updatedAt = m_now;
            l.version += 1;
            device.edits.push_back(device.store->upsert(l));
        } else {
            device.edits.push_back(device.store->deleteLink(fx::id(20 + pick(4)), m_now));
        }
    }

    static void expectOneEntryPerEntity(const QList<Change>& outbox) {
        QSet<QUuid> seen;
        for (const Change& c : outbox) {
            EXPECT_FALSE(seen.contains(c.entityId));
            seen.insert(c.entityId);
        }
    }

    std::mt19937 m_random;
    std::shared_ptr<FakeServerTransport> m_server = std::make_shared<FakeServerTransport>();
    std::vector<Device> m_devices;
    QDateTime m_now = fx::t(0);
    int m_editCount = 0;
};

void expectConverged(Simulation& sim) {
    const WorkspaceState& server = sim.server().state();
    for (size_t d = 0; d < sim.devices().size(); ++d) {
        const auto& store = *sim.devices()[d].store;
        EXPECT_TRUE(store.outbox().isEmpty()) << "device " << d;
        EXPECT_EQ(store.state().objects, server.objects) << "device " << d;
        EXPECT_EQ(store.state().links, server.links) << "device " << d;
        EXPECT_EQ(store.state().tombstones, server.tombstones) << "device " << d;
        EXPECT_EQ(store.cursor(), sim.server().seqCounter()) << "device " << d;
    }
}

// Runs eight seeds of 400 steps each. The size check makes sure enough edits reached the server
// for the run to test something.
TEST(Convergence, TwoDevicesAgreeWithTheServerAfterInterleavedEditsSyncsAndSaves) {
    for (unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        SCOPED_TRACE(seed);
        Simulation sim(seed, QString());
        for (int i = 0; i < 400; ++i)
            sim.step();
        sim.drain();
        sim.settle();
        expectConverged(sim);
        EXPECT_GT(sim.server().state().objects.size() + sim.server().state().tombstones.size(), 4u);
        for (auto& device : sim.devices()) {
            // Saves never overlapped, and the last one holds the state in memory.
            EXPECT_EQ(device.memory->mostRunning, 1);
            EXPECT_EQ(*device.memory->stored, device.store->snapshot());
        }
    }
}

// The same over real snapshot files written on the thread pool; afterwards each device restarts
// from its file and finds the converged workspace, an empty outbox and its cursor.
TEST(Convergence, FileBackedDevicesConvergeAndRestartFromTheirFiles) {
    for (unsigned seed : {4u, 7u}) {
        SCOPED_TRACE(seed);
        QTemporaryDir dir;
        {
            Simulation sim(seed, dir.path());
            for (int i = 0; i < 200; ++i)
                sim.step();
            sim.drain();
            sim.settle();
            expectConverged(sim);
            const WorkspaceState server = sim.server().state();
            const qint64 cursor = sim.server().seqCounter();
            // Drops the devices before reopening, so the checks run on fresh stores built only
            // from the files.
            sim.devices().clear();
            for (int d = 0; d < 2; ++d) {
                auto reopened = WorkspaceStore::forFile(Simulation::filePath(dir.path(), d));
                await(reopened->hydrate());
                EXPECT_EQ(reopened->state(), server) << "device " << d;
                EXPECT_TRUE(reopened->outbox().isEmpty());
                EXPECT_EQ(reopened->cursor(), cursor);
            }
        }
    }
}

} // namespace
