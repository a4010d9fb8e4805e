#include "sync/workspace/WorkspaceStore.h"

#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/WireTime.h"

#include <QDir>
#include <QFileInfo>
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
      m_tracksChanges(m_persistence && m_persistence->appendsDeltas()),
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
    auto loaded = co_await m_persistence->loadContent();
    if (loaded && loaded->has_value())
        replaceState(std::move(**loaded));
    m_damage = m_persistence->damageFound();
    if (!m_damage && !loaded)
        m_damage = WorkspaceDamage{.kind = WorkspaceDamage::Kind::Snapshot};
    m_load = Load::Done;
    if (m_damage)
        m_damageListeners.notify();
    m_loadWaiters.notifyAll();
}

void WorkspaceStore::dismissDamage() {
    if (!m_damage)
        return;
    m_damage.reset();
    m_damageListeners.notify();
}

void WorkspaceStore::reportDamage(WorkspaceDamage damage) {
    if (m_damage) {
        // One notice at a time: the files kept aside are all named in it.
        m_damage->keptAt.append(damage.keptAt);
    } else {
        m_damage = std::move(damage);
    }
    m_damageListeners.notify();
}

void WorkspaceStore::addDamageListener(QObject* context, std::function<void()> listener) {
    m_damageListeners.add(context, std::move(listener));
}

std::optional<WorkspaceObject> WorkspaceStore::object(QUuid id) const {
    const auto it = m_content.state.objects.constFind(id);
    if (it == m_content.state.objects.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<WorkspaceLink> WorkspaceStore::link(QUuid id) const {
    const auto it = m_content.state.links.constFind(id);
    if (it == m_content.state.links.constEnd())
        return std::nullopt;
    return *it;
}

QList<WorkspaceObject> WorkspaceStore::objects(QUuid inSpace) const {
    QList<WorkspaceObject> result;
    for (const auto& o : m_content.state.objects)
        if (o.spaceId == inSpace)
            result.append(o);
    return result;
}

std::optional<QDateTime> WorkspaceStore::versionTime(QUuid id) const {
    const WorkspaceState& state = m_content.state;
    std::optional<QDateTime> latest;
    if (const auto o = state.objects.constFind(id); o != state.objects.constEnd())
        latest = o->updatedAt;
    else if (const auto l = state.links.constFind(id); l != state.links.constEnd())
        latest = l->updatedAt;
    if (const auto t = state.tombstones.constFind(id); t != state.tombstones.constEnd())
        if (!latest || WireTime::seconds(*t) > WireTime::seconds(*latest))
            latest = *t;
    return latest;
}

bool WorkspaceStore::isNewerThanTombstone(QUuid id, const QDateTime& updatedAt) const {
    const auto tombstone = m_content.state.tombstones.constFind(id);
    return tombstone == m_content.state.tombstones.constEnd() ||
           WireTime::seconds(updatedAt) > WireTime::seconds(*tombstone);
}

bool WorkspaceStore::applyLocalUpsert(const WorkspaceObject& object) {
    if (!isNewerThanTombstone(object.id, object.updatedAt))
        return false;
    m_content.state.objects.insert(object.id, object);
    m_content.state.tombstones.remove(object.id);
    putInOutbox(Change::upsertOf(object));
    touched(object.id);
    return true;
}

bool WorkspaceStore::applyLocalUpsert(const WorkspaceLink& link) {
    if (!isNewerThanTombstone(link.id, link.updatedAt))
        return false;
    m_content.state.links.insert(link.id, link);
    m_content.state.tombstones.remove(link.id);
    putInOutbox(Change::upsertOf(link));
    touched(link.id);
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
    m_content.state.objects.remove(id);
    m_content.state.tombstones.insert(id, at);
    putInOutbox(Change::deletion(SyncEntityType::object, id, at));
    touched(id);
    co_await persist();
}

QCoro::Task<> WorkspaceStore::deleteLink(QUuid id, QDateTime at) {
    auto self = shared_from_this();
    co_await hydrate();
    m_content.state.links.remove(id);
    m_content.state.tombstones.insert(id, at);
    putInOutbox(Change::deletion(SyncEntityType::link, id, at));
    touched(id);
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
    // Found through the outbox's index: an entry can only equal a pushed change of its own entity,
    // and whole payloads are compared only there.
    for (const Change& change : changes)
        if (const Change* pending = m_content.outbox.find(change.entityId); pending && *pending == change)
            removeFromOutbox(change.entityId);
    co_await persist();
}

void WorkspaceStore::applyRemote(const Change& change) {
    if (!m_content.state.applyPulled(change))
        return;
    // An upsert stores its payload under the payload's own id, which a foreign peer may make
    // differ from the change's entity id.
    std::optional<QUuid> stored;
    if (change.object)
        stored = change.object->id;
    else if (change.link)
        stored = change.link->id;
    if (change.op == ChangeOp::upsert && stored) {
        touched(*stored);
        if (*stored == change.entityId)
            return;
    }
    touched(change.entityId);
}

void WorkspaceStore::applyRemote(const QList<Change>& changes) {
    m_content.state.reserveFor(changes);
    for (const Change& change : changes)
        applyRemote(change);
}

void WorkspaceStore::enqueue(Change change) {
    putInOutbox(std::move(change));
}

void WorkspaceStore::touched(QUuid id) {
    if (m_tracksChanges)
        m_dirty.entities.insert(id);
    m_changeListeners.notify(id);
}

void WorkspaceStore::putInOutbox(Change change) {
    if (m_tracksChanges)
        m_dirty.outbox.insert(change.entityId, ++m_outboxChanges);
    m_content.outbox.put(std::move(change));
    m_queueListeners.notify();
}

void WorkspaceStore::removeFromOutbox(QUuid entityId) {
    if (m_content.outbox.remove(entityId) && m_tracksChanges)
        m_dirty.outbox.insert(entityId, ++m_outboxChanges);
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
        const auto saved = co_await writeChanges();
        m_savesWritten = covers;
        // The outcome is in place before the waiters resume: each of them reads its own save's.
        if (saved) {
            setSaveFailure(std::nullopt);
        } else {
            setSaveFailure(saved.error());
            if (!m_retryScheduled)
                retrySaveLater();
        }
        m_writeWaiters.notifyAll();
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
    // Told when saves start or stop failing and when the reason changes; the same reason again is
    // not news.
    const bool changes = failure != m_saveFailure;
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

void WorkspaceStore::addQueueListener(QObject* context, std::function<void()> listener) {
    m_queueListeners.add(context, std::move(listener));
}

QCoro::Task<Result<Done, PersistenceFailure>> WorkspaceStore::writeChanges() {
    if (!m_tracksChanges)
        co_return co_await m_persistence->save(snapshot());
    Dirty taken;
    SnapshotDelta delta = takeDelta(taken);
    if (delta.isEmpty())
        co_return Done{};
    const std::optional<qint64> cursor = delta.cursor;
    auto appended = co_await m_persistence->append(std::move(delta));
    if (!appended)
        putBack(std::move(taken));
    else if (cursor)
        m_storedCursor = *cursor;
    co_return appended;
}

SnapshotDelta WorkspaceStore::takeDelta(Dirty& taken) {
    taken = std::exchange(m_dirty, Dirty{});
    SnapshotDelta delta;
    delta.entities.reserve(taken.entities.size());
    for (const QUuid& id : taken.entities)
        delta.entities.append(m_content.entity(id));
    QList<std::pair<quint64, QUuid>> outboxOrder;
    outboxOrder.reserve(taken.outbox.size());
    for (auto it = taken.outbox.constBegin(); it != taken.outbox.constEnd(); ++it)
        outboxOrder.append({it.value(), it.key()});
    std::sort(outboxOrder.begin(), outboxOrder.end());
    delta.outbox.reserve(outboxOrder.size());
    for (const auto& [when, id] : outboxOrder) {
        const Change* pending = m_content.outbox.find(id);
        delta.outbox.append(
            OutboxRecord{.entityId = id, .change = pending ? std::optional(*pending) : std::nullopt});
    }
    if (m_content.cursor != m_storedCursor)
        delta.cursor = m_content.cursor;
    return delta;
}

void WorkspaceStore::putBack(Dirty taken) {
    // What changed again meanwhile keeps its later time; the rest goes back at its own, which is
    // earlier than anything changed since.
    m_dirty.entities.unite(taken.entities);
    for (auto it = taken.outbox.constBegin(); it != taken.outbox.constEnd(); ++it)
        if (!m_dirty.outbox.contains(it.key()))
            m_dirty.outbox.insert(it.key(), it.value());
}

void WorkspaceStore::replaceState(WorkspaceContent content) {
    WorkspaceContent before = std::exchange(m_content, std::move(content));
    m_storedCursor = m_content.cursor;
    // What was loaded is stored already: only the listeners hear of it.
    const auto notifyEvery = [this](const WorkspaceState& s) {
        for (auto it = s.objects.keyBegin(); it != s.objects.keyEnd(); ++it)
            m_changeListeners.notify(*it);
        for (auto it = s.links.keyBegin(); it != s.links.keyEnd(); ++it)
            m_changeListeners.notify(*it);
        for (auto it = s.tombstones.keyBegin(); it != s.tombstones.keyEnd(); ++it)
            m_changeListeners.notify(*it);
    };
    notifyEvery(before.state);
    notifyEvery(m_content.state);
}
