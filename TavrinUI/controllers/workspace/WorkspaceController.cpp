/*
 * Builds the controller, connects it to the store and the engine's text merge, and turns the
 * store's failures and damage into sentences for the user. The path constructor hands over to the
 * store constructor, which registers the store's listeners and, for a remote controller, gives the
 * engine a TextMerge whose record lives only in memory; the path constructor then makes a second
 * one with a record file. Each operation writes through the store and then calls refresh(). The
 * store's change listener gathers the touched ids, and refresh() passes only those to the lists.
 * The reading orders and numbers that views ask for are worked out on first request for each
 * document and kept. updateLists() adjusts or drops them when their list changes.
 */
#include "WorkspaceController.h"

#include "EditTime.h"
#include "FreeText.h"
#include "ReadingOrder.h"
#include "TextMerge.h"
#include "WorkspaceSyncRuns.h"
#include "sync/workspace/FakeServerTransport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

WorkspaceController::WorkspaceController(QUuid projectId, QUuid spaceId, QString persistencePath,
                                         std::shared_ptr<SyncTransport> transport,
                                         ProvisionSpace provisionSpace, std::shared_ptr<Clock> clock,
                                         QObject* parent)
    : WorkspaceController(projectId, spaceId, WorkspaceStore::forFile(persistencePath), std::move(transport),
                          std::move(provisionSpace), std::move(clock), parent) {
    // The delegated constructor already made a TextMerge while m_recordPath was still empty. Now
    // that the path is known, a second one replaces it so that the record is kept beside the
    // snapshot. A local controller, or one without a file, keeps no record on disk.
    if (m_isRemote && !persistencePath.isEmpty()) {
        m_recordPath = MergeRecord::pathFor(persistencePath);
        mergeConcurrentText();
    }
}

// Without a transport the engine gets an in-memory server and m_isRemote stays false, so this
// controller adds no queue listener and no text merge. m_device is a random number until
// setDevice() passes the one from the settings.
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
      m_device(ParagraphId::make().value), m_provisioning(std::make_shared<Provisioning>()),
      m_syncRuns(std::make_shared<SyncRuns>()) {
    // The store stamps with the controller's clock, so its times agree with those that edit()
    // stamps.
    m_store->setClock(m_clock);
    m_store->addSaveFailureListener(this, [this] { Q_EMIT saveFailureChanged(); });
    m_store->addDamageListener(this, [this] { Q_EMIT damageChanged(); });
    // Ids gather here until the next updateLists() takes the set; this is how a refresh updates
    // only the entries that changed.
    m_store->addChangeListener(this, [this](QUuid id) { m_touched.insert(id); });
    if (m_isRemote) {
        // Only a remote controller schedules pushes, and it does so for every change the store
        // queues, whoever wrote it.
        m_store->addQueueListener(this, [this] { localChangeQueued(); });
        mergeConcurrentText();
    }
}

void WorkspaceController::setDevice(quint64 device) {
    // A zero number is ignored, and the same number again does not rebuild the merge.
    if (device == 0 || device == m_device)
        return;
    m_device = device;
    // The TextMerge carries the device number, so a new number needs a new merge handed to the
    // engine.
    if (m_isRemote)
        mergeConcurrentText();
}

void WorkspaceController::mergeConcurrentText() {
    // The callbacks hold a QPointer to the controller and a weak pointer to the store. A merge
    // that finishes after either one is gone reports nothing to it.
    QPointer self(this);
    std::weak_ptr<WorkspaceStore> store = m_store;
    // Replaces any merge made before. Every merge gets the same m_textTurns, so saves and merges
    // keep taking turns across the replacement.
    m_textMerge = std::make_shared<TextMerge>(
        m_recordPath, m_device, m_projectId.toString(QUuid::WithoutBraces), m_clock, m_textTurns,
        [self](const WorkspaceObject& o) {
            if (self)
                Q_EMIT self->bothVersionsKept(o);
        },
        [store](const WorkspaceDamage& damage) {
            // Damage found in the record goes to the store only while the store still exists.
            if (auto held = store.lock())
                held->reportDamage(damage);
        },
        [self](const WorkspaceObject& o) {
            if (self)
                Q_EMIT self->unreadTextKept(o);
        });
    m_engine->setPullMerge(m_textMerge);
}

std::optional<QString> WorkspaceController::saveFailure() const {
    const auto& failure = m_store->saveFailure();
    // With no failure held there is no sentence, which tells the view that saving works again.
    if (!failure)
        return std::nullopt;
    return QStringLiteral("Couldn't save your notes and marks in this project on this computer (%1). "
                          "Nothing is lost while Tavrin stays open; it keeps trying to save.")
        .arg(failure->description);
}

std::optional<QString> WorkspaceController::damage() const {
    const auto& damage = m_store->damage();
    if (!damage)
        return std::nullopt;
    // Snapshot and Journal each have their own sentence; any other kind gets the last one, which
    // is about the merge record.
    const QString lost =
        damage->kind == WorkspaceDamage::Kind::Snapshot
            ? QStringLiteral("This project's notes and marks could not be read, so it opened without "
                             "them.")
        : damage->kind == WorkspaceDamage::Kind::Journal
            ? QStringLiteral("Some of this project's latest notes and marks could not be read; it "
                             "opened with the ones before them.")
            : QStringLiteral("This project's record for merging its brief and cards typed on several "
                             "computers could not be read; where the brief or a card was changed here "
                             "and on another computer, both versions are kept.");
    // When no files were kept aside, the sentence says only what was lost.
    if (damage->keptAt.isEmpty())
        return lost;
    // Every kept file is named, but the folder comes from the first path only. For example, keptAt
    // {"d/x.json", "d/y.log"} gives folder d and the names "x.json, y.log".
    QStringList names;
    for (const QString& path : damage->keptAt)
        names.append(QFileInfo(path).fileName());
    const QString folder = QDir::toNativeSeparators(QFileInfo(damage->keptAt.first()).absolutePath());
    return lost + u' ' +
           QStringLiteral("The damaged files were kept, unchanged, in %1: %2.")
               .arg(folder, names.join(QStringLiteral(", ")));
}

void WorkspaceController::dismissDamage() {
    m_store->dismissDamage();
}

WorkspaceController::~WorkspaceController() = default;

// Completes without suspending, since updateLists() reads only the store's state held in memory.
QCoro::Task<> WorkspaceController::refresh() {
    updateLists();
    co_return;
}

void WorkspaceController::updateLists() {
    // The set is taken and emptied first, so changes the store reports while the signals below run
    // are kept for the next refresh.
    const QSet<QUuid> touched = std::exchange(m_touched, {});
    // The first call rebuilds every list; each later call passes only the touched ids.
    const WorkspaceLists::Changes changes =
        m_listsBuilt ? m_lists.update(m_store->state(), touched) : m_lists.rebuild(m_store->state());
    m_listsBuilt = true;
    // The cached orders are adjusted before cardsChanged, so a slot that asks for orderedCards()
    // already gets the new order.
    if (changes.cards)
        updateCardOrders(changes.entities);
    // Cross-reference numbers are dropped for every document and worked out again on the next
    // request.
    if (changes.crossRefs)
        m_crossRefNumbers.clear();
    if (changes.cards)
        Q_EMIT cardsChanged(m_lists.cards());
    if (changes.inkObjects)
        Q_EMIT inkObjectsChanged(m_lists.inkObjects());
    if (changes.crossRefs)
        Q_EMIT crossRefsChanged(m_lists.crossRefs());
    if (changes.brief)
        Q_EMIT briefChanged(m_lists.brief());
    if (changes.bookmarks)
        Q_EMIT bookmarksChanged(m_lists.bookmarks());
    if (changes.links)
        Q_EMIT linksChanged(m_lists.links());
    if (!changes.markupDocuments.isEmpty())
        Q_EMIT documentMarkupChanged(changes.markupDocuments);
    if (!changes.entities.isEmpty())
        Q_EMIT entitiesChanged(changes.entities);
}

void WorkspaceController::updateCardOrders(const QSet<QUuid>& ids) {
    // Past a few cards (a sync's pull, the first load) the next reader sorts them all again.
    if (ids.size() > kMostCardsReordered) {
        m_cardOrders.clear();
        return;
    }
    const QHash<QUuid, WorkspaceObject>& objects = m_store->state().objects;
    // A card reads as gone to reorder() when its id has been deleted or now names an object that
    // is no longer a card.
    const auto cardNow = [&objects](const QUuid& id) -> const WorkspaceObject* {
        const auto found = objects.constFind(id);
        return found != objects.cend() && WorkspaceLists::isCard(*found) ? &*found : nullptr;
    };
    for (auto& [document, order] : m_cardOrders) {
        // A document with no order cached cannot keep numbers, because the numbers are derived
        // from the order.
        if (!order.ordered) {
            order.numbers.reset();
            order.numberAt.reset();
        } else if (!ReadingOrder::reorder(*order.ordered, order.numberAt ? &*order.numberAt : nullptr, ids,
                                          cardNow, document)) {
            order.numbers.reset(); // the numbers by place came along
        }
    }
}

QCoro::Task<WorkspaceObject> WorkspaceController::create(WorkspaceObject object) {
    QPointer self(this);
    auto store = m_store;
    // The local copy of the store keeps it alive, so the write ends even if the controller is
    // gone; only the refresh needs the controller.
    co_await store->upsert(object);
    if (self)
        co_await refresh();
    co_return object;
}

QCoro::Task<> WorkspaceController::edit(QUuid id, std::function<bool(WorkspaceObject&)> change) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<WorkspaceStore::Upserts> performing = store->perform([&](const WorkspaceStore& s) {
        WorkspaceStore::Upserts upserts;
        auto object = s.object(id);
        // An unknown id, or a change that returns false, writes nothing, and no refresh follows.
        if (!object || !change(*object))
            return upserts;
        // The time is stamped inside the store operation, on the object as it stands after the
        // writes queued before this one.
        stampEdit(*object, clock->now());
        upserts.objects.append(*object);
        return upserts;
    });
    const auto applied = co_await std::move(performing);
    // Refreshes only when something was written and the controller still exists.
    if (self && !applied.objects.isEmpty())
        co_await refresh();
}

QList<WorkspaceObject> WorkspaceController::bookmarks(QUuid documentId) const {
    QList<WorkspaceObject> result;
    // Keeps the list's page order and leaves out bookmarks that have no anchor.
    for (const WorkspaceObject& b : m_lists.bookmarks())
        if (!b.anchors.isEmpty() && b.anchors.first().documentId == documentId)
            result.append(b);
    return result;
}

std::optional<QByteArray> WorkspaceController::briefRichText() const {
    if (!brief() || !brief()->richText)
        return std::nullopt;
    // A paragraph that reaches the editor without its identity gets one the store does not know, and
    // the editor's next save reads as that paragraph typed anew beside the stored one. So paragraphs
    // without one (a brief stored before identities, or saved by an editor that keeps none) get theirs
    // now: the record's, else derived as every computer derives them (once per text).
    const QByteArray& held = *brief()->richText;
    // Cached by the held bytes: identities are worked out again only when the brief's rich text
    // changes, for example after a sync merged in another version.
    if (m_briefWithIds.first != held) {
        const QList<MergeableText::Paragraph> paragraphs = FreeText::paragraphsOf(held);
        // When every paragraph already has an identity, the held bytes are handed out unchanged.
        const bool carried = std::none_of(paragraphs.cbegin(), paragraphs.cend(),
                                          [](const MergeableText::Paragraph& p) { return p.id.isNull(); });
        WorkspaceObject shown = *brief();
        // This writes only the copy `shown`, so the store's brief is left as it is; only what the
        // editor receives carries the new identities.
        if (!carried)
            FreeText::setState(shown, FreeText::state(shown));
        m_briefWithIds = {held, *shown.richText};
    }
    return m_briefWithIds.second;
}

QList<WorkspaceObject> WorkspaceController::projectNotes() const {
    QList<WorkspaceObject> notes;
    // Cards keep the order of cards(), oldest updatedAt first.
    for (const WorkspaceObject& card : cards())
        if (card.anchors.isEmpty())
            notes.append(card);
    return notes;
}

std::optional<WorkspaceObject> WorkspaceController::crossRef(QUuid id) const {
    for (const WorkspaceObject& x : crossRefs())
        if (x.id == id)
            return x;
    return std::nullopt;
}

std::optional<WorkspaceAnchor> WorkspaceController::anchor(const WorkspaceObject& object,
                                                           std::optional<QUuid> inDocument) {
    return ReadingOrder::anchor(object, inDocument);
}

QList<WorkspaceObject> WorkspaceController::orderedCards(std::optional<QUuid> inDocument) const {
    // operator[] makes an empty entry for a document asked about for the first time; the sorted
    // order is then kept until updateCardOrders() changes or clears it.
    CardOrder& order = m_cardOrders[inDocument];
    if (!order.ordered)
        order.ordered = ReadingOrder::orderedCards(cards(), inDocument);
    return *order.ordered;
}

QHash<QUuid, int> WorkspaceController::commentNumbers(std::optional<QUuid> inDocument) const {
    CardOrder& order = m_cardOrders[inDocument];
    // Built from the cached order, so the sort runs at most once per document between changes.
    if (!order.numbers)
        order.numbers = ReadingOrder::commentNumbersInOrder(orderedCards(inDocument));
    return *order.numbers;
}

std::optional<int> WorkspaceController::commentNumber(const QUuid& cardId,
                                                      std::optional<QUuid> inDocument) const {
    // A card that is not in the lists has no number.
    const WorkspaceObject* card = m_lists.card(cardId);
    if (!card)
        return std::nullopt;
    const QList<WorkspaceObject> ordered = orderedCards(inDocument);
    const qsizetype at = ReadingOrder::placeOf(ordered, *card, inDocument);
    // A negative place means the card is not in this document's reading order.
    if (at < 0)
        return std::nullopt;
    CardOrder& order = m_cardOrders[inDocument];
    // Built once per order. For example, with numberAt {1, 0, 2} and the card at place 1, the
    // entry is 0 and the result is none.
    if (!order.numberAt)
        order.numberAt = ReadingOrder::numbersByPlace(ordered);
    const int number = (*order.numberAt)[size_t(at)];
    return number > 0 ? std::optional(number) : std::nullopt;
}

QHash<QUuid, int> WorkspaceController::crossRefNumbers(std::optional<QUuid> inDocument) const {
    // Cached per document until updateLists() sees the cross-references change.
    const auto found = m_crossRefNumbers.find(inDocument);
    if (found != m_crossRefNumbers.end())
        return found->second;
    return m_crossRefNumbers[inDocument] = ReadingOrder::crossRefNumbers(crossRefs(), inDocument);
}
