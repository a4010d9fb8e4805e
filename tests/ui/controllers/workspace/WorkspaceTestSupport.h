/*
 * Support for tests of the workspace controller: a fixture builds controllers over snapshot files
 * in a fresh temporary folder, all sharing one manual clock, and offers builders for anchors,
 * reader annotations and store objects. A counter tallies each kind of change signal a controller
 * emits. Free helpers read the snapshot file back the way the store does and wait for tasks that
 * were started without being awaited. Tests usually make or load a controller, put or add objects,
 * tick the clock, then inspect the store, its outbox or the file.
 */
#pragma once

#include "AsyncTest.h"
#include "core/Clock.h"
#include "sync/workspace/FakeServerTransport.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "workspace/WorkspaceController.h"

#include <QObject>
#include <QRectF>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Counts the change signals of one controller.
struct ChangeCounter {
    int cards = 0, links = 0, inkObjects = 0, crossRefs = 0, bookmarks = 0, brief = 0;

    // The connections have no context object and capture this, so the counter must stay alive for
    // as long as the controller can emit.
    explicit ChangeCounter(WorkspaceController& c) {
        QObject::connect(&c, &WorkspaceController::cardsChanged, [this] { ++cards; });
        QObject::connect(&c, &WorkspaceController::linksChanged, [this] { ++links; });
        QObject::connect(&c, &WorkspaceController::inkObjectsChanged, [this] { ++inkObjects; });
        QObject::connect(&c, &WorkspaceController::crossRefsChanged, [this] { ++crossRefs; });
        QObject::connect(&c, &WorkspaceController::bookmarksChanged, [this] { ++bookmarks; });
        QObject::connect(&c, &WorkspaceController::briefChanged, [this] { ++brief; });
    }
    // Sums the six tallies: one cardsChanged and one linksChanged give 2.
    int total() const { return cards + links + inkObjects + crossRefs + bookmarks + brief; }
};

// A controller over a snapshot file in a fresh temporary folder, on a clock that moves only when
// the test says so.
class WorkspaceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Shared by every controller this fixture makes, so one tick moves them all.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const QUuid projectId = QUuid::createUuid();
    const QUuid docA = QUuid::createUuid();
    const QUuid docB = QUuid::createUuid();

    QString path(const QString& name = QStringLiteral("ws.json")) const { return dir.filePath(name); }

    std::unique_ptr<WorkspaceController> make(const QString& file = QStringLiteral("ws.json"),
                                              std::shared_ptr<SyncTransport> transport = nullptr,
                                              WorkspaceController::ProvisionSpace provision = {}) {
        // The project id is passed as both the project and the space id, matching object(), which
        // sets spaceId to projectId.
        return std::make_unique<WorkspaceController>(projectId, projectId, path(file), std::move(transport),
                                                     std::move(provision), clock);
    }

    std::unique_ptr<WorkspaceController> loaded(const QString& file = QStringLiteral("ws.json")) {
        auto c = make(file);
        // Awaited here, so the caller gets the controller only after its load task has finished.
        await(c->load());
        return c;
    }

    // Ten seconds by default; tick between two edits to give them different stamps.
    void tick(int seconds = 10) { clock->advance(std::chrono::seconds(seconds)); }

    static WorkspaceAnchor passage(QUuid doc, qint64 page, const QList<QRectF>& rects,
                                   std::optional<QString> quote = std::nullopt) {
        WorkspaceAnchor a{.documentId = doc, .pageIndex = page, .quoteExact = std::move(quote)};
        // One quad per rectangle, in order; no rectangles gives an anchor with no quads.
        for (const QRectF& r : rects)
            a.quads.append(WorkspaceAnchor::quad(r));
        return a;
    }
    static WorkspaceAnchor pageAnchor(QUuid doc, qint64 page) {
        return WorkspaceAnchor{.documentId = doc, .pageIndex = page};
    }
    static ReaderAnnotation annotation(qint64 page, QList<Quad> quads,
                                       QString color = QStringLiteral("#FFD60A"),
                                       std::optional<QString> quote = std::nullopt) {
        return ReaderAnnotation{.id = QUuid::createUuid(),
                                .kind = ReaderAnnotation::Kind::Highlight,
                                .pageIndex = page,
                                .quads = std::move(quads),
                                .colorHex = std::move(color),
                                .quote = std::move(quote)};
    }

    // An object put straight into the store (as if it had arrived from another device).
    WorkspaceObject object(WorkspaceObjectKind kind, CoordSpace space, QList<WorkspaceAnchor> anchors = {}) {
        // Stamped with the clock's current time at version 1.
        return WorkspaceObject{.id = QUuid::createUuid(),
                               .projectId = projectId,
                               .spaceId = projectId,
                               .kind = kind,
                               .coordSpace = space,
                               .anchors = std::move(anchors),
                               .updatedAt = clock->now(),
                               .version = 1};
    }
    // Goes straight to the store, not through the controller's own edit methods.
    void put(WorkspaceController& c, const WorkspaceObject& o) { await(c.store()->upsert(o)); }

    static int outboxEntriesFor(const WorkspaceController& c, QUuid id) {
        int n = 0;
        // Counts pending changes whose entityId matches; 0 means nothing waits to be pushed for
        // that object.
        for (const Change& change : c.store()->outbox())
            n += change.entityId == id;
        return n;
    }
    static QList<WorkspaceObject> ofKind(const WorkspaceController& c, WorkspaceObjectKind kind) {
        QList<WorkspaceObject> result;
        for (const WorkspaceObject& o : c.store()->allObjects())
            if (o.kind == kind)
                result.append(o);
        return result;
    }
};

// The snapshot on disk, read the way the store reads it; nothing when there is none or it fails.
inline std::optional<WorkspaceSnapshot> storedSnapshot(const QString& file) {
    // The file name is taken by value so the coroutine frame owns its copy.
    auto read = [](QString file) -> QCoro::Task<std::optional<WorkspaceSnapshot>> {
        auto loaded = co_await FileWorkspacePersistence(file).load();
        // The outer optional is empty when the load fails, the inner one when there is no
        // snapshot; both give nothing.
        if (!loaded || !loaded->has_value())
            co_return std::nullopt;
        co_return **loaded;
    };
    return await(read(file));
}

// Runs tasks started without waiting until `done` holds.
inline void settle(const std::function<bool()>& done) {
    // A failed wait records a fatal failure but returns only from settle, so the calling test goes
    // on unless it checks for one.
    ASSERT_TRUE(waitUntil(done));
}
