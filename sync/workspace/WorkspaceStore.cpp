#include "WorkspaceStore.h"

#include "FileWorkspacePersistence.h"
#include "WireTime.h"

#include <QDir>
#include <QFileInfo>
#include <QMultiHash>
#include <algorithm>

namespace {

// Live stores by snapshot path. Touched on the GUI thread only.
QHash<QString, std::weak_ptr<WorkspaceStore>>& registry() {
    static QHash<QString, std::weak_ptr<WorkspaceStore>> stores;
    return stores;
}

QString registryKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

std::shared_ptr<WorkspaceStore> WorkspaceStore::forFile(const QString& path) {
    if (path.isEmpty())
        return create();
    const QString key = registryKey(path);
    if (auto live = registry().value(key).lock())
        return live;
    auto store =
        std::make_shared<WorkspaceStore>(Key{}, std::make_shared<FileWorkspacePersistence>(path), key);
    registry().insert(key, store);
    return store;
}

std::shared_ptr<WorkspaceStore> WorkspaceStore::create(std::shared_ptr<WorkspacePersistence> persistence) {
    return std::make_shared<WorkspaceStore>(Key{}, std::move(persistence), QString());
}

WorkspaceStore::WorkspaceStore(Key, std::shared_ptr<WorkspacePersistence> persistence, QString registeredPath)
    : m_persistence(std::move(persistence)), m_registeredPath(std::move(registeredPath)),
      m_load(m_persistence ? Load::NotStarted : Load::Done) {}

WorkspaceStore::~WorkspaceStore() {
    if (m_registeredPath.isEmpty())
        return;
    // A newer store of the same file may already be registered once this one expired.
    auto it = registry().find(m_registeredPath);
    if (it != registry().end() && it->expired())
        registry().erase(it);
}

QCoro::Task<> WorkspaceStore::hydrate() {
    if (m_load == Load::Done)
        co_return;
    auto self = shared_from_this();
    // Every caller, the first included, continues in the order it arrived once the load is in.
    if (m_load == Load::NotStarted)
        runLoad();
    while (m_load != Load::Done)
        co_await m_loadWaiters.wait();
}

QCoro::Task<> WorkspaceStore::runLoad() {
    auto self = shared_from_this();
    m_load = Load::Running;
    auto loaded = co_await m_persistence->load();
    if (loaded && loaded->has_value())
        replaceState(**loaded);
    m_load = Load::Done;
    m_loadWaiters.notifyAll();
}

std::optional<WorkspaceObject> WorkspaceStore::object(QUuid id) const {
    const auto it = m_state.objects.constFind(id);
    if (it == m_state.objects.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<WorkspaceLink> WorkspaceStore::link(QUuid id) const {
    const auto it = m_state.links.constFind(id);
    if (it == m_state.links.constEnd())
        return std::nullopt;
    return *it;
}

QList<WorkspaceObject> WorkspaceStore::objects(QUuid inSpace) const {
    QList<WorkspaceObject> result;
    for (const auto& o : m_state.objects)
        if (o.spaceId == inSpace)
            result.append(o);
    return result;
}

std::optional<QDateTime> WorkspaceStore::versionTime(QUuid id) const {
    std::optional<QDateTime> latest;
    if (const auto o = m_state.objects.constFind(id); o != m_state.objects.constEnd())
        latest = o->updatedAt;
    else if (const auto l = m_state.links.constFind(id); l != m_state.links.constEnd())
        latest = l->updatedAt;
    if (const auto t = m_state.tombstones.constFind(id); t != m_state.tombstones.constEnd())
        if (!latest || WireTime::seconds(*t) > WireTime::seconds(*latest))
            latest = *t;
    return latest;
}

bool WorkspaceStore::isNewerThanTombstone(QUuid id, const QDateTime& updatedAt) const {
    const auto tombstone = m_state.tombstones.constFind(id);
    return tombstone == m_state.tombstones.constEnd() ||
           WireTime::seconds(updatedAt) > WireTime::seconds(*tombstone);
}

bool WorkspaceStore::applyLocalUpsert(const WorkspaceObject& object) {
    if (!isNewerThanTombstone(object.id, object.updatedAt))
        return false;
    m_state.objects.insert(object.id, object);
    m_state.tombstones.remove(object.id);
    enqueue(Change::upsertOf(object));
    m_changeListeners.notify(object.id);
    return true;
}

bool WorkspaceStore::applyLocalUpsert(const WorkspaceLink& link) {
    if (!isNewerThanTombstone(link.id, link.updatedAt))
        return false;
    m_state.links.insert(link.id, link);
    m_state.tombstones.remove(link.id);
    enqueue(Change::upsertOf(link));
    m_changeListeners.notify(link.id);
    return true;
}

QCoro::Task<> WorkspaceStore::upsert(WorkspaceObject object) {
    auto self = shared_from_this();
    co_await hydrate();
    applyLocalUpsert(object);
    co_await persist();
}

QCoro::Task<> WorkspaceStore::upsert(WorkspaceLink link) {
    auto self = shared_from_this();
    co_await hydrate();
    applyLocalUpsert(link);
    co_await persist();
}

QCoro::Task<> WorkspaceStore::deleteObject(QUuid id, QDateTime at) {
    auto self = shared_from_this();
    co_await hydrate();
    m_state.objects.remove(id);
    m_state.tombstones.insert(id, at);
    enqueue(Change::deletion(SyncEntityType::object, id, at));
    m_changeListeners.notify(id);
    co_await persist();
}

QCoro::Task<> WorkspaceStore::deleteLink(QUuid id, QDateTime at) {
    auto self = shared_from_this();
    co_await hydrate();
    m_state.links.remove(id);
    m_state.tombstones.insert(id, at);
    enqueue(Change::deletion(SyncEntityType::link, id, at));
    m_changeListeners.notify(id);
    co_await persist();
}

QCoro::Task<WorkspaceStore::Upserts>
WorkspaceStore::perform(std::function<Upserts(const WorkspaceStore&)> decide) {
    auto self = shared_from_this();
    co_await hydrate();
    const Upserts decided = decide(*this);
    Upserts applied;
    for (const auto& o : decided.objects)
        if (applyLocalUpsert(o))
            applied.objects.append(o);
    for (const auto& l : decided.links)
        if (applyLocalUpsert(l))
            applied.links.append(l);
    co_await persist();
    co_return applied;
}

QCoro::Task<> WorkspaceStore::markPushed(QList<Change> changes) {
    auto self = shared_from_this();
    co_await hydrate();
    // Found by entity first: hashing and comparing whole payloads of thousands of changes would
    // hold the GUI thread, and an entry can only equal a pushed change of its own entity.
    QMultiHash<QUuid, const Change*> pushed;
    pushed.reserve(changes.size());
    for (const Change& change : changes)
        pushed.insert(change.entityId, &change);
    m_outbox.removeIf([&pushed](const Change& entry) {
        const auto [first, last] = pushed.equal_range(entry.entityId);
        return std::any_of(first, last, [&entry](const Change* change) { return *change == entry; });
    });
    co_await persist();
}

void WorkspaceStore::applyRemote(const Change& change) {
    if (!m_state.applyPulled(change))
        return;
    // An upsert stores its payload under the payload's own id, which a foreign peer may make
    // differ from the change's entity id.
    std::optional<QUuid> stored;
    if (change.object)
        stored = change.object->id;
    else if (change.link)
        stored = change.link->id;
    if (change.op == ChangeOp::upsert && stored) {
        m_changeListeners.notify(*stored);
        if (*stored == change.entityId)
            return;
    }
    m_changeListeners.notify(change.entityId);
}

void WorkspaceStore::applyRemote(const QList<Change>& changes) {
    m_state.reserveFor(changes);
    for (const Change& change : changes)
        applyRemote(change);
}

void WorkspaceStore::enqueue(Change change) {
    m_outbox.removeIf([&](const Change& c) { return c.entityId == change.entityId; });
    m_outbox.append(std::move(change));
}

QCoro::Task<> WorkspaceStore::persist() {
    if (!m_persistence)
        co_return;
    auto self = shared_from_this();
    const quint64 asked = ++m_savesAsked;
    if (!m_writing)
        runWriter();
    while (m_savesWritten < asked)
        co_await m_writeWaiters.wait();
}

QCoro::Task<> WorkspaceStore::runWriter() {
    auto self = shared_from_this();
    m_writing = true;
    co_await hydrate();
    while (m_savesWritten < m_savesAsked) {
        // Everything asked for so far is in the state captured now.
        const quint64 covers = m_savesAsked;
        const WorkspaceSnapshot state = snapshot();
        const auto saved = co_await m_persistence->save(state);
        m_savesWritten = covers;
        m_writeWaiters.notifyAll();
        if (saved) {
            setSaveFailure(std::nullopt);
        } else {
            setSaveFailure(saved.error());
            if (!m_retryScheduled)
                retrySaveLater();
        }
    }
    m_writing = false;
}

QCoro::Task<> WorkspaceStore::retrySaveLater() {
    m_retryScheduled = true;
    // Held weakly: a store whose owners are all gone has nobody left to save for.
    const std::weak_ptr<WorkspaceStore> weak = weak_from_this();
    const std::shared_ptr<Clock> clock = m_clock;
    const std::chrono::milliseconds delay = kSaveRetryDelay;
    co_await clock->sleep(delay);
    const auto self = weak.lock();
    if (!self)
        co_return;
    m_retryScheduled = false;
    if (m_saveFailure)
        co_await persist();
}

void WorkspaceStore::setSaveFailure(std::optional<PersistenceFailure> failure) {
    // Reported once: another failure while one is known only updates the reason.
    const bool changes = failure.has_value() != m_saveFailure.has_value();
    m_saveFailure = std::move(failure);
    if (changes)
        m_saveFailureListeners.notify();
}

void WorkspaceStore::addSaveFailureListener(QObject* context, std::function<void()> listener) {
    m_saveFailureListeners.add(context, std::move(listener));
}

void WorkspaceStore::addChangeListener(QObject* context, std::function<void(QUuid)> listener) {
    m_changeListeners.add(context, std::move(listener));
}

WorkspaceSnapshot WorkspaceStore::snapshot() const {
    return WorkspaceSnapshot{.objects = m_state.objects.values(),
                             .links = m_state.links.values(),
                             .tombstones = m_state.tombstones,
                             .outbox = m_outbox,
                             .cursor = m_cursor};
}

void WorkspaceStore::replaceState(const WorkspaceSnapshot& snapshot) {
    WorkspaceState state;
    state.objects.reserve(snapshot.objects.size());
    for (const auto& o : snapshot.objects)
        state.objects.insert(o.id, o);
    state.links.reserve(snapshot.links.size());
    for (const auto& l : snapshot.links)
        state.links.insert(l.id, l);
    state.tombstones = snapshot.tombstones;
    const WorkspaceState before = std::exchange(m_state, std::move(state));
    m_outbox = snapshot.outbox;
    m_cursor = snapshot.cursor;
    const auto notifyEvery = [this](const WorkspaceState& s) {
        for (auto it = s.objects.keyBegin(); it != s.objects.keyEnd(); ++it)
            m_changeListeners.notify(*it);
        for (auto it = s.links.keyBegin(); it != s.links.keyEnd(); ++it)
            m_changeListeners.notify(*it);
        for (auto it = s.tombstones.keyBegin(); it != s.tombstones.keyEnd(); ++it)
            m_changeListeners.notify(*it);
    };
    notifyEvery(before);
    notifyEvery(m_state);
}
