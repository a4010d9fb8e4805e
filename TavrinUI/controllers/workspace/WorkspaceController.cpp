#include "WorkspaceController.h"

#include "EditTime.h"
#include "FakeServerTransport.h"
#include "PreferredObject.h"
#include "ReadingOrder.h"
#include "WaitQueue.h"

#include <QPointer>
#include <algorithm>

// The one provisioning of the space under way: overlapping syncs wait for its outcome instead of
// starting another.
struct WorkspaceController::Provisioning {
    bool running = false;
    bool succeeded = false;
    WaitQueue waiters;
};

namespace {

template <typename T> bool assignIfChanged(T& stored, const T& fresh) {
    if (stored == fresh)
        return false;
    stored = fresh;
    return true;
}

QList<WorkspaceObject> sortedByUpdatedAt(QList<WorkspaceObject> objects) {
    std::stable_sort(objects.begin(), objects.end(), [](const WorkspaceObject& a, const WorkspaceObject& b) {
        return a.updatedAt < b.updatedAt;
    });
    return objects;
}

qint64 bookmarkPage(const WorkspaceObject& object) {
    return object.anchors.isEmpty() ? 0 : object.anchors.first().pageIndex;
}

bool isPageMarkup(const WorkspaceObject& object) {
    switch (object.kind) {
    case WorkspaceObjectKind::highlight:
    case WorkspaceObjectKind::underline:
    case WorkspaceObjectKind::strikeout:
    case WorkspaceObjectKind::ink:
        return object.coordSpace == CoordSpace::document && !object.anchors.isEmpty();
    default:
        return false;
    }
}

// The documents whose digest differs between the two maps (one missing counts as different).
QSet<QUuid> changedDocuments(const QHash<QUuid, size_t>& before, const QHash<QUuid, size_t>& after) {
    QSet<QUuid> changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key(), 0) != it.value() || !before.contains(it.key()))
            changed.insert(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed.insert(it.key());
    return changed;
}

} // namespace

WorkspaceController::WorkspaceController(QUuid projectId, QUuid spaceId, QString persistencePath,
                                         std::shared_ptr<SyncTransport> transport,
                                         ProvisionSpace provisionSpace, std::shared_ptr<Clock> clock,
                                         QObject* parent)
    : WorkspaceController(projectId, spaceId, WorkspaceStore::forFile(persistencePath), std::move(transport),
                          std::move(provisionSpace), std::move(clock), parent) {}

WorkspaceController::WorkspaceController(QUuid projectId, QUuid spaceId,
                                         std::shared_ptr<WorkspaceStore> store,
                                         std::shared_ptr<SyncTransport> transport,
                                         ProvisionSpace provisionSpace, std::shared_ptr<Clock> clock,
                                         QObject* parent)
    : QObject(parent), m_projectId(projectId), m_spaceId(spaceId),
      m_clock(clock ? std::move(clock) : Clock::system()), m_store(std::move(store)),
      m_engine(std::make_shared<SyncEngine>(projectId, m_store,
                                            transport ? transport : std::make_shared<FakeServerTransport>())),
      m_provisionSpace(std::move(provisionSpace)), m_isRemote(transport != nullptr),
      m_provisioning(std::make_shared<Provisioning>()) {
    m_store->setClock(m_clock);
    m_store->addSaveFailureListener(this, [this] { Q_EMIT saveFailureChanged(); });
}

std::optional<QString> WorkspaceController::saveFailure() const {
    const auto& failure = m_store->saveFailure();
    if (!failure)
        return std::nullopt;
    return QStringLiteral("Couldn't save your notes and marks in this project on this computer (%1). "
                          "Nothing is lost while Tavrin stays open; it keeps trying to save.")
        .arg(failure->description);
}

WorkspaceController::~WorkspaceController() = default;

QCoro::Task<> WorkspaceController::load() {
    QPointer self(this);
    auto store = m_store;
    co_await store->hydrate();
    if (!self)
        co_return;
    co_await refresh();
    if (self && m_isRemote)
        sync();
}

QCoro::Task<> WorkspaceController::sync() {
    QPointer self(this);
    auto provisioning = m_provisioning;
    auto engine = m_engine;
    if (m_provisionSpace && !provisioning->succeeded) {
        if (provisioning->running) {
            co_await provisioning->waiters.wait();
        } else {
            provisioning->running = true;
            const ProvisionSpace provision = m_provisionSpace;
            const auto result = co_await provision();
            provisioning->running = false;
            provisioning->succeeded = result.hasValue();
            provisioning->waiters.resumeAll();
        }
        if (!self || !provisioning->succeeded)
            co_return;
        if (!m_didProvision) {
            m_didProvision = true;
            Q_EMIT didProvisionChanged(true);
        }
    }
    co_await engine->sync();
    if (!self)
        co_return;
    co_await refresh();
}

QCoro::Task<> WorkspaceController::refresh() {
    rebuild(m_store->allObjects(), m_store->allLinks());
    co_return;
}

void WorkspaceController::rebuild(const QList<WorkspaceObject>& objects, const QList<WorkspaceLink>& links) {
    QList<WorkspaceObject> cards, ink, crossRefs, bookmarks;
    QHash<QUuid, size_t> markupDigests;
    for (const WorkspaceObject& o : objects) {
        if (isPageMarkup(o)) {
            // A sum does not depend on the store's order; qHash covers every field.
            markupDigests[o.anchors.first().documentId] += qHash(o, 0x5bd1e995);
        }
        switch (o.kind) {
        case WorkspaceObjectKind::comment:
        case WorkspaceObjectKind::excerpt:
            if (o.coordSpace == CoordSpace::canvas)
                cards.append(o);
            break;
        case WorkspaceObjectKind::ink:
            ink.append(o);
            break;
        case WorkspaceObjectKind::callout:
            if (o.coordSpace == CoordSpace::document)
                crossRefs.append(o);
            break;
        case WorkspaceObjectKind::bookmark:
            bookmarks.append(o);
            break;
        default:
            break;
        }
    }
    std::stable_sort(
        bookmarks.begin(), bookmarks.end(),
        [](const WorkspaceObject& a, const WorkspaceObject& b) { return bookmarkPage(a) < bookmarkPage(b); });

    if (assignIfChanged(m_cards, sortedByUpdatedAt(cards)))
        Q_EMIT cardsChanged(m_cards);
    if (assignIfChanged(m_inkObjects, ink))
        Q_EMIT inkObjectsChanged(m_inkObjects);
    if (assignIfChanged(m_crossRefs, sortedByUpdatedAt(crossRefs)))
        Q_EMIT crossRefsChanged(m_crossRefs);
    if (assignIfChanged(m_brief, preferredBrief(objects)))
        Q_EMIT briefChanged(m_brief);
    if (assignIfChanged(m_bookmarks, bookmarks))
        Q_EMIT bookmarksChanged(m_bookmarks);
    if (assignIfChanged(m_links, links))
        Q_EMIT linksChanged(m_links);
    const QSet<QUuid> markupChanged = changedDocuments(m_markupDigests, markupDigests);
    m_markupDigests = std::move(markupDigests);
    if (!markupChanged.isEmpty())
        Q_EMIT documentMarkupChanged(markupChanged);
}

QCoro::Task<WorkspaceObject> WorkspaceController::create(WorkspaceObject object) {
    QPointer self(this);
    auto store = m_store;
    co_await store->upsert(object);
    if (self)
        co_await refresh();
    co_return object;
}

QCoro::Task<> WorkspaceController::edit(QUuid id, std::function<bool(WorkspaceObject&)> change) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    const auto applied = co_await store->perform([&](const WorkspaceStore& s) {
        WorkspaceStore::Upserts upserts;
        auto object = s.object(id);
        if (!object || !change(*object))
            return upserts;
        stampEdit(*object, clock->now());
        upserts.objects.append(*object);
        return upserts;
    });
    if (self && !applied.objects.isEmpty())
        co_await refresh();
}

QList<WorkspaceObject> WorkspaceController::bookmarks(QUuid documentId) const {
    QList<WorkspaceObject> result;
    for (const WorkspaceObject& b : m_bookmarks)
        if (!b.anchors.isEmpty() && b.anchors.first().documentId == documentId)
            result.append(b);
    return result;
}

std::optional<QByteArray> WorkspaceController::briefRichText() const {
    return m_brief ? m_brief->richText : std::nullopt;
}

QList<WorkspaceObject> WorkspaceController::projectNotes() const {
    QList<WorkspaceObject> notes;
    for (const WorkspaceObject& card : m_cards)
        if (card.anchors.isEmpty())
            notes.append(card);
    return sortedByUpdatedAt(notes);
}

std::optional<WorkspaceObject> WorkspaceController::crossRef(QUuid id) const {
    for (const WorkspaceObject& x : m_crossRefs)
        if (x.id == id)
            return x;
    return std::nullopt;
}

std::optional<WorkspaceAnchor> WorkspaceController::anchor(const WorkspaceObject& object,
                                                           std::optional<QUuid> inDocument) {
    return ReadingOrder::anchor(object, inDocument);
}

QList<WorkspaceObject> WorkspaceController::orderedCards(std::optional<QUuid> inDocument) const {
    return ReadingOrder::orderedCards(m_cards, inDocument);
}

QHash<QUuid, int> WorkspaceController::commentNumbers(std::optional<QUuid> inDocument) const {
    return ReadingOrder::commentNumbers(m_cards, inDocument);
}

QHash<QUuid, int> WorkspaceController::crossRefNumbers(std::optional<QUuid> inDocument) const {
    return ReadingOrder::crossRefNumbers(m_crossRefs, inDocument);
}
