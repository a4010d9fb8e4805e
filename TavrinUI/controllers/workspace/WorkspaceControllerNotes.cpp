#include "EditTime.h"
#include "PreferredObject.h"
#include "TextMerge.h"
#include "WorkspaceController.h"

#include <QPointer>

namespace {

WorkspaceAnchor sampleAnchor(const ReaderAnnotation& annotation, QUuid documentId, const QString& quote) {
    return WorkspaceAnchor{.documentId = documentId,
                           .pageIndex = annotation.pageIndex,
                           .quads = {quadList(annotation.quads.first())},
                           .quoteExact = quote};
}

bool inRange(qint64 index, const WorkspaceObject& object) {
    return index >= 0 && index < object.anchors.size();
}

} // namespace

// --- Bookmarks and the brief ---

QCoro::Task<WorkspaceObject> WorkspaceController::addBookmark(QUuid documentId, qint64 pageIndex,
                                                              QString title) {
    return create(
        WorkspaceObject{.id = QUuid::createUuid(),
                        .projectId = m_projectId,
                        .spaceId = m_spaceId,
                        .kind = WorkspaceObjectKind::bookmark,
                        .coordSpace = CoordSpace::document,
                        .text = title,
                        .anchors = {WorkspaceAnchor{.documentId = documentId, .pageIndex = pageIndex}},
                        .updatedAt = stampTime(m_clock->now()),
                        .version = 1});
}

QCoro::Task<> WorkspaceController::renameBookmark(QUuid id, QString title) {
    return edit(id, [title](WorkspaceObject& o) {
        o.text = title;
        return true;
    });
}

QCoro::Task<> WorkspaceController::saveBrief(QByteArray richText, std::optional<QByteArray> editedFrom) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    // Called on every keystroke, so nothing here grows with the workspace: the brief shown is found
    // by its id (the store's objects are searched only when it has none or it is gone), and the
    // refresh afterwards touches only the brief. A newer brief that a sync brings is shown, and
    // then edited, from the refresh that follows the sync.
    const std::optional<QUuid> shown = brief() ? std::optional(brief()->id) : std::nullopt;
    bool bothChanged = false;
    const auto done = co_await store->perform([&](const WorkspaceStore& s) {
        const QDateTime now = clock->now();
        std::optional<WorkspaceObject> brief = shown ? s.object(*shown) : std::nullopt;
        if (!brief || brief->kind != WorkspaceObjectKind::brief)
            brief = preferredBrief(s.state().objects);
        if (brief) {
            const std::optional<QByteArray>& held = brief->richText;
            if (editedFrom && held && *held != *editedFrom && *held != richText) {
                TextMerge::Merged merged = TextMerge::merge(*brief, editedFrom, richText, *held);
                brief->richText = std::move(merged.text);
                bothChanged = merged.bothChanged > 0;
            } else {
                brief->richText = richText;
            }
            stampEdit(*brief, now);
            return WorkspaceStore::Upserts{.objects = {*brief}};
        }
        WorkspaceObject made{.id = QUuid::createUuid(),
                             .projectId = projectId,
                             .spaceId = spaceId,
                             .kind = WorkspaceObjectKind::brief,
                             .coordSpace = CoordSpace::canvas,
                             .richText = richText,
                             .updatedAt = stampTime(now),
                             .version = 1};
        return WorkspaceStore::Upserts{.objects = {made}};
    });
    if (!self)
        co_return;
    co_await refresh();
    if (self && bothChanged && !done.objects.isEmpty())
        Q_EMIT bothVersionsKept(done.objects.first());
}

// --- Sample cards ---

QCoro::Task<> WorkspaceController::seedDemoCardsIfNeeded(QUuid documentId, QList<ReaderAnnotation> sample) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    if (sample.isEmpty() || sample.first().quads.isEmpty())
        co_return;
    const QUuid excerptId = QUuid::createUuidV5(documentId, QStringLiteral("sample excerpt"));
    const QUuid commentId = QUuid::createUuidV5(documentId, QStringLiteral("sample comment"));
    const auto made = co_await store->perform([&](const WorkspaceStore& s) {
        WorkspaceStore::Upserts upserts;
        const auto& objects = s.state().objects;
        if (std::any_of(objects.cbegin(), objects.cend(),
                        [](const WorkspaceObject& o) { return o.coordSpace == CoordSpace::canvas; }))
            return upserts;
        // Made here before and deleted since: the user's deletion stands.
        if (s.tombstones().contains(excerptId) || s.tombstones().contains(commentId))
            return upserts;
        const WorkspaceAnchor first = sampleAnchor(
            sample[0], documentId,
            QStringLiteral("personal liberty under Article 21 is the heart of fundamental rights"));
        const WorkspaceObject excerpt{
            .id = excerptId,
            .projectId = projectId,
            .spaceId = spaceId,
            .kind = WorkspaceObjectKind::excerpt,
            .coordSpace = CoordSpace::canvas,
            .canvas = CanvasRect{28, 100, 250, 128},
            .text =
                QStringLiteral("\u2026personal liberty under Article 21 is the heart of fundamental rights."),
            .anchors = {first},
            .updatedAt = stampTime(clock->now()),
            .version = 1};
        upserts.objects.append(excerpt);
        if (sample.size() < 2 || sample[1].quads.isEmpty())
            return upserts;
        // Made after the excerpt, and a whole second later so that every device lists it second.
        WorkspaceObject comment = WorkspaceObject::note(
            projectId, spaceId,
            QStringLiteral("Conflict: does the record tie privacy to Article 21? Compare both passages."),
            CanvasRect{40, 272, 240, 132}, editTime(excerpt.updatedAt, clock->now()), commentId);
        comment.anchors = {first, sampleAnchor(sample[1], documentId,
                                               QStringLiteral("Privacy is intrinsic to life and liberty"))};
        upserts.objects.append(comment);
        return upserts;
    });
    if (self && !made.objects.isEmpty())
        co_await refresh();
}

// --- Cards and notes ---

QCoro::Task<WorkspaceObject> WorkspaceController::addNote(QString text, CanvasRect at,
                                                          std::optional<QUuid> pinnedTo, qint64 page) {
    WorkspaceObject note = WorkspaceObject::note(m_projectId, m_spaceId, std::move(text), at,
                                                 stampTime(m_clock->now()), QUuid::createUuid());
    if (pinnedTo)
        note.anchors = {WorkspaceAnchor{.documentId = *pinnedTo, .pageIndex = page}};
    return create(note);
}

QCoro::Task<WorkspaceObject> WorkspaceController::addComment(QString text, QList<WorkspaceAnchor> anchors,
                                                             CanvasRect at) {
    WorkspaceObject comment = WorkspaceObject::note(m_projectId, m_spaceId, std::move(text), at,
                                                    stampTime(m_clock->now()), QUuid::createUuid());
    comment.anchors = std::move(anchors);
    return create(comment);
}

QCoro::Task<WorkspaceObject> WorkspaceController::addExcerpt(QString text, WorkspaceAnchor source,
                                                             CanvasRect at) {
    return create(WorkspaceObject{.id = QUuid::createUuid(),
                                  .projectId = m_projectId,
                                  .spaceId = m_spaceId,
                                  .kind = WorkspaceObjectKind::excerpt,
                                  .coordSpace = CoordSpace::canvas,
                                  .canvas = at,
                                  .text = std::move(text),
                                  .anchors = {std::move(source)},
                                  .updatedAt = stampTime(m_clock->now()),
                                  .version = 1});
}

QCoro::Task<> WorkspaceController::updateNoteText(QUuid id, QString text, std::optional<QString> editedFrom) {
    return edit(id, [text, editedFrom](WorkspaceObject& o) {
        if (editedFrom && o.text && *o.text != *editedFrom && *o.text != text && TextMerge::mergedText(o))
            o.text = QString::fromUtf8(
                TextMerge::merge(o, editedFrom->toUtf8(), text.toUtf8(), o.text->toUtf8()).text);
        else
            o.text = text;
        return true;
    });
}

QCoro::Task<> WorkspaceController::setCommentInk(QUuid id, QByteArray data) {
    return edit(id, [data](WorkspaceObject& o) {
        o.inkData = data;
        return true;
    });
}

QCoro::Task<> WorkspaceController::moveNote(QUuid id, CanvasRect to) {
    return edit(id, [to](WorkspaceObject& o) {
        o.canvas = to;
        return true;
    });
}

QCoro::Task<> WorkspaceController::deleteCard(QUuid id) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    co_await store->hydrate();
    const QDateTime at = deletionTime(store->versionTime(id), clock->now());
    // Applied before the deletion's first await (the save), as the store is loaded: told now.
    QCoro::Task<> saving = store->deleteObject(id, at);
    if (self)
        updateLists();
    co_await std::move(saving);
}

// --- Sources, cross-references and links ---

QCoro::Task<> WorkspaceController::addSource(QUuid objectId, WorkspaceAnchor anchor) {
    return edit(objectId, [anchor](WorkspaceObject& o) {
        o.anchors.append(anchor);
        return true;
    });
}

QCoro::Task<> WorkspaceController::removeSource(QUuid objectId, qint64 index) {
    return edit(objectId, [index](WorkspaceObject& o) {
        if (!inRange(index, o))
            return false;
        o.anchors.removeAt(index);
        return true;
    });
}

QCoro::Task<> WorkspaceController::setSourceLabel(QUuid objectId, qint64 anchorIndex, QString label) {
    return edit(objectId, [anchorIndex, label](WorkspaceObject& o) {
        if (!inRange(anchorIndex, o))
            return false;
        o.anchors[anchorIndex].label = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
        return true;
    });
}

QCoro::Task<WorkspaceObject> WorkspaceController::addCrossRef(WorkspaceAnchor anchorA,
                                                              WorkspaceAnchor anchorB) {
    return create(WorkspaceObject{.id = QUuid::createUuid(),
                                  .projectId = m_projectId,
                                  .spaceId = m_spaceId,
                                  .kind = WorkspaceObjectKind::callout,
                                  .coordSpace = CoordSpace::document,
                                  .anchors = {std::move(anchorA), std::move(anchorB)},
                                  .updatedAt = stampTime(m_clock->now()),
                                  .version = 1});
}

QCoro::Task<> WorkspaceController::addLink(QUuid sourceId, QUuid destinationId) {
    if (sourceId == destinationId)
        co_return;
    QPointer self(this);
    auto store = m_store;
    const WorkspaceLink link{.id = QUuid::createUuid(),
                             .projectId = m_projectId,
                             .spaceId = m_spaceId,
                             .srcObjectId = sourceId,
                             .dstObjectId = destinationId,
                             .kind = WorkspaceLinkKind::mindmap,
                             .updatedAt = stampTime(m_clock->now()),
                             .version = 1};
    co_await store->upsert(link);
    if (self)
        co_await refresh();
}

QCoro::Task<> WorkspaceController::deleteLink(QUuid id) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    co_await store->hydrate();
    const QDateTime at = deletionTime(store->versionTime(id), clock->now());
    co_await store->deleteLink(id, at);
    if (self)
        co_await refresh();
}
