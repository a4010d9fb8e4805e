// How long one user's sync waits while another user pushes 120,000 changes to the stand-in on
// loopback. User B syncs again and again (a push of one change and the pull after it), timed
// request by request, first alone (the anchor) and then while user A's push runs; push_s is A's
// push, end to end. Each run reports B's median and longest sync alone and beside the push; three
// runs and their median.
// Run from a Release build folder:
//   ./bench/standin_push_bench --benchmark_counters_tabular=true
#include "Percentile.h"
#include "StandinServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <thread>

namespace {

constexpr int kPushChanges = 120'000;
constexpr int kAnchorSyncs = 40;

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString iso(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate);
}

// A highlight upsert as the client sends it.
QJsonObject upsert(const QString& space, qint64 at, int i) {
    const QString id = newId();
    const QJsonObject object{
        {"id", id},
        {"projectId", space},
        {"spaceId", space},
        {"kind", "highlight"},
        {"coordSpace", "document"},
        {"color", "#FFD60A"},
        {"anchors",
         QJsonArray{QJsonObject{{"documentId", space},
                                {"pageIndex", i % 300},
                                {"quads", QJsonArray{QJsonArray{72, 700, 492, 700, 72, 688, 492, 688}}}}}},
        {"updatedAt", iso(at)},
        {"version", 1}};
    return {
        {"entityType", "object"}, {"entityId", id}, {"op", "upsert"}, {"at", iso(at)}, {"object", object}};
}

std::string syncBody(const QString& space, qint64 cursor, const QJsonArray& changes) {
    return QJsonDocument(QJsonObject{{"spaceId", space}, {"cursor", cursor}, {"changes", changes}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

struct Backend {
    QTemporaryDir folder;
    std::unique_ptr<standin::StandinServer> server;

    Backend() {
        standin::StandinOptions options;
        options.dataDir = folder.path();
        server = std::make_unique<standin::StandinServer>(options);
        if (!server->start())
            qFatal("the stand-in did not start");
    }

    httplib::Result post(const QString& user, const std::string& body) {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(std::chrono::minutes(30));
        client.set_write_timeout(std::chrono::minutes(5));
        return client.Post(
            "/api/reader/sync",
            httplib::Headers{{"Authorization", "Bearer " + server->issueToken(user).toStdString()}}, body,
            "application/json");
    }
};

// One sync of user B: one new change pushed, then the pull after B's cursor; its time in ms.
double syncOfB(Backend& backend, const QString& space, qint64& at) {
    QElapsedTimer timer;
    timer.start();
    const auto reply =
        backend.post(QStringLiteral("user-b"), syncBody(space, 0, QJsonArray{upsert(space, ++at, 0)}));
    if (!reply || reply->status != 200)
        qFatal("user B's sync failed");
    return timer.nsecsElapsed() / 1e6;
}

void BM_OtherUsersSyncBesideA120000ChangePush(benchmark::State& state) {
    Backend backend;
    const QString spaceB = newId();
    qint64 atB = 1'740'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        const QString spaceA = newId();
        QJsonArray changes;
        for (int i = 0; i < kPushChanges; ++i)
            changes.append(upsert(spaceA, 1'740'000'000 + i, i));
        const std::string push = syncBody(spaceA, 0, changes);
        changes = {};

        std::vector<double> alone;
        for (int i = 0; i < kAnchorSyncs; ++i)
            alone.push_back(syncOfB(backend, spaceB, atB));

        std::atomic<bool> pushing{true};
        double pushSeconds = 0;
        std::thread pusher([&] {
            QElapsedTimer timer;
            timer.start();
            const auto reply = backend.post(QStringLiteral("user-a"), push);
            pushSeconds = timer.nsecsElapsed() / 1e9;
            if (!reply || reply->status != 200)
                qFatal("user A's push failed");
            pushing = false;
        });
        std::vector<double> beside;
        while (pushing)
            beside.push_back(syncOfB(backend, spaceB, atB));
        pusher.join();
        state.ResumeTiming();

        state.SetIterationTime(pushSeconds);
        state.counters["push_s"] = pushSeconds;
        state.counters["push_mb"] = double(push.size()) / (1024 * 1024);
        state.counters["b_syncs_beside"] = double(beside.size());
        state.counters["b_alone_median_ms"] = percentile(alone, 0.5);
        state.counters["b_alone_max_ms"] = percentile(alone, 1.0);
        state.counters["b_beside_median_ms"] = percentile(beside, 0.5);
        state.counters["b_beside_p99_ms"] = percentile(beside, 0.99);
        state.counters["b_beside_max_ms"] = percentile(beside, 1.0);
        backend.server->clearRequests();
    }
}

} // namespace

BENCHMARK(BM_OtherUsersSyncBesideA120000ChangePush)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
