#include "EditTime.h"
#include "PreferredObject.h"
#include "WorkspaceController.h"

#include <QPointer>

namespace {

bool firstAnchorIn(const WorkspaceObject& object, QUuid documentId) {
    return !object.anchors.isEmpty() && object.anchors.first().documentId == documentId;
}

QList<ReaderAnnotation> annotationsIn(const QHash<QUuid, WorkspaceObject>& objects, QUuid documentId) {
    QList<ReaderAnnotation> annotations;
    for (const WorkspaceObject& object : objects)
        if (firstAnchorIn(object, documentId))
            if (auto annotation = workspaceObjectToReaderAnnotation(object))
                annotations.append(*annotation);
    return annotations;
}

// Page index to the bytes of the page's preferred ink object (see preferredPageInk()).
QHash<qint64, QByteArray> inkIn(const QHash<QUuid, WorkspaceObject>& objects, QUuid documentId) {
    QHash<qint64, WorkspaceObject> chosen;
    for (const WorkspaceObject& object : objects) {
        if (!isDocumentInk(object, documentId))
            continue;
        const qint64 page = object.anchors.first().pageIndex;
        const auto current = chosen.constFind(page);
        if (current == chosen.constEnd() || isPreferredInk(object, *current))
            chosen.insert(page, object);
    }
    QHash<qint64, QByteArray> ink;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        if (it->inkData)
            ink.insert(it.key(), *it->inkData);
    return ink;
}

} // namespace

QCoro::Task<QList<ReaderAnnotation>> WorkspaceController::documentAnnotations(QUuid documentId) {
    auto store = m_store;
    co_await store->hydrate();
    co_return annotationsIn(store->state().objects, documentId);
}

QList<ReaderAnnotation> WorkspaceController::documentAnnotationsNow(QUuid documentId) const {
    return annotationsIn(m_store->state().objects, documentId);
}

QCoro::Task<> WorkspaceController::addDocumentHighlight(ReaderAnnotation annotation, QUuid documentId) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    co_await store->hydrate();
    // The store is loaded, so perform() applies the upsert before its first await (the save): the
    // views are told now, and the save is waited for after.
    QCoro::Task<WorkspaceStore::Upserts> saving = store->perform([&](const WorkspaceStore& s) {
        // Replacing a stored object, or adding back a deleted one, is an edit as far as a server
        // can tell: stamp it after the latest version known.
        const QDateTime now = editTime(s.versionTime(annotation.id), clock->now());
        return WorkspaceStore::Upserts{
            .objects = {annotationObject(annotation, documentId, projectId, spaceId, now)}};
    });
    if (self)
        updateLists();
    co_await std::move(saving);
}

QCoro::Task<> WorkspaceController::seedDocumentAnnotationsIfNeeded(QList<ReaderAnnotation> annotations,
                                                                   QUuid documentId) {
    auto store = m_store;
    auto clock = m_clock;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    if (annotations.isEmpty())
        co_return;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<WorkspaceStore::Upserts> performing = store->perform([&](const WorkspaceStore& s) {
        WorkspaceStore::Upserts upserts;
        const auto& objects = s.state().objects;
        if (std::any_of(objects.cbegin(), objects.cend(),
                        [&](const WorkspaceObject& o) { return firstAnchorIn(o, documentId); }))
            return upserts;
        // The document's own annotations keep their ids on every device, so a deletion of one here
        // or on another device is known by its tombstone: it stays deleted.
        const QDateTime now = clock->now();
        for (const ReaderAnnotation& annotation : annotations)
            if (!s.tombstones().contains(annotation.id))
                upserts.objects.append(annotationObject(annotation, documentId, projectId, spaceId,
                                                        editTime(s.versionTime(annotation.id), now)));
        return upserts;
    });
    co_await std::move(performing);
}

QCoro::Task<QHash<qint64, QByteArray>> WorkspaceController::documentInk(QUuid documentId) {
    auto store = m_store;
    co_await store->hydrate();
    co_return inkIn(store->state().objects, documentId);
}

QHash<qint64, QByteArray> WorkspaceController::documentInkNow(QUuid documentId) const {
    return inkIn(m_store->state().objects, documentId);
}

QCoro::Task<> WorkspaceController::savePageInk(QUuid documentId, qint64 pageIndex, QByteArray data) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    const ObjectIdSource objectIds = m_objectIds;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<WorkspaceStore::Upserts> performing = store->perform([&](const WorkspaceStore& s) {
        const QDateTime now = clock->now();
        if (auto object = preferredPageInk(s.state().objects, documentId, pageIndex)) {
            object->inkData = data;
            stampEdit(*object, now);
            return WorkspaceStore::Upserts{.objects = {*object}};
        }
        WorkspaceObject ink{.id = objectIds.next(),
                            .projectId = projectId,
                            .spaceId = spaceId,
                            .kind = WorkspaceObjectKind::ink,
                            .coordSpace = CoordSpace::document,
                            .inkData = data,
                            .anchors = {WorkspaceAnchor{.documentId = documentId, .pageIndex = pageIndex}},
                            .updatedAt = stampTime(now),
                            .version = 1};
        return WorkspaceStore::Upserts{.objects = {ink}};
    });
    co_await std::move(performing);
    if (self)
        co_await refresh();
}
