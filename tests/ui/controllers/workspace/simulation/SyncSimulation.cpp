/*
 * Runs a schedule of device actions against a sync server and checks that the devices end up
 * agreeing with it without losing any durable edit. A World owns the devices. Each device is a
 * WorkspaceController whose persistence and transport hand their saves and requests back to the
 * world as parked coroutines held in two queues. Schedule actions edit objects, sync, move time,
 * jump a clock, crash a device or move one parked item on with a chosen fate. Afterwards heal
 * drains the queues and syncs every device until nothing moves, and check compares every device
 * with the server. generate draws random schedules, shrink cuts a failing one down, and checkSeed
 * reports it with a trace.
 */
#include "SyncSimulation.h"

#include "FaultRule.h"
#include "StandinContext.h"
#include "StandinDatabase.h"
#include "SyncStore.h"
#include "SyncWire.h"
#include "core/ServerAlignedClock.h"
#include "sync/api/APISyncTransport.h"
#include "sync/api/SyncEndpointCoding.h"
#include "sync/workspace/WireTime.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspacePersistence.h"
#include "sync/workspace/WorkspaceStore.h"
#include "workspace/WorkspaceController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QThreadPool>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <random>

namespace sim {

namespace {

// Owner name used for the server's store when no Http is given; with one, m_owner takes the
// context's owner instead.
const QString kOwner = QStringLiteral("simulated-user");
// Simulated server time at which an offline world starts; with an Http, now() reads the context's
// clock and this value is not used.
const QDateTime kStart(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
// Bound on a device's skew: jump clamps to it, so a skew of 170000 ms jumped by 60000 ms ends at
// 180000 ms, and generate draws large skews up to it either way.
constexpr qint64 kMaxSkewMs = 180'000;

// Builds a repeatable id from a group and a counter, so the same object index maps to the same id
// on every device. Only the low 16 bits of n go into the id, so n and n + 65536 give the same id.
QUuid numberedId(quint32 group, quint32 n) {
    return QUuid(group, 0x1000, 0x4000, 0x80, 0, 0, 0, 0, 0, quint8(n >> 8), quint8(n));
}

// Formats the offset of t from start as seconds and zero-padded milliseconds, for example 1286 ms
// after start gives "+1.286s".
QString timeText(const QDateTime& start, const QDateTime& t) {
    return QStringLiteral("+%1.%2s")
        .arg(start.msecsTo(t) / 1000)
        .arg(std::abs(start.msecsTo(t) % 1000), 3, 10, QChar(u'0'));
}

// A coroutine parked until the world resolves it.
struct Park {
    // Receives the suspended handle; each caller uses it to store the handle in its pending record
    // and move that record into a world queue, so the resolver can later resume it.
    std::function<void(std::coroutine_handle<>)> enlist;
    // Never ready, so an awaiting coroutine always suspends and only a world resolution resumes
    // it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { enlist(h); }
    void await_resume() const noexcept {}
};

class World;

// A device clock: the server's time plus the device's skew, each reading off by some jitter.
class DeviceClock final : public Clock {
public:
    // Each device gets its own seed, so the jitter drawn by now() repeats for the same schedule.
    DeviceClock(const World& world, qint64 skewMs, qint64 jitterMs, unsigned long long seed)
        : m_world(world), m_skewMs(skewMs), m_jitterMs(jitterMs), m_rng(seed) {}
    QDateTime now() const override;
    // A schedule moves time itself, so a wait (a failed save's retry) never ends: the schedule's own
    // saves decide what lands. Ending at once instead would retry a gone process's save forever.
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return m_parked.sleep(duration); }
    // Current skew in ms; jump changes it, and the trace reports it after a jump.
    qint64 skewMs() const { return m_skewMs; }
    // Only skew moves; jitter and the world's time are untouched, so a jump acts on this device
    // alone.
    void jump(qint64 byMs) { m_skewMs = std::clamp(m_skewMs + byMs, -kMaxSkewMs, kMaxSkewMs); }
    // checkClock widens its tolerance by twice this value.
    qint64 jitterMs() const { return m_jitterMs; }

private:
    // Held by reference: every reading starts from the world's true time.
    const World& m_world;
    qint64 m_skewMs;
    qint64 m_jitterMs;
    // Mutable because now() is const yet has to draw a jitter value on every reading.
    mutable std::mt19937_64 m_rng;
    // Used only by sleep; nothing in the world advances it.
    ManualClock m_parked;
};

// One change a device made, recorded by withEdits. It becomes durable when a save capturing it
// lands for the same incarnation, when the server receives a request carrying it, or, over HTTP,
// when markLogged finds it in the server's log.
struct Edit {
    int device = 0;
    Change change;
    bool durable = false;
};

// A write parked in m_saves until progress, drain, crash or the destructor resolves it.
struct PendingSave {
    int device = 0;
    // Process generation that issued the write; resolveSave drops its effects if the device has
    // restarted since.
    int incarnation = 0;
    QByteArray bytes;
    bool journal = false;      // a record for the device's journal, not a whole snapshot
    std::vector<int> captures; // edits this save makes durable
    // Resumed by resolveSave once *ok holds the result.
    std::coroutine_handle<> handle{};
    // Shared with the parkSave frame, which reads it after resuming, since the record itself is
    // destroyed by then.
    std::shared_ptr<bool> ok{};
};

// A request parked in m_calls. It starts at ToServer, serve turns it into ToDevice with a reply,
// and resolveCall ends it either with that reply or with a time-out.
struct PendingCall {
    enum class Stage { ToServer, ToDevice };
    int device = 0;
    int incarnation = 0;
    bool push = false;
    // Kept so serve can mark the sending device's matching edits durable.
    QList<Change> changes;
    QByteArray request;
    Stage stage = Stage::ToServer;
    QByteArray reply;
    // Server time at which serve answered, truncated as the wire carries it; resolveCall feeds it
    // to the device's clock.
    QDateTime serverDate;
    QDateTime left; // device clock when the request left
    // World's true time when the request left; resolveCall uses it to judge the round trip's
    // length.
    QDateTime sentTrue;
    std::coroutine_handle<> handle;
    // Filled by resolveCall before the handle is resumed, so call() always finds a value in it.
    std::shared_ptr<std::optional<Result<SyncResponse, TransportFailure>>> slot;
};

// One simulated device: the pieces that start() rebuilds on each launch plus what survives a
// crash, namely its file, journals, clock skew and edit counter.
struct Device {
    int index = 0;
    // Raised by each start and by the World destructor; anything tagged with an older value
    // belongs to a process that is gone.
    int incarnation = 0;
    // Raw device clock; the ServerAlignedClock below is built on it and learns the server's time
    // from replies.
    std::shared_ptr<DeviceClock> local;
    std::shared_ptr<ServerAlignedClock> clock;
    std::shared_ptr<WorkspaceStore> store;
    std::unique_ptr<WorkspaceController> controller;
    // Bytes of the last snapshot save that landed; load decodes it after a restart.
    std::optional<QByteArray> file;
    // Odd devices keep a journal of deltas as the program's files do: one journal per process, and
    // a new one after a failed write, whose cut-short record stays that journal's tail.
    QList<QByteArray> journals;
    // When set, the next journal write that reaches disk, whole or in part, opens a new journal
    // with a header.
    bool newJournal = true;
    // Indices into World::m_edits; saves started later capture the current list.
    std::vector<int> unsaved; // edits not yet durable
    // Once set it is never cleared, even by a crash, so checkClock skips this device for the rest
    // of the run.
    bool jumped = false;
    // Set by a timely reply in resolveCall, or by a successful HTTP call of the current
    // incarnation in callEnded.
    bool observed = false; // heard from the server in this incarnation
    // Counts this device's add and edit labels, so quotes and texts differ between edits.
    int edits = 0;
};

// Holds the devices, the server, every edit and the parked saves and calls, and drives them from
// the schedule.
class World {
public:
    World(const Schedule& schedule, bool trace, const Http* http);
    ~World();

    // Plays each action, stopping at the first violation, then heals and checks; returns a failure
    // text or nothing.
    std::optional<QString> play();
    // Lines filled by note only when tracing is on.
    QStringList trace;
    // Counts edits marked durable, which the test requires to be more than one.
    int durableEdits() const;
    // Counts crash actions played.
    int crashes = 0;

    // True server time: the HTTP context's clock when there is one, m_now otherwise.
    QDateTime now() const { return m_http ? m_http->context->now() : m_now; }
    // HttpTransport counts its calls here, and pump waits for the count to reach zero.
    void callStarted() { ++m_inFlight; }
    // Ends one counted call; only a success from the device's current incarnation marks it as
    // having heard from the server.
    void callEnded(int device, int incarnation, bool ok) {
        --m_inFlight;
        Device& d = m_devices[size_t(device)];
        if (ok && incarnation == d.incarnation)
            d.observed = true;
    }

    // Called by the simulated persistence and transport.
    QCoro::Task<Result<Done, PersistenceFailure>> save(int device, int incarnation,
                                                       WorkspaceSnapshot snapshot);
    // Parks a journal record for an odd device; see SimPersistence::appendsDeltas.
    QCoro::Task<Result<Done, PersistenceFailure>> append(int device, int incarnation, SnapshotDelta delta);
    // Shared tail of save and append: parks the write until it is resolved.
    QCoro::Task<Result<Done, PersistenceFailure>> parkSave(PendingSave pending);
    // Rebuilds a device's state from its file and journals.
    std::optional<WorkspaceSnapshot> load(int device) const;
    // Parks a request in m_calls until the world serves and resolves it.
    QCoro::Task<Result<SyncResponse, TransportFailure>> call(int device, int incarnation, bool push,
                                                             qint64 cursor, QList<Change> changes);

private:
    // Each trace line is prefixed with the time since start, e.g. "+2.032s d0 syncs".
    void note(const QString& line) {
        if (m_tracing)
            trace.append(QStringLiteral("%1 %2").arg(timeText(m_start, now()), line));
    }
    // Launches a new process for d; also used after a crash.
    void start(Device& d);
    // Drops d's process and unsaved edits, fails its parked saves and relaunches it.
    void crash(Device& d);
    // Plays one schedule action.
    void act(const Action& action);
    // Runs op and records as edits the outbox changes it made.
    void withEdits(Device& d, const std::function<void()>& op);
    // Moves one parked item on; index and fate choose which item and what happens to it.
    void progress(int index, int fate);
    // Lands or loses the save at position i and resumes its coroutine.
    void resolveSave(size_t i, bool ok);
    // Delivers a call's request to the server.
    void serve(PendingCall& call);
    // Ends the call at position i with its reply or a time-out and resumes its coroutine.
    void resolveCall(size_t i, bool deliver);
    // Resolves everything pending in its favour until nothing is left.
    bool drain();
    // Syncs every device repeatedly until nothing moves.
    std::optional<QString> heal();
    // Compares the devices with the server and every entity with its latest durable edit.
    std::optional<QString> check();
    // progress treats saves and calls as one list of this length, saves first.
    int pendingCount() const { return int(m_saves.size() + m_calls.size()); }
    // Runs the event loop for HTTP calls; see its definition.
    bool pump(int maxMs);
    // Marks as durable every edit found in the server's log.
    void markLogged();

    // Held by reference, so the schedule must outlive the world, as it does in run.
    const Schedule& m_schedule;
    bool m_tracing;
    const Http* m_http;
    QDateTime m_now = kStart;
    QDateTime m_start;
    // Set only when no Http is given; serverOf fills it with an in-memory database.
    std::unique_ptr<standin::StandinDatabase> m_db;
    std::unique_ptr<standin::SyncStore> m_ownServer;
    // Refers either to the context's store or to m_ownServer. It is initialised after m_db and
    // m_ownServer because it is declared after them, which lets serverOf assign into those two
    // first.
    standin::SyncStore& m_server;
    QString m_owner;
    // HTTP calls under way; pump and drain wait on it.
    int m_inFlight = 0;
    // A distinct space per world, so worlds run one after another on the same server do not share
    // data.
    QUuid m_space;
    std::vector<Device> m_devices;
    // Every edit of the run, indexed by Device::unsaved and PendingSave::captures.
    std::vector<Edit> m_edits;
    // Resolved by position; progress counts saves before calls.
    std::deque<PendingSave> m_saves;
    // Stays empty over HTTP, where HttpTransport never parks in the world.
    std::deque<PendingCall> m_calls;
    // Set when an invariant breaks; play returns it once the current action is done, and check
    // runs only if it is still empty.
    std::optional<QString> m_violation;
};

// Reads true time plus skew plus a uniform jitter in [-jitterMs, jitterMs]. For example, 10 s
// after start with skew -2000 and jitter 300, a reading falls between +7.7 s and +8.3 s.
QDateTime DeviceClock::now() const {
    qint64 jitter = 0;
    if (m_jitterMs > 0)
        jitter = std::uniform_int_distribution<qint64>(-m_jitterMs, m_jitterMs)(m_rng);
    return m_world.now().addMSecs(m_skewMs + jitter);
}

// Persistence of one device process: every write goes to the world with the device and incarnation
// fixed at construction, so writes of a gone process can be told apart.
class SimPersistence final : public WorkspacePersistence {
public:
    SimPersistence(World& world, int device, int incarnation)
        : m_world(world), m_device(device), m_incarnation(incarnation) {}
    QCoro::Task<Result<Done, PersistenceFailure>> save(WorkspaceSnapshot snapshot) override {
        return m_world.save(m_device, m_incarnation, std::move(snapshot));
    }
    QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> load() override {
        // Loading is never parked: it answers at once from the device's file and journals.
        co_return m_world.load(m_device);
    }
    // Odd devices append journal deltas and even ones write whole snapshots, so a run with two
    // devices exercises both paths.
    bool appendsDeltas() const override { return m_device % 2 == 1; }
    QCoro::Task<Result<Done, PersistenceFailure>> append(SnapshotDelta delta) override {
        return m_world.append(m_device, m_incarnation, std::move(delta));
    }

private:
    World& m_world;
    int m_device;
    int m_incarnation;
};

// Turns a device's pull and push into World::call, so they park until the world answers.
class SimTransport final : public SyncTransport {
public:
    SimTransport(World& world, int device, int incarnation)
        : m_world(world), m_device(device), m_incarnation(incarnation) {}
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid, qint64 since) override {
        auto reply = co_await m_world.call(m_device, m_incarnation, false, since, {});
        if (!reply)
            co_return std::move(reply).error();
        // The world answers in a single reply, so a pull always reports no further pages.
        co_return PullResult{.changes = reply->changes, .nextCursor = reply->nextCursor, .hasMore = false};
    }
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid, QList<Change> changes) override {
        auto reply = co_await m_world.call(m_device, m_incarnation, true, 0, std::move(changes));
        if (!reply)
            co_return std::move(reply).error();
        // The server's accepted ids arrive as a list and are turned into the set a push result
        // carries.
        PushResult result{.nextCursor = reply->nextCursor, .acceptedEntityIds = {}};
        for (const QUuid& id : reply->accepted)
            result.acceptedEntityIds.insert(id);
        co_return result;
    }

private:
    World& m_world;
    int m_device;
    int m_incarnation;
};

// Picks the server the world talks to: the HTTP context's store, or else a new in-memory database
// and store owned by the world through db and own.
standin::SyncStore& serverOf(const Http* http, std::unique_ptr<standin::StandinDatabase>& db,
                             std::unique_ptr<standin::SyncStore>& own) {
    if (http)
        return http->context->sync();
    db = std::make_unique<standin::StandinDatabase>(QStringLiteral(":memory:"));
    own = std::make_unique<standin::SyncStore>(*db, standin::StandinOptions().syncPageChanges);
    return *own;
}

// A device's APISyncTransport, counted while its calls are under way.
class HttpTransport final : public SyncTransport {
public:
    // Wraps a real APISyncTransport and tells the world when each call starts and ends, so pump
    // knows when the network is quiet.
    HttpTransport(World& world, int device, int incarnation, APISyncTransport api)
        : m_world(world), m_device(device), m_incarnation(incarnation), m_api(std::move(api)) {}
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid projectId, qint64 since) override {
        // World, device and incarnation are copied into the frame before the await, so the code
        // after resuming reads no member of the transport.
        World& world = m_world;
        const int device = m_device, incarnation = m_incarnation;
        // Counted before the request goes out, and ended whatever its result, so m_inFlight stays
        // balanced.
        world.callStarted();
        auto result = co_await m_api.pull(projectId, since);
        world.callEnded(device, incarnation, result.hasValue());
        co_return result;
    }
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid projectId, QList<Change> changes) override {
        World& world = m_world;
        const int device = m_device, incarnation = m_incarnation;
        world.callStarted();
        auto result = co_await m_api.push(projectId, std::move(changes));
        world.callEnded(device, incarnation, result.hasValue());
        co_return result;
    }

private:
    World& m_world;
    int m_device;
    int m_incarnation;
    APISyncTransport m_api;
};

// Reads the start time, gives the world a space id unique within the process, creates one clock
// per device from the setup, then starts every device.
World::World(const Schedule& schedule, bool tracing, const Http* http)
    : m_schedule(schedule), m_tracing(tracing), m_http(http), m_server(serverOf(http, m_db, m_ownServer)),
      m_owner(http ? http->owner : kOwner) {
    m_start = now();
    // Static, so the count carries across worlds and each run gets a new space id.
    static quint32 runs = 0;
    m_space = numberedId(0x5ace0000u + ++runs, 0);
    const Setup& setup = schedule.setup;
    for (int i = 0; i < setup.devices; ++i) {
        Device d;
        d.index = i;
        // Each device clock takes its skew from the setup and a seed derived from the schedule's
        // seed and the device index.
        d.local = std::make_shared<DeviceClock>(*this, setup.skewMs[size_t(i)], setup.jitterMs,
                                                schedule.seed * 31 + unsigned(i));
        m_devices.push_back(std::move(d));
    }
    // Devices start only once the vector is full, so the Device references start() takes stay
    // valid.
    for (Device& d : m_devices)
        start(d);
}

// Closes the world so that nothing it parked is left waiting.
World::~World() {
    // Let every parked coroutine finish (as failures), so that nothing outlives the world.
    for (Device& d : m_devices) {
        // With every controller gone and every incarnation raised, each parked save or call now
        // resolves as belonging to a gone process.
        d.controller.reset();
        ++d.incarnation;
    }
    if (m_http) {
        // Faults are cleared so that outstanding HTTP calls can finish while the loop is pumped
        // for up to a minute.
        m_http->context->faults().clear();
        pump(60'000);
    }
    // Work a sync left on the pool (a merge) resumes it through the event loop: here, not in the next
    // world, whose persistence its store would reach.
    do {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
    // Anything still parked is resolved as a failure, which resumes its coroutine instead of
    // leaking it.
    while (!m_saves.empty())
        resolveSave(0, false);
    while (!m_calls.empty())
        resolveCall(0, false);
}

// Counts edits whose durable flag is set by the end of the run.
int World::durableEdits() const {
    return int(std::count_if(m_edits.begin(), m_edits.end(), [](const Edit& e) { return e.durable; }));
}

// Launches a new process for d: a new incarnation, a new server-aligned clock that has observed
// nothing, and a new store, transport and controller, then loads from whatever reached disk.
void World::start(Device& d) {
    ++d.incarnation;
    // Each process writes its own journal, so the first write after a launch opens a new one.
    d.newJournal = true;
    d.observed = false;
    d.clock = std::make_shared<ServerAlignedClock>(d.local);
    d.store = WorkspaceStore::create(std::make_shared<SimPersistence>(*this, d.index, d.incarnation));
    std::shared_ptr<SyncTransport> transport;
    if (m_http) {
        APISyncTransport api(m_http->baseUrl, m_http->token, nullptr,
                             ApiTimeouts{.request = std::chrono::milliseconds(250)});
        api.setServerClock(d.clock);
        // The API transport adjusts this device's clock from the server's replies, as resolveCall
        // does offline.
        transport = std::make_shared<HttpTransport>(*this, d.index, d.incarnation, std::move(api));
    } else {
        transport = std::make_shared<SimTransport>(*this, d.index, d.incarnation);
    }
    // The same id is given for both space arguments, so every device works on the one space the
    // world checks.
    d.controller = std::make_unique<WorkspaceController>(m_space, m_space, d.store, std::move(transport),
                                                         WorkspaceController::ProvisionSpace{}, d.clock);
    // Reads back the file and journals through SimPersistence::load.
    d.controller->load();
}

// Simulates a process dying: edits not yet durable are dropped from tracking, and the device
// relaunches from disk.
void World::crash(Device& d) {
    ++crashes;
    note(QStringLiteral("d%1 crashes; %2 unsaved edits lost").arg(d.index).arg(d.unsaved.size()));
    // These edits can no longer land through a save; a request already sent can still make them
    // durable in serve.
    d.unsaved.clear();
    // The controller goes before the store it uses.
    d.controller.reset();
    d.store.reset();
    // Its saves in progress never land; requests already sent may still reach the server.
    for (size_t i = 0; i < m_saves.size();) {
        if (m_saves[i].device == d.index)
            resolveSave(i, false);
        else
            ++i;
    }
    // Relaunching raises the incarnation, so replies to calls from the dead process count as
    // arriving after their time-out.
    start(d);
}

// Rebuilds state from the snapshot file, skipped if it does not decode, then replays every journal
// in order on top. With no file and one journal, its deltas are applied to an empty snapshot.
std::optional<WorkspaceSnapshot> World::load(int device) const {
    const Device& d = m_devices[size_t(device)];
    std::optional<WorkspaceSnapshot> snapshot;
    if (d.file) {
        auto decoded = decodeWorkspaceSnapshot(QJsonDocument::fromJson(*d.file).object());
        if (decoded)
            snapshot = std::move(decoded).value();
    }
    if (d.journals.isEmpty())
        return snapshot;
    // Journals are applied to content built from the file's snapshot, or from an empty one.
    WorkspaceContent content = WorkspaceContent::from(snapshot.value_or(WorkspaceSnapshot{}));
    for (const QByteArray& journal : d.journals)
        for (const SnapshotDelta& delta : WorkspaceJournal::read(journal).records)
            content.apply(delta);
    return content.snapshot();
}

// Encodes the delta as one journal record; if encoding fails, the error is returned without
// parking anything.
QCoro::Task<Result<Done, PersistenceFailure>> World::append(int device, int incarnation,
                                                            SnapshotDelta delta) {
    auto record = WorkspaceJournal::encodeRecord(delta);
    if (!record)
        co_return record.error();
    PendingSave pending{.device = device,
                        .incarnation = incarnation,
                        .bytes = *record,
                        .journal = true,
                        .captures = m_devices[size_t(device)].unsaved};
    co_return co_await parkSave(std::move(pending));
}

QCoro::Task<Result<Done, PersistenceFailure>> World::save(int device, int incarnation,
                                                          WorkspaceSnapshot snapshot) {
    // Parks the snapshot as compact JSON bytes, the same form load decodes.
    PendingSave pending{.device = device,
                        .incarnation = incarnation,
                        .bytes = QJsonDocument(toJson(snapshot)).toJson(QJsonDocument::Compact),
                        .captures = m_devices[size_t(device)].unsaved};
    co_return co_await parkSave(std::move(pending));
}

// A write from a gone incarnation fails at once; any other write waits in m_saves and succeeds
// only if resolveSave reports it landed.
QCoro::Task<Result<Done, PersistenceFailure>> World::parkSave(PendingSave pending) {
    const Device& d = m_devices[size_t(pending.device)];
    // The result cell is created before pending is moved into the queue, so this frame keeps its
    // own pointer to it.
    auto ok = std::make_shared<bool>(false);
    if (pending.incarnation != d.incarnation)
        co_return PersistenceFailure{QStringLiteral("the process is gone")};
    pending.ok = ok;
    // The callback runs inside await_suspend while pending still lives in this frame, and moves it
    // with its handle into m_saves.
    Park park{[this, &pending](std::coroutine_handle<> h) {
        pending.handle = h;
        m_saves.push_back(std::move(pending));
    }};
    co_await park;
    if (!*ok)
        co_return PersistenceFailure{QStringLiteral("lost")};
    co_return Done{};
}

// Applies the write's effects for a live incarnation, marks what it made durable, then wakes the
// waiting coroutine.
void World::resolveSave(size_t i, bool ok) {
    // The record leaves the queue before resuming, because the resumed coroutine may queue new
    // saves and shift positions.
    PendingSave save = std::move(m_saves[i]);
    m_saves.erase(m_saves.begin() + std::ptrdiff_t(i));
    Device& d = m_devices[size_t(save.device)];
    // Journal bytes go to disk even when the write is lost, but only for the live process.
    if (save.journal && save.incarnation == d.incarnation) {
        if (d.newJournal)
            d.journals.append(WorkspaceJournal::kHeader);
        // After a lost write the next one starts a new journal. For example, a lost 40-byte record
        // leaves its first 20 bytes as the current journal's tail, and the following record opens
        // a fresh journal.
        d.newJournal = !ok;
        // A lost write may have reached the disk in part.
        d.journals.last() += ok ? save.bytes : save.bytes.first(save.bytes.size() / 2);
    }
    // Only a landed write of the live process replaces the file and makes its captured edits
    // durable.
    if (ok && save.incarnation == d.incarnation) {
        if (!save.journal)
            d.file = save.bytes;
        for (int e : save.captures) {
            m_edits[size_t(e)].durable = true;
            d.unsaved.erase(std::remove(d.unsaved.begin(), d.unsaved.end(), e), d.unsaved.end());
        }
        note(QStringLiteral("d%1 save lands").arg(save.device));
    } else {
        note(QStringLiteral("d%1 save lost").arg(save.device));
    }
    *save.ok = ok && save.incarnation == d.incarnation;
    save.handle.resume();
}

// Parks a pull or push as bytes in the real wire format until the world serves it and ends it.
QCoro::Task<Result<SyncResponse, TransportFailure>> World::call(int device, int incarnation, bool push,
                                                                qint64 cursor, QList<Change> changes) {
    auto slot = std::make_shared<std::optional<Result<SyncResponse, TransportFailure>>>();
    Device& d = m_devices[size_t(device)];
    // A call from a gone process fails at once as cancelled.
    if (incarnation != d.incarnation)
        co_return TransportFailure(
            NetworkFailure{QNetworkReply::OperationCanceledError, QStringLiteral("gone")});
    // The request is encoded with the real endpoint coding, so serve parses the same bytes a
    // server would.
    const ::SyncRequest body{m_space, cursor, changes};
    auto encoded = SyncEndpointCoding::encode(body);
    if (!encoded)
        co_return TransportFailure(std::move(encoded).error());
    PendingCall pending{.device = device,
                        .incarnation = incarnation,
                        .push = push,
                        .changes = changes,
                        .request = *encoded,
                        .stage = PendingCall::Stage::ToServer,
                        .reply = {},
                        .serverDate = {},
                        .left = d.local->now(),
                        .sentTrue = m_now,
                        .handle = {},
                        .slot = slot};
    note(QStringLiteral("d%1 sends %2 (%3 changes, cursor %4)")
             .arg(device)
             .arg(push ? QStringLiteral("push") : QStringLiteral("pull"))
             .arg(changes.size())
             .arg(cursor));
    // As in parkSave, the callback moves the record with its handle into m_calls at suspension.
    Park park{[this, &pending](std::coroutine_handle<> h) {
        pending.handle = h;
        m_calls.push_back(std::move(pending));
    }};
    co_await park;
    // resolveCall always fills the slot before resuming, so it holds a value here.
    co_return std::move(**slot);
}

// Hands the request to the server and stores its reply. A second serve of the same call is a
// duplicate delivery: the server applies the request again and the later reply replaces the first.
void World::serve(PendingCall& call) {
    auto parsed = standin::parseSyncRequest(call.request);
    // A request the server cannot parse is a violation; the call stays at ToServer.
    if (const auto* error = std::get_if<QString>(&parsed)) {
        m_violation = QStringLiteral("the server refused a request: %1").arg(*error);
        return;
    }
    const auto reply = m_server.exchange(m_owner, std::get<standin::SyncRequest>(parsed));
    call.reply =
        QJsonDocument(QJsonObject{{QStringLiteral("nextCursor"), reply.nextCursor},
                                  {QStringLiteral("accepted"), QJsonArray::fromStringList(reply.accepted)},
                                  {QStringLiteral("changes"), reply.changes}})
            .toJson(QJsonDocument::Compact);
    // Stamped after the exchange, from the world's true time, and used later by the device's
    // clock.
    call.serverDate = WireTime::truncated(now());
    call.stage = PendingCall::Stage::ToDevice;
    // What reached the server was made: it counts whatever the server decided.
    for (const Change& c : call.changes)
        for (Edit& e : m_edits)
            if (e.device == call.device && e.change == c)
                e.durable = true;
    note(QStringLiteral("server takes d%1's %2: accepted %3, cursor %4")
             .arg(call.device)
             .arg(call.push ? QStringLiteral("push") : QStringLiteral("pull"))
             .arg(reply.accepted.size())
             .arg(reply.nextCursor));
}

// Removes the call, then either hands its reply to a live process or fails it as a time-out, and
// resumes the coroutine.
void World::resolveCall(size_t i, bool deliver) {
    PendingCall call = std::move(m_calls[i]);
    m_calls.erase(m_calls.begin() + std::ptrdiff_t(i));
    Device& d = m_devices[size_t(call.device)];
    // A call from an earlier incarnation is never delivered, even if it was served.
    const bool alive = call.incarnation == d.incarnation;
    // A call still at ToServer resolved with deliver set counts as lost, since nothing has
    // answered it yet.
    if (deliver && alive && call.stage == PendingCall::Stage::ToDevice) {
        auto decoded = SyncEndpointCoding::decodeResponse(call.reply);
        if (!decoded) {
            // A reply that does not decode is a violation and reaches the device as the decoding
            // error.
            m_violation = QStringLiteral("a reply did not decode: %1").arg(decoded.error().description);
            *call.slot = TransportFailure(decoded.error());
        } else {
            // The clock learns the server's time from the reply's date, the local reading when the
            // request left and the local reading now.
            d.clock->observe(call.serverDate, call.left, d.local->now());
            // A reply that took longer than that says too little about the time to be kept.
            d.observed = d.observed ||
                         call.sentTrue.msecsTo(m_now) <= ServerAlignedClock::kMaxRoundTrip.count() - 1000;
            *call.slot = std::move(decoded).value();
        }
        note(QStringLiteral("d%1 gets its %2 reply")
                 .arg(call.device)
                 .arg(call.push ? QStringLiteral("push") : QStringLiteral("pull")));
    } else {
        *call.slot = TransportFailure(
            NetworkFailure{QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")});
        note(QStringLiteral("d%1's %2 %3")
                 .arg(call.device)
                 .arg(call.push ? QStringLiteral("push") : QStringLiteral("pull"))
                 .arg(call.stage == PendingCall::Stage::ToServer
                          ? QStringLiteral("is lost")
                          : QStringLiteral("is answered after its time-out")));
    }
    call.handle.resume();
}

// Picks pending item index mod the count, saves first. A save lands if fate < 85, is lost if fate
// < 95, and otherwise waits. A request is served below 60, served twice below 70, dropped below
// 80, and otherwise waits. A reply is delivered below 75, timed out below 90, and otherwise waits.
// With 2 saves and 1 call, index 7 picks item 1, the second save. Index 0 with fate 0 always moves
// the first item on favourably.
void World::progress(int index, int fate) {
    const int n = pendingCount();
    if (n == 0)
        return;
    const size_t i = size_t(index % n);
    if (i < m_saves.size()) {
        if (fate < 85)
            resolveSave(i, true);
        else if (fate < 95)
            resolveSave(i, false);
        return;
    }
    const size_t c = i - m_saves.size();
    PendingCall& call = m_calls[c];
    if (call.stage == PendingCall::Stage::ToServer) {
        if (fate < 60) {
            serve(call);
        } else if (fate < 70) {
            serve(call);
            serve(call); // the request arrives twice
            note(QStringLiteral("(the request arrived twice)"));
        } else if (fate < 80) {
            resolveCall(c, false);
        }
        return;
    }
    if (fate < 75)
        resolveCall(c, true);
    else if (fate < 90)
        resolveCall(c, false);
}

// Tells this operation's edits apart by comparing the device's outbox before and after op; each
// change not there before becomes a new unsaved edit.
void World::withEdits(Device& d, const std::function<void()>& op) {
    const QList<Change> before = d.store->outbox();
    // Saves queued after this point were started by op itself.
    const size_t savesBefore = m_saves.size();
    op();
    for (const Change& c : d.store->outbox()) {
        // A change equal to one already in the outbox is not counted again.
        if (before.contains(c))
            continue;
        m_edits.push_back(Edit{.device = d.index, .change = c, .durable = false});
        d.unsaved.push_back(int(m_edits.size()) - 1);
        // The edit's own save began inside the operation, before the edit was told apart here.
        for (size_t i = savesBefore; i < m_saves.size(); ++i)
            if (m_saves[i].device == d.index)
                m_saves[i].captures.push_back(int(m_edits.size()) - 1);
        // For the trace, an upsert names the object's text, or else its first anchor's quote.
        QString what = c.op == ChangeOp::delete_
                           ? QStringLiteral("delete")
                           : QStringLiteral("upsert \"%1\"")
                                 .arg(!c.object        ? QString()
                                      : c.object->text ? *c.object->text
                                      : !c.object->anchors.isEmpty()
                                          ? c.object->anchors.first().quoteExact.value_or(QString())
                                          : QString());
        note(QStringLiteral("d%1 edit #%2: %3 %4 %5 at %6")
                 .arg(d.index)
                 .arg(m_edits.size() - 1)
                 .arg(c.entityType == SyncEntityType::object ? QStringLiteral("object")
                                                             : QStringLiteral("link"))
                 .arg(c.entityId.toString(QUuid::WithoutBraces).right(4))
                 .arg(what)
                 .arg(timeText(m_start, c.at)));
    }
}

// Plays one action against the device it picks. Object-picking actions use a mod the number of
// objects, so every device names the same few objects.
void World::act(const Action& action) {
    Device& d = m_devices[size_t(action.device % int(m_devices.size()))];
    const QUuid object = numberedId(0x0b1ec700u, quint32(action.a % m_schedule.setup.objects));
    // Edits are stamped through the device's own clock; check what it claims before each.
    auto checkClock = [&] {
        if (!d.observed || d.jumped)
            return;
        const auto offset = d.clock->offset();
        const auto uncertainty = d.clock->uncertainty();
        if (!offset || !uncertainty) {
            m_violation = QStringLiteral("d%1 heard from the server but does not know its time").arg(d.index);
            return;
        }
        // Allowed error is uncertainty plus twice the jitter plus 1 ms: with 120 ms uncertainty
        // and 300 ms jitter, a reading up to 721 ms off passes.
        const qint64 error = std::abs(now().msecsTo(d.clock->now()));
        if (error > uncertainty->count() + d.local->jitterMs() * 2 + 1)
            m_violation = QStringLiteral("d%1's clock is %2 ms off the server's but claims at most %3 ms")
                              .arg(d.index)
                              .arg(error)
                              .arg(uncertainty->count());
    };
    switch (action.kind) {
    // The device adds a highlight whose id is the picked object, so adds on two devices can create
    // the same object.
    case Action::Kind::Add:
        checkClock();
        withEdits(d, [&] {
            ReaderAnnotation highlight{.id = object,
                                       .kind = ReaderAnnotation::Kind::Highlight,
                                       .pageIndex = action.a % m_schedule.setup.objects,
                                       .quads = {Quad{10, 20, 100, 14}},
                                       .colorHex = QStringLiteral("#FFD60A"),
                                       .quote = QStringLiteral("d%1 adds #%2").arg(d.index).arg(++d.edits)};
            d.controller->addDocumentHighlight(highlight, numberedId(0xd0c00000u, 1));
        });
        break;
    case Action::Kind::Edit:
        // Editing, deleting or linking an object the device does not hold does nothing, and runs
        // no clock check.
        if (!d.store->object(object))
            break;
        checkClock();
        withEdits(d, [&] {
            d.controller->updateNoteText(object, QStringLiteral("d%1 edit #%2").arg(d.index).arg(++d.edits));
        });
        break;
    case Action::Kind::Delete:
        if (!d.store->object(object))
            break;
        checkClock();
        withEdits(d, [&] { d.controller->deleteCard(object); });
        break;
    case Action::Kind::Link: {
        const QUuid to = numberedId(0x0b1ec700u, quint32(action.b % m_schedule.setup.objects));
        // A link needs two different objects, both present on the device.
        if (!d.store->object(object) || !d.store->object(to) || object == to)
            break;
        checkClock();
        withEdits(d, [&] { d.controller->addLink(object, to); });
        break;
    }
    case Action::Kind::Unlink: {
        QList<QUuid> ids;
        for (const WorkspaceLink& l : d.store->allLinks())
            ids.append(l.id);
        if (ids.isEmpty())
            break;
        // Links are sorted by id, so a picks the same link whatever order the store lists them in.
        std::sort(ids.begin(), ids.end());
        checkClock();
        withEdits(d, [&] { d.controller->deleteLink(ids[action.a % ids.size()]); });
        break;
    }
    case Action::Kind::Sync:
        note(QStringLiteral("d%1 syncs").arg(d.index));
        if (m_http) {
            using standin::FaultRule;
            const QString post = QStringLiteral("POST"), path = QStringLiteral("/api/reader/sync");
            // Over HTTP, b sets a fault for this sync: b < 8 closes the connection, b < 16 answers
            // 500, b < 20 delays the reply by 400 ms, and larger values add no fault.
            if (action.b < 8)
                m_http->context->faults().add(FaultRule::closeConnection(post, path));
            else if (action.b < 16)
                m_http->context->faults().add(
                    FaultRule::replyError(post, path, 500, QStringLiteral("Down.")));
            else if (action.b < 20)
                m_http->context->faults().add(FaultRule::delay(post, path, 400));
        }
        d.controller->sync();
        break;
    case Action::Kind::Progress:
        // Over HTTP, requests travel by themselves and m_calls stays empty, so this step pumps the
        // loop briefly when no save waits or a is even, and otherwise moves a save on.
        if (m_http && (m_saves.empty() || action.a % 2 == 0))
            pump(40);
        else
            progress(action.a, action.b);
        break;
    case Action::Kind::Advance:
        // Moves true time for every device and the server together.
        if (m_http)
            m_http->context->advanceClockMs(action.a);
        else
            m_now = m_now.addMSecs(action.a);
        break;
    case Action::Kind::Jump:
        // Changes this device's skew alone, clamped by DeviceClock::jump.
        d.local->jump(action.a);
        d.jumped = true;
        note(QStringLiteral("d%1's clock jumps by %2 ms to %3 ms off")
                 .arg(d.index)
                 .arg(action.a)
                 .arg(d.local->skewMs()));
        break;
    case Action::Kind::Crash:
        crash(d);
        break;
    }
}

// Runs the event loop until no HTTP call is under way, or for at most maxMs.
bool World::pump(int maxMs) {
    // Events are processed once even when nothing is in flight, then the loop waits in 5 ms slices
    // while calls remain and time is left.
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    while (m_inFlight > 0 && timer.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return m_inFlight == 0;
}

// Over HTTP the world does not see requests reach the server: what its log holds was made.
void World::markLogged() {
    // Reads the server's whole log for the space by exchanging an empty request from cursor 0.
    const auto reply = m_server.exchange(
        m_owner, standin::SyncRequest{.spaceId = m_space.toString(QUuid::WithoutBraces).toUpper(),
                                      .cursor = 0,
                                      .changes = {}});
    auto logged = decodeChanges(reply.changes, DateCoding::Iso8601Seconds);
    if (!logged) {
        m_violation = QStringLiteral("the server's log does not decode");
        return;
    }
    for (Change c : *logged) {
        // The sequence number is cleared so that a logged change can equal the edit recorded from
        // a device outbox.
        c.seq.reset();
        for (Edit& e : m_edits)
            if (e.change == c)
                e.durable = true;
    }
}

// Resolves everything pending in its favour and returns whether it all ended. Offline, each step
// lands the first save, else serves the first call, else delivers it, for at most 100000 steps,
// since each resolution may queue more. Over HTTP, each pass lands every save and pumps for up to
// 10 s, for at most 1000 passes.
bool World::drain() {
    if (m_http) {
        for (int guard = 0; guard < 1000; ++guard) {
            while (!m_saves.empty())
                resolveSave(0, true);
            if (!pump(10'000))
                return false;
            if (m_saves.empty() && m_inFlight == 0)
                return true;
        }
        return false;
    }
    for (int guard = 0; guard < 100000 && pendingCount() > 0; ++guard) {
        if (!m_saves.empty()) {
            resolveSave(0, true);
        } else if (m_calls.front().stage == PendingCall::Stage::ToServer) {
            serve(m_calls.front());
        } else {
            resolveCall(0, true);
        }
    }
    return pendingCount() == 0;
}

// Clears faults and drains, then runs up to 12 rounds. Each round moves time on by a second, and
// every device syncs and drains. The first round in which no device had outbox items or a cursor
// other than the server's last sequence number ends the heal.
std::optional<QString> World::heal() {
    note(QStringLiteral("--- the network heals; every device syncs until nothing moves"));
    if (m_http)
        m_http->context->faults().clear();
    if (!drain())
        return QStringLiteral("saves and requests kept coming without end");
    for (int round = 0; round < 12; ++round) {
        if (m_http)
            m_http->context->advanceClockMs(1000);
        else
            m_now = m_now.addSecs(1);
        const qint64 lastSeq = m_server.lastSeq(m_owner, m_space.toString(QUuid::WithoutBraces));
        bool moved = false;
        for (Device& d : m_devices) {
            // Whether a device moved is judged before it syncs, against the last sequence number
            // read at the start of the round.
            moved = moved || !d.store->outbox().isEmpty() || d.store->cursor() != lastSeq;
            d.controller->sync();
            if (!drain())
                return QStringLiteral("saves and requests kept coming without end");
        }
        if (!moved)
            return std::nullopt;
    }
    return QStringLiteral("the devices did not settle after 12 rounds of syncs");
}

// Fails if any device holds an unknown object or has a non-empty outbox, or if any device's
// object, link or tombstone differs from the server's. It also fails if the server's state for an
// entity does not match that entity's latest durable edit.
std::optional<QString> World::check() {
    if (m_http)
        markLogged();
    const QString space = m_space.toString(QUuid::WithoutBraces);
    QHash<QUuid, SyncEntityType> entities;
    // Every entity any edit touched, with its type; entities made by none must appear nowhere.
    for (const Edit& e : m_edits)
        entities.insert(e.change.entityId, e.change.entityType);
    for (const Device& d : m_devices) {
        for (const auto& o : d.store->allObjects())
            if (!entities.contains(o.id))
                return QStringLiteral("d%1 holds an object nobody made").arg(d.index);
        if (!d.store->outbox().isEmpty())
            return QStringLiteral("d%1's outbox is not empty").arg(d.index);
    }

    // For each entity, the server's JSON and tombstone are read and decoded, then compared with
    // each device. An entity absent on both sides compares equal as an empty optional.
    for (auto it = entities.cbegin(); it != entities.cend(); ++it) {
        const QUuid id = it.key();
        const bool isObject = it.value() == SyncEntityType::object;
        const QString idText = id.toString(QUuid::WithoutBraces);
        const QString name = QStringLiteral("%1 %2").arg(
            isObject ? QStringLiteral("object") : QStringLiteral("link"), idText.right(4));
        const auto json = m_server.entity(
            m_owner, space, isObject ? QStringLiteral("object") : QStringLiteral("link"), idText);
        const auto tombstone = m_server.tombstone(m_owner, space, idText);
        std::optional<WorkspaceObject> serverObject;
        std::optional<WorkspaceLink> serverLink;
        if (json && isObject)
            if (auto o = decodeWorkspaceObject(*json, DateCoding::Iso8601Seconds))
                serverObject = *o;
        if (json && !isObject)
            if (auto l = decodeWorkspaceLink(*json, DateCoding::Iso8601Seconds))
                serverLink = *l;
        if (json && !serverObject && !serverLink)
            return QStringLiteral("the server's %1 does not decode").arg(name);

        for (const Device& d : m_devices) {
            const bool same =
                isObject ? d.store->object(id) == serverObject : d.store->link(id) == serverLink;
            if (!same)
                return QStringLiteral("d%1's %2 differs from the server's").arg(d.index).arg(name);
            const auto mine = d.store->tombstones().constFind(id);
            const std::optional<qint64> deviceTombstone =
                mine == d.store->tombstones().constEnd() ? std::nullopt
                                                         : std::optional<qint64>(WireTime::seconds(*mine));
            // Tombstones are compared in whole seconds, the precision the server keeps.
            if (deviceTombstone != tombstone)
                return QStringLiteral("d%1's tombstone of %2 differs from the server's")
                    .arg(d.index)
                    .arg(name);
        }

        // No edit lost: the server ends at the latest durable edit.
        std::optional<qint64> latest;
        // Latest second among this entity's durable edits.
        for (const Edit& e : m_edits)
            if (e.durable && e.change.entityId == id)
                latest = std::max(latest.value_or(LLONG_MIN), WireTime::seconds(e.change.at));
        // With no durable edit, the server must hold neither the entity nor its tombstone.
        if (!latest) {
            if (json || tombstone)
                return QStringLiteral("the server holds %1, which no durable edit made").arg(name);
            continue;
        }
        bool deletedLast = false;
        bool standsOnServer = false;
        // Looks at the durable edits in the latest second: a deletion sets deletedLast, and an
        // upsert equal to the server's current value sets standsOnServer.
        for (const Edit& e : m_edits) {
            if (!e.durable || e.change.entityId != id || WireTime::seconds(e.change.at) != *latest)
                continue;
            if (e.change.op == ChangeOp::delete_)
                deletedLast = true;
            else if (isObject ? e.change.object == serverObject : e.change.link == serverLink)
                standsOnServer = true;
        }
        // A deletion in the latest second wins even over an upsert in the same second: the server
        // must then hold no entity and a tombstone dated exactly that second.
        if (deletedLast && (json || tombstone != latest))
            return QStringLiteral("the latest edit of %1, a deletion at %2, was lost")
                .arg(name, timeText(m_start, QDateTime::fromSecsSinceEpoch(*latest, Qt::UTC)));
        // Otherwise one of the latest upserts must be what the server holds.
        if (!deletedLast && !standsOnServer)
            return QStringLiteral("the latest edit of %1 at %2 was lost")
                .arg(name, timeText(m_start, QDateTime::fromSecsSinceEpoch(*latest, Qt::UTC)));
    }
    return std::nullopt;
}

// Violations raised during heal are reported before check runs.
std::optional<QString> World::play() {
    for (const Action& action : m_schedule.actions) {
        act(action);
        if (m_violation)
            return m_violation;
    }
    if (auto failure = heal())
        return failure;
    if (m_violation)
        return m_violation;
    return check();
}

} // namespace

// Words one action for a failing seed's report, using the raw a and b before any modulo.
QString Action::describe() const {
    switch (kind) {
    case Kind::Add:
        return QStringLiteral("d%1 adds object %2 (by its id)").arg(device).arg(a);
    case Kind::Edit:
        return QStringLiteral("d%1 edits object %2").arg(device).arg(a);
    case Kind::Delete:
        return QStringLiteral("d%1 deletes object %2").arg(device).arg(a);
    case Kind::Link:
        return QStringLiteral("d%1 links object %2 to %3").arg(device).arg(a).arg(b);
    case Kind::Unlink:
        return QStringLiteral("d%1 deletes its link %2").arg(device).arg(a);
    case Kind::Sync:
        return QStringLiteral("d%1 syncs").arg(device);
    case Kind::Progress:
        return QStringLiteral("pending item %1 moves on (fate %2)").arg(a).arg(b);
    case Kind::Advance:
        return QStringLiteral("%1 ms pass").arg(a);
    case Kind::Jump:
        return QStringLiteral("d%1's clock jumps by %2 ms").arg(device).arg(a);
    case Kind::Crash:
        return QStringLiteral("d%1 crashes and restarts from its file").arg(device);
    }
    return {};
}

// Draws a repeatable schedule from the seed: 3 to 5 devices, 3 objects, and between min(30,
// maxActions) and maxActions actions. Per 1000 rolls: 100 Add, 200 Edit, 80 Delete, 60 Link, 40
// Unlink, 120 Sync, 250 Progress, 110 Advance, 15 Jump and 25 Crash.
Schedule generate(unsigned long long seed, int maxActions) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](qint64 low, qint64 high) {
        return std::uniform_int_distribution<qint64>(low, high)(rng);
    };
    Schedule s;
    s.seed = seed;
    s.setup.devices = int(uniform(3, 5));
    s.setup.objects = 3;
    for (int i = 0; i < s.setup.devices; ++i)
        s.setup.skewMs.push_back(uniform(0, 3) == 0 ? uniform(-2000, 2000)
                                                    : uniform(-kMaxSkewMs, kMaxSkewMs));
    // Half the schedules have no jitter, and the rest draw it up to 300 ms.
    s.setup.jitterMs = uniform(0, 1) ? uniform(0, 300) : 0;
    const int count = int(uniform(std::min(30, maxActions), maxActions));
    for (int i = 0; i < count; ++i) {
        Action a;
        a.device = int(uniform(0, s.setup.devices - 1));
        a.a = int(uniform(0, 999));
        a.b = int(uniform(0, 99));
        const qint64 roll = uniform(0, 999);
        using K = Action::Kind;
        if (roll < 100) {
            a.kind = K::Add;
        } else if (roll < 300) {
            a.kind = K::Edit;
        } else if (roll < 380) {
            a.kind = K::Delete;
        } else if (roll < 440) {
            a.kind = K::Link;
            // Links redraw b over the full range to pick the target object.
            a.b = int(uniform(0, 999));
        } else if (roll < 480) {
            a.kind = K::Unlink;
        } else if (roll < 600) {
            a.kind = K::Sync;
        } else if (roll < 850) {
            a.kind = K::Progress;
        } else if (roll < 960) {
            a.kind = K::Advance;
            // One advance in ten moves 1 to 8 s; the others move at most 900 ms.
            a.a = int(uniform(0, 9) == 0 ? uniform(1000, 8000) : uniform(0, 900));
        } else if (roll < 975) {
            a.kind = K::Jump;
            // A jump moves the device's clock 5 to 120 s either way.
            a.a = int((uniform(0, 1) ? 1 : -1) * uniform(5000, 120000));
        } else {
            a.kind = K::Crash;
        }
        s.actions.push_back(a);
    }
    return s;
}

// Plays the schedule in a fresh world and copies out its failure, trace and counts before the
// world's destructor resolves what is still parked.
Outcome run(const Schedule& schedule, bool trace, const Http* http) {
    Outcome outcome;
    World world(schedule, trace, http);
    outcome.failure = world.play();
    outcome.trace = world.trace;
    outcome.edits = world.durableEdits();
    outcome.crashes = world.crashes;
    return outcome;
}

// Removes chunks of halving size and keeps each removal after which the schedule still fails. For
// 40 actions, chunks of 20, 10, 5, 2 and 1 are tried; after a kept removal the same position is
// tried again.
Schedule shrink(Schedule failing) {
    for (size_t chunk = std::max<size_t>(1, failing.actions.size() / 2); chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < failing.actions.size();) {
            Schedule smaller = failing;
            const size_t end = std::min(at + chunk, smaller.actions.size());
            smaller.actions.erase(smaller.actions.begin() + qsizetype(at),
                                  smaller.actions.begin() + qsizetype(end));
            // Trial runs are offline and untraced.
            if (run(smaller).failure)
                failing = std::move(smaller);
            else
                at += chunk;
        }
        if (chunk == 1)
            break;
    }
    return failing;
}

// Generates the seed's schedule and returns nothing if it passes. Otherwise it shrinks the
// schedule, replays the smaller one with tracing, and reports the setup, the remaining actions and
// the trace. The report reads "(flaky)" if the replay does not fail.
std::optional<QString> checkSeed(unsigned long long seed) {
    const Schedule schedule = generate(seed);
    if (!run(schedule).failure)
        return std::nullopt;
    const Schedule small = shrink(schedule);
    const Outcome outcome = run(small, true);
    QStringList lines;
    lines << QStringLiteral("seed %1 fails: %2")
                 .arg(seed)
                 .arg(outcome.failure.value_or(QStringLiteral("(flaky)")));
    QStringList skews;
    for (qint64 skew : small.setup.skewMs)
        skews << QString::number(skew);
    lines << QStringLiteral("%1 devices, clock skews %2 ms, jitter %3 ms; shrunk to %4 of %5 actions:")
                 .arg(small.setup.devices)
                 .arg(skews.join(QStringLiteral(", ")))
                 .arg(small.setup.jitterMs)
                 .arg(small.actions.size())
                 .arg(schedule.actions.size());
    for (const Action& a : small.actions)
        lines << QStringLiteral("  - ") + a.describe();
    lines << QStringLiteral("trace:");
    for (const QString& line : outcome.trace)
        lines << QStringLiteral("  ") + line;
    return lines.join(u'\n');
}

} // namespace sim
