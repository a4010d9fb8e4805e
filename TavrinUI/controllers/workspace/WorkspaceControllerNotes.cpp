/*
 * Turns user actions on bookmarks, the brief, cards, notes, sample cards, sources and links into
 * writes to the workspace store. Simple changes go through create() or edit() with a small
 * mutation that returns true when it changed something. Free-text cards and the brief go through
 * saveText() instead: it waits on the shared text turns, merges the edit with the current text on
 * a worker thread, and writes back only the text fields. The longer coroutines copy the members
 * they need before their first await and check a QPointer before touching the controller again, so
 * a started save still finishes after the controller is gone.
 */
#include "EditTime.h"
#include "FreeText.h"
#include "PreferredObject.h"
#include "TextMerge.h"
#include "WorkspaceController.h"

#include <QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent>

namespace {

// Uses only the annotation's first quad, so callers must make sure quads is not empty. The quote
// is supplied by the caller and is not read from the document.
WorkspaceAnchor sampleAnchor(const ReaderAnnotation& annotation, QUuid documentId, const QString& quote) {
    return WorkspaceAnchor{.documentId = documentId,
                           .pageIndex = annotation.pageIndex,
                           .quads = {quadList(annotation.quads.first())},
                           .quoteExact = quote};
}

// Tells whether index names one of the object's anchors. With two anchors, only 0 and 1 pass; -1
// and 2 fail.
bool inRange(qint64 index, const WorkspaceObject& object) {
    return index >= 0 && index < object.anchors.size();
}

} // namespace

// --- Bookmarks and the brief ---

QCoro::Task<WorkspaceObject> WorkspaceController::addBookmark(QUuid documentId, qint64 pageIndex,
                                                              QString title) {
    // The title goes into the object's text, with one document anchor on the page, and the
    // bookmark starts at version 1.
    return create(
        WorkspaceObject{.id = m_objectIds.next(),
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
    // The edit always reports a change, so it is saved even when the title is unchanged.
    return edit(id, [title](WorkspaceObject& o) {
        o.text = title;
        return true;
    });
}

QCoro::Task<> WorkspaceController::saveBrief(QByteArray richText, std::optional<QByteArray> editedFrom) {
    // The brief shown is the one edited; should it be gone, the store's preferred brief.
    const std::optional<QUuid> shown = brief() ? std::optional(brief()->id) : std::nullopt;
    // No paragraphs and no base are passed; the body bytes and the bytes they were edited from
    // carry the whole edit.
    return saveText(shown, {}, std::nullopt, std::move(richText), std::move(editedFrom));
}

QCoro::Task<> WorkspaceController::saveText(std::optional<QUuid> id, QList<MergeableText::Paragraph> to,
                                            std::optional<QList<MergeableText::Paragraph>> from,
                                            std::optional<QByteArray> body,
                                            std::optional<QByteArray> bodyFrom) {
    // Members are copied before the first await. After it, the controller is reached only through
    // self, which becomes null once the controller is destroyed.
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    auto turns = m_textTurns;
    const quint64 device = m_device;
    const ParagraphIdSource ids = m_paragraphIds;
    const ObjectIdSource objectIds = m_objectIds;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    // This counter is shared with the controller and counts saves in flight. The guard decrements
    // it on every exit, including early co_returns.
    const std::shared_ptr<int> saves = m_textSaves;
    ++*saves;
    const auto ended = qScopeGuard([saves] { --*saves; });
    // The turn is taken only after the wait, and turn lives to the end of the coroutine. That
    // covers the merge and the store write below.
    co_await turns->wait();
    TextTurns::Turn turn(turns);
    co_await store->hydrate();

    // A brief's save (a body) edits the brief shown, or the preferred one, or makes one.
    std::optional<WorkspaceObject> held = id ? store->object(*id) : std::nullopt;
    // A body is always saved into a brief. If the id is missing or names some other kind, the
    // store's preferred brief is used instead.
    if (body && (!held || held->kind != WorkspaceObjectKind::brief))
        held = preferredBrief(store->state().objects);
    // Without a body there is nothing to save unless the id names an object that holds free text.
    if (!body && (!held || !FreeText::holds(*held)))
        co_return;
    // With no brief anywhere, a new one is made. Version 0 marks it as never saved, and the upsert
    // below turns that into version 1.
    if (!held)
        held = WorkspaceObject{.id = objectIds.next(),
                               .projectId = projectId,
                               .spaceId = spaceId,
                               .kind = WorkspaceObjectKind::brief,
                               .coordSpace = CoordSpace::canvas,
                               .version = 0};
    // What the edit is made over may be the merge record's only word of the server's text.
    // (The save goes on should the controller go meanwhile: what was typed is kept.)
    QList<WorkspaceObject> serverTexts;
    quint64 generation = 0;
    // The merge helper is read only while the controller lives. Without it, the merge runs with no
    // server texts and generation 0.
    if (std::shared_ptr<TextMerge> merge = self ? self->m_textMerge : nullptr) {
        co_await merge->editing(store, *held);
        serverTexts = merge->serverTexts(*held);
        generation = merge->recordGeneration();
    }
    struct Saved {
        WorkspaceObject object;
        qsizetype twins = 0;
        bool refused = false; // held as it is: unreadable, and the edit was not made on it
    };
    // Everything the worker needs is captured by value, so the merge does not touch the store or
    // the controller.
    QFuture<Saved> saving = QtConcurrent::run(
        [held = *held, to, from, body, bodyFrom, device, ids, serverTexts, generation]() mutable {
            // Neither side of a merge may be one the reader refuses: it shows no paragraph.
            const FreeText::Read shown = FreeText::read(held);
            // When the held text cannot be read, only a brief body made from exactly these bytes
            // may replace it. In every other case the object is handed back as refused and is not
            // written.
            if (shown.refused) {
                if (!body || bodyFrom != held.richText)
                    return Saved{std::move(held), 0, true};
                // Resetting the paragraph table keeps a stale table from describing bytes it no
                // longer matches.
                held.richText = body;
                held.paragraphTable.reset();
                return Saved{std::move(held)};
            }
            // When the body itself cannot be read, it is stored as raw bytes with no paragraph
            // table. No merge is done.
            std::optional<FreeText::Read> edit = body ? std::optional(FreeText::readOf(*body)) : std::nullopt;
            if (edit && edit->refused) {
                held.richText = body;
                held.paragraphTable.reset();
                return Saved{std::move(held)};
            }
            // An editor that holds the text it wrote made its edit on the very bytes held.
            if (bodyFrom)
                from = bodyFrom == held.richText ? shown.paragraphs : FreeText::paragraphsOf(*bodyFrom);
            MergeableText text = FreeText::state(held, shown.paragraphs);
            // Paragraphs come from the body for a brief, or from to for a note.
            QList<MergeableText::Paragraph> edited = edit ? std::move(edit->paragraphs) : std::move(to);
            // With no base given, the edit is taken as made over the current text.
            QList<MergeableText::Paragraph> over = from.value_or(text.paragraphs());
            FreeText::identify(over, edited, text.paragraphs(), ids);
            // Returns how many paragraphs were kept in both versions. A count above zero is
            // reported after the write.
            const qsizetype twins = text.save(over, edited, device, ids);
            // A line this save changed or brought back to what the server showed (an undo) is kept known
            // so here, for a text that arrives without its facts after the record of the server's
            // texts was lost. The facts only of texts showing such a line are read.
            QSet<QString> changed;
            // Maps each paragraph id in the base to its content, to find what the save changed.
            QHash<ParagraphId, const ParagraphContent*> wasShown;
            for (const MergeableText::Paragraph& p : over)
                wasShown.insert(p.id, &p.content);
            for (const MergeableText::Paragraph& p : text.paragraphs())
                if (const ParagraphContent* was = wasShown.value(p.id); !was || *was != p.content)
                    changed.insert(p.content.text);
            QList<MergeableText> server;
            // When nothing changed, no server text is read at all.
            for (const WorkspaceObject& o : changed.isEmpty() ? QList<WorkspaceObject>() : serverTexts) {
                const FreeText::Read read = FreeText::read(o);
                if (std::any_of(
                        read.paragraphs.begin(), read.paragraphs.end(),
                        [&](const MergeableText::Paragraph& p) { return changed.contains(p.content.text); }))
                    server.append(FreeText::state(o, read.paragraphs));
            }
            if (!server.isEmpty())
                text.keepBroughtBack(over, server, device, generation);
            // The editor's own bytes while they show what the brief holds.
            const bool asEdited = body && text.paragraphs() == edited;
            // The body's own bytes are stored only when the merge result equals the edit.
            // Otherwise the bytes are rebuilt from the merged state.
            FreeText::setState(held, text, asEdited ? body : std::nullopt);
            return Saved{std::move(held), twins};
        });
    // The coroutine suspends until the worker finishes.
    const Saved saved = co_await saving;
    // A refused save writes nothing. The object is only reported while the controller lives.
    if (saved.refused) {
        if (self)
            Q_EMIT unreadTextKept(saved.object);
        co_return;
    }
    const QDateTime now = clock->now();
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<WorkspaceStore::Upserts> performing = store->perform([&](const WorkspaceStore& s) {
        // Starts from the object as the store holds it now, so changes made during the merge, such
        // as a move, survive. Only the three text fields are taken from the merge.
        WorkspaceObject object = s.object(saved.object.id).value_or(saved.object);
        object.richText = saved.object.richText;
        object.text = saved.object.text;
        object.paragraphTable = saved.object.paragraphTable;
        // Version 0 means the object was made above and never stored, so it gets its first stamp
        // instead of an edit stamp.
        if (object.version == 0) {
            object.updatedAt = stampTime(now);
            object.version = 1;
        } else {
            stampEdit(object, now);
        }
        return WorkspaceStore::Upserts{.objects = {object}};
    });
    const auto done = co_await std::move(performing);
    if (!self)
        co_return;
    co_await refresh();
    // Reports both versions kept only when the store wrote the object and the merge kept twins.
    if (self && saved.twins > 0 && !done.objects.isEmpty())
        Q_EMIT bothVersionsKept(done.objects.first());
}

// --- Sample cards ---

QCoro::Task<> WorkspaceController::seedDemoCardsIfNeeded(QUuid documentId, QList<ReaderAnnotation> sample) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    const QUuid projectId = m_projectId, spaceId = m_spaceId;
    // The excerpt needs the first sample's quads. Without them nothing is made.
    if (sample.isEmpty() || sample.first().quads.isEmpty())
        co_return;
    // Version 5 ids depend only on the document, so every device makes the same two ids, and a
    // tombstone from any device is recognised here.
    const QUuid excerptId = QUuid::createUuidV5(documentId, QStringLiteral("sample excerpt"));
    const QUuid commentId = QUuid::createUuidV5(documentId, QStringLiteral("sample comment"));
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<WorkspaceStore::Upserts> performing = store->perform([&](const WorkspaceStore& s) {
        WorkspaceStore::Upserts upserts;
        const auto& objects = s.state().objects;
        // Any canvas object at all means the workspace is in use, so no sample cards are added.
        if (std::any_of(objects.cbegin(), objects.cend(),
                        [](const WorkspaceObject& o) { return o.coordSpace == CoordSpace::canvas; }))
            return upserts;
        // Made here before and deleted since: the user's deletion stands.
        if (s.tombstones().contains(excerptId) || s.tombstones().contains(commentId))
            return upserts;
        // The same anchor is shared by the excerpt and by the comment's first source.
        const WorkspaceAnchor first = sampleAnchor(
            sample[0], documentId,
            QStringLiteral("personal liberty under Article 21 is the heart of fundamental rights"));
        // The card sits on the canvas, and its text is the quote with a leading ellipsis.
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
        // Without a second sample that has quads, only the excerpt is made.
        if (sample.size() < 2 || sample[1].quads.isEmpty())
            return upserts;
        // Made after the excerpt, and a whole second later so that every device lists it second.
        WorkspaceObject comment = WorkspaceObject::note(
            projectId, spaceId,
            QStringLiteral("Conflict: does the record tie privacy to Article 21? Compare both passages."),
            CanvasRect{40, 272, 240, 132}, editTime(excerpt.updatedAt, clock->now()), commentId);
        // The comment points at both passages, the excerpt's first and then the second sample.
        comment.anchors = {first, sampleAnchor(sample[1], documentId,
                                               QStringLiteral("Privacy is intrinsic to life and liberty"))};
        upserts.objects.append(comment);
        return upserts;
    });
    // The lists are refreshed only when a card was actually made and the controller still lives.
    const auto made = co_await std::move(performing);
    if (self && !made.objects.isEmpty())
        co_await refresh();
}

// --- Cards and notes ---

QCoro::Task<WorkspaceObject> WorkspaceController::addNote(QString text, CanvasRect at,
                                                          std::optional<QUuid> pinnedTo, qint64 page) {
    // A note made here gets a fresh id and the current time.
    WorkspaceObject note = WorkspaceObject::note(m_projectId, m_spaceId, std::move(text), at,
                                                 stampTime(m_clock->now()), m_objectIds.next());
    // A pinned note gets one anchor on the given page. An unpinned one keeps whatever anchors
    // note() gives it.
    if (pinnedTo)
        note.anchors = {WorkspaceAnchor{.documentId = *pinnedTo, .pageIndex = page}};
    return create(note);
}

// The comment takes the caller's anchors in their given order.
QCoro::Task<WorkspaceObject> WorkspaceController::addComment(QString text, QList<WorkspaceAnchor> anchors,
                                                             CanvasRect at) {
    WorkspaceObject comment = WorkspaceObject::note(m_projectId, m_spaceId, std::move(text), at,
                                                    stampTime(m_clock->now()), m_objectIds.next());
    // The anchors passed in replace any that note() set.
    comment.anchors = std::move(anchors);
    return create(comment);
}

// An excerpt has exactly one source anchor and a place on the canvas.
QCoro::Task<WorkspaceObject> WorkspaceController::addExcerpt(QString text, WorkspaceAnchor source,
                                                             CanvasRect at) {
    return create(WorkspaceObject{.id = m_objectIds.next(),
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

// Free-text notes go through the merge. Any other object just has its text replaced.
QCoro::Task<> WorkspaceController::updateNoteText(QUuid id, QString text) {
    QPointer self(this);
    auto store = m_store;
    co_await store->hydrate();
    // saveText and edit below are members, so they are not called once the controller is gone.
    if (!self)
        co_return;
    if (const std::optional<WorkspaceObject> held = store->object(id); held && FreeText::holds(*held)) {
        // No base is given, so the new lines are merged as an edit over the text held now.
        co_await saveText(id, FreeText::linesOf(text), std::nullopt, std::nullopt);
        co_return;
    }
    // The edit made before it is awaited: GCC 12 destroyed the captured text twice when the lambda was
    // a temporary of the co_await and the coroutine ended without suspending.
    QCoro::Task<> editing = edit(id, [text](WorkspaceObject& o) {
        o.text = text;
        return true;
    });
    co_await std::move(editing);
}

QCoro::Task<> WorkspaceController::updateNoteLines(QUuid id, QList<MergeableText::Paragraph> lines,
                                                   QList<MergeableText::Paragraph> editedFrom) {
    // The lines the editor started from become the merge base.
    return saveText(id, std::move(lines), std::move(editedFrom), std::nullopt);
}

QCoro::Task<> WorkspaceController::setCommentInk(QUuid id, QByteArray data) {
    // The ink bytes are replaced whole, never merged.
    return edit(id, [data](WorkspaceObject& o) {
        o.inkData = data;
        return true;
    });
}

QCoro::Task<> WorkspaceController::moveNote(QUuid id, CanvasRect to) {
    // Only the canvas rectangle changes; the text and anchors are untouched.
    return edit(id, [to](WorkspaceObject& o) {
        o.canvas = to;
        return true;
    });
}

// The deletion is applied in the store before its save is awaited, so the lists are updated at
// once.
QCoro::Task<> WorkspaceController::deleteCard(QUuid id) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    auto merge = m_textMerge;
    co_await store->hydrate();
    // The deletion is dated after the latest version the store knows, so it comes after any edit
    // already seen.
    const QDateTime at = deletionTime(store->versionTime(id), clock->now());
    // The merge helper learns of the deletion before it reaches the store, with the same time.
    if (const std::optional<WorkspaceObject> held = store->object(id); held && merge)
        merge->deleting(*held, at);
    // Applied before the deletion's first await (the save), as the store is loaded: told now.
    QCoro::Task<> saving = store->deleteObject(id, at);
    // The lists are updated before the save, so the card disappears at once.
    if (self)
        updateLists();
    co_await std::move(saving);
}

// --- Sources, cross-references and links ---

QCoro::Task<> WorkspaceController::addSource(QUuid objectId, WorkspaceAnchor anchor) {
    // Sources are appended, so existing anchor indices stay valid.
    return edit(objectId, [anchor](WorkspaceObject& o) {
        o.anchors.append(anchor);
        return true;
    });
}

QCoro::Task<> WorkspaceController::removeSource(QUuid objectId, qint64 index) {
    // An index outside the anchors reports false and removes nothing.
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
        // An empty label clears the label rather than storing an empty string.
        o.anchors[anchorIndex].label = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
        return true;
    });
}

QCoro::Task<WorkspaceObject> WorkspaceController::addCrossRef(WorkspaceAnchor anchorA,
                                                              WorkspaceAnchor anchorB) {
    // A cross-reference is a callout in document space that joins two anchors, A then B.
    return create(WorkspaceObject{.id = m_objectIds.next(),
                                  .projectId = m_projectId,
                                  .spaceId = m_spaceId,
                                  .kind = WorkspaceObjectKind::callout,
                                  .coordSpace = CoordSpace::document,
                                  .anchors = {std::move(anchorA), std::move(anchorB)},
                                  .updatedAt = stampTime(m_clock->now()),
                                  .version = 1});
}

QCoro::Task<> WorkspaceController::addLink(QUuid sourceId, QUuid destinationId) {
    // A link from an object to itself is ignored before anything is read or written.
    if (sourceId == destinationId)
        co_return;
    QPointer self(this);
    auto store = m_store;
    // The link is built before the first await, while the controller's members can still be read.
    const WorkspaceLink link{.id = m_objectIds.next(),
                             .projectId = m_projectId,
                             .spaceId = m_spaceId,
                             .srcObjectId = sourceId,
                             .dstObjectId = destinationId,
                             .kind = WorkspaceLinkKind::mindmap,
                             .updatedAt = stampTime(m_clock->now()),
                             .version = 1};
    // The link is upserted directly, without waiting for the store to hydrate first.
    co_await store->upsert(link);
    if (self)
        co_await refresh();
}

QCoro::Task<> WorkspaceController::deleteLink(QUuid id) {
    QPointer self(this);
    auto store = m_store;
    auto clock = m_clock;
    co_await store->hydrate();
    // Like card deletion, the link's deletion is dated after its latest known version.
    const QDateTime at = deletionTime(store->versionTime(id), clock->now());
    co_await store->deleteLink(id, at);
    if (self)
        co_await refresh();
}
