#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "core/TransportFailure.h"
#include "pdf/ReaderAnnotation.h"
#include "sync/workspace/CanvasRect.h"
#include "sync/workspace/SyncEngine.h"
#include "sync/workspace/SyncTransport.h"
#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"
#include "sync/workspace/WorkspaceStore.h"
#include "text/MergeableText.h"
#include "text/ParagraphIdSource.h"
#include "workspace/AnnotationMapping.h"
#include "workspace/ObjectIdSource.h"
#include "workspace/TextTurns.h"
#include "workspace/WorkspaceLists.h"
#include "workspace/WorkspaceSyncStatus.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The observable facade over one project's workspace, on the GUI thread. Views read its lists
// (cards, links, inkObjects, crossRefs, bookmarks, brief) and change the workspace only through its
// operations, each of which writes through the store and then refreshes the lists. The store tells
// the controller which entities each change touched, so a refresh updates only those entries.
// Each list has a change signal that is emitted only when a refresh really changed it. Views may
// also delete through store() and then call refresh().
//
// Operations are coroutines and never report a failure: an id the store does not hold, or an
// index out of range, does nothing. A coroutine keeps the store alive, not the controller: when
// the controller is gone it still finishes its write but leaves the lists alone.
//
// Writes reach the store in the order they were called, also when they are called before the
// store has read its snapshot (every operation waits for that first read). Times are stamped in
// whole seconds on the controller's clock (for a synced project, one brought to the backend's
// time); every edit or re-add stamps updatedAt strictly newer than the entity's latest known
// version, its tombstone included (see editTime()), and an edit adds 1 to version.
//
// A remote controller syncs by itself shortly after local edits: every change the store queues
// (whoever wrote it, deletions through store() included) starts a push kPushDelay later, put off
// while edits keep coming, by at most kMostPushDelays delays in all. A sync asked for while one
// runs is remembered and runs once more after it, however many were asked for.
class TextMerge;

class WorkspaceController final : public QObject {
    Q_OBJECT

public:
    // Registers the project as a backend space; fails when that request fails.
    using ProvisionSpace = std::function<QCoro::Task<Result<Done, TransportFailure>>()>;

    // `persistencePath` names the snapshot file; the store is the one store of that file in this
    // process (an empty path: a store that keeps nothing on disk). With `transport` the controller
    // is remote and load() syncs through it, calling `provisionSpace` (when given) until it has
    // succeeded once; without one the engine gets an in-memory server of its own and load() never
    // syncs. Reads no file and sends nothing.
    WorkspaceController(QUuid projectId, QUuid spaceId, QString persistencePath = {},
                        std::shared_ptr<SyncTransport> transport = nullptr,
                        ProvisionSpace provisionSpace = {}, std::shared_ptr<Clock> clock = Clock::system(),
                        QObject* parent = nullptr);
    // The same over a store given by the caller (one kept in memory, or with a persistence of its
    // own), for tools and tests that manage stores themselves.
    WorkspaceController(QUuid projectId, QUuid spaceId, std::shared_ptr<WorkspaceStore> store,
                        std::shared_ptr<SyncTransport> transport, ProvisionSpace provisionSpace = {},
                        std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);
    ~WorkspaceController() override;

    // This computer as a writer of the workspace's free text: a number kept in the program's settings
    // (never in Documents, which another computer may copy), the same for every workspace. Set before
    // load(); until then the controller uses a number of its own.
    void setDevice(quint64 device);
    // Where the identities of paragraphs a save makes come from (at random unless set: a simulation
    // sets a seeded sequence, so that a run makes the same ones each time).
    void setParagraphIds(ParagraphIdSource ids) { m_paragraphIds = std::move(ids); }
    // Where the identities of the objects it makes come from (at random unless set, as above).
    void setObjectIds(ObjectIdSource ids) { m_objectIds = std::move(ids); }

    QUuid projectId() const { return m_projectId; }
    QUuid spaceId() const { return m_spaceId; }
    const std::shared_ptr<WorkspaceStore>& store() const { return m_store; }
    const std::shared_ptr<SyncEngine>& engine() const { return m_engine; }
    bool isRemote() const { return m_isRemote; }
    // Whether provisionSpace has succeeded in the life of this controller.
    bool didProvision() const { return m_didProvision; }
    // While the project's snapshot cannot be written: a sentence for the user saying so. The work
    // stays in memory and the store keeps trying; nothing once a save worked again.
    std::optional<QString> saveFailure() const;
    // When opening the project found its stored notes and marks damaged, until dismissed: a
    // sentence for the user saying what could not be read and where the damaged files are kept.
    std::optional<QString> damage() const;
    void dismissDamage();

    // Canvas comments and excerpts, oldest updatedAt first (ties: the smaller id).
    const QList<WorkspaceObject>& cards() const { return m_lists.cards(); }
    // The member of cards() with that id (valid until the lists next change), or none.
    const WorkspaceObject* card(const QUuid& id) const { return m_lists.card(id); }
    // Every link, unfiltered, by id.
    const QList<WorkspaceLink>& links() const { return m_lists.links(); }
    // Every ink object, whatever its coordinate space, by id.
    const QList<WorkspaceObject>& inkObjects() const { return m_lists.inkObjects(); }
    // Document-space callouts, oldest updatedAt first (ties: the smaller id).
    const QList<WorkspaceObject>& crossRefs() const { return m_lists.crossRefs(); }
    // Every bookmark, by its first anchor's page (none counts as page 0), then id.
    const QList<WorkspaceObject>& bookmarks() const { return m_lists.bookmarks(); }
    // The project's brief: of several brief objects, the one with the latest updatedAt (ties: the
    // smaller id); saveBrief() edits the same one.
    const std::optional<WorkspaceObject>& brief() const { return m_lists.brief(); }

    // Quiet time after the last local edit before a push starts, and how many such delays a run of
    // edits may put a push off (so a push starts at most 2 delays after the last edit).
    static constexpr std::chrono::milliseconds kPushDelay{1000};
    static constexpr int kMostPushDelays = 5;

    // Reads the snapshot (once per store), refreshes the lists and, when remote, starts a sync
    // without waiting for it.
    QCoro::Task<> load();
    // Provisions the space when needed (a failure skips this pass; the next sync tries again),
    // runs the engine and refreshes the lists; the outcome goes to syncStatus(). Before the engine
    // runs, the saves of free text called before it reach the outbox (awaited, the thread not held),
    // so that each pass pushes what was just typed. Called while a sync runs, it returns once the one
    // further pass that follows the running one has ended.
    QCoro::Task<> sync();
    // Pushes what waits to be pushed now (a sync, without waiting for the edit delay) and returns when
    // it has ended or after `limit` on the clock, whichever comes first: true when nothing was left to
    // push. What a push could not deliver stays in the outbox for a later sync.
    QCoro::Task<bool> pushPending(std::chrono::milliseconds limit);
    // Whether local changes wait to be pushed: in the outbox, or typed into a free text whose save
    // has not reached the outbox yet (isSavingText()).
    bool hasPendingChanges() const;
    bool isSyncRunning() const;
    // Whether a save of free text (saveBrief(), updateNoteLines(), updateNoteText()) is under way: it
    // runs on the pool and reaches the store, and so the outbox, once done.
    bool isSavingText() const { return *m_textSaves > 0; }
    // The outcome of the syncs so far in the life of this controller.
    const WorkspaceSyncStatus& syncStatus() const { return m_syncStatus; }
    // Brings the lists up to the store: the first time in full, then only for the entities the
    // store has reported changed since. Completes at once: the store's reads do not wait.
    QCoro::Task<> refresh();

    // --- Text annotations and page ink of a document ---

    // The text annotations whose first anchor lies in the document, for the PDF view.
    QCoro::Task<QList<ReaderAnnotation>> documentAnnotations(QUuid documentId);
    // The same, from the store as it is now (empty before it has read its file).
    QList<ReaderAnnotation> documentAnnotationsNow(QUuid documentId) const;
    // Stores one annotation (replacing an object with its id, at version 1). Once the store has read
    // its file, documentMarkupChanged() tells the document's views at the call, before the save ends:
    // the page shows a mark as soon as it is made.
    QCoro::Task<> addDocumentHighlight(ReaderAnnotation annotation, QUuid documentId);
    // Imports the document's own annotations, in order, only while no object's first anchor lies in
    // the document, leaving out any deleted before (its id has a tombstone). The check and the
    // import are one store operation.
    QCoro::Task<> seedDocumentAnnotationsIfNeeded(QList<ReaderAnnotation> annotations, QUuid documentId);
    // Page index to page ink bytes. A page with several ink objects (made on two devices) shows
    // the one savePageInk() edits: with ink data before without, then the latest updatedAt, then
    // the smaller id.
    QCoro::Task<QHash<qint64, QByteArray>> documentInk(QUuid documentId);
    // The same, from the store as it is now.
    QHash<qint64, QByteArray> documentInkNow(QUuid documentId) const;
    // Stores a page's ink on its ink object (found or created in one store operation), also when
    // empty; never deletes it.
    QCoro::Task<> savePageInk(QUuid documentId, qint64 pageIndex, QByteArray data);

    // --- Bookmarks and the brief ---

    QCoro::Task<WorkspaceObject> addBookmark(QUuid documentId, qint64 pageIndex, QString title);
    // The bookmarks whose first anchor lies in the document, in page order.
    QList<WorkspaceObject> bookmarks(QUuid documentId) const;
    QCoro::Task<> renameBookmark(QUuid id, QString title);
    // The brief's rich text, every paragraph with its identity (paragraphs stored without one get the
    // record's, else those FreeText derives, the same on every computer); nothing without a brief or
    // rich text.
    std::optional<QByteArray> briefRichText() const;
    // Edits the brief that brief() shows (while the store holds it; else the store's preferred
    // brief), or makes one (canvas space, no frame) when there is none: overlapping saves never make
    // two briefs, and they land in the order they were called. The edit is applied by paragraph
    // identity over `editedFrom`, the text it was made on (the text the editor last showed or saved;
    // none: the text held): paragraphs of editedFrom missing from richText were deleted here, those
    // whose content differs were changed here, new ones were typed after the paragraph before them.
    // A brief the reader refuses is written over only by an edit made on exactly its bytes (an editor
    // that holds the text it wrote); other edits leave it as it is (unreadTextKept()); an edit the reader
    // refuses is stored as it is.
    // What a sync merged into the brief since stays (MergeableText::save()); where it changed a
    // paragraph the edit changed too and the two cannot be merged inside it, both are kept and
    // bothVersionsKept() says so. Paragraphs without identities (an editor that keeps none) take
    // those of the paragraphs with the same content (FreeText::identify()). The work runs on the pool.
    QCoro::Task<> saveBrief(QByteArray richText, std::optional<QByteArray> editedFrom = std::nullopt);

    // --- Sample cards ---

    // While the workspace holds no canvas object: an excerpt card on the first sample annotation's
    // first quad and, when a second annotation has a quad, a comment card on both. Their ids follow
    // from the document's, so every device makes the same cards and cards deleted once (anywhere)
    // are never made again.
    QCoro::Task<> seedDemoCardsIfNeeded(QUuid documentId, QList<ReaderAnnotation> sample);

    // --- Cards and notes ---

    // A canvas note; with a document, pinned to `page` by an anchor without rectangles.
    QCoro::Task<WorkspaceObject> addNote(QString text, CanvasRect at,
                                         std::optional<QUuid> pinnedTo = std::nullopt, qint64 page = 0);
    QCoro::Task<WorkspaceObject> addComment(QString text, QList<WorkspaceAnchor> anchors, CanvasRect at);
    QCoro::Task<WorkspaceObject> addExcerpt(QString text, WorkspaceAnchor source, CanvasRect at);
    // These edit any object, whatever its kind. A comment's or an excerpt's text is free text, edited
    // like the brief line by line (saveBrief()): updateNoteLines() takes the lines with their
    // identities (as a card's field keeps them) and the lines the edit was made on; updateNoteText()
    // the whole text from a field that keeps none. Another object's text is simply replaced.
    QCoro::Task<> updateNoteText(QUuid id, QString text);
    QCoro::Task<> updateNoteLines(QUuid id, QList<MergeableText::Paragraph> lines,
                                  QList<MergeableText::Paragraph> editedFrom);
    QCoro::Task<> setCommentInk(QUuid id, QByteArray data);
    QCoro::Task<> moveNote(QUuid id, CanvasRect to);
    // Deletes any object (also one the store does not hold: the tombstone is recorded). Links that
    // name it stay. Told like addDocumentHighlight(): at the call once the store has read its file.
    QCoro::Task<> deleteCard(QUuid id);
    // The cards without anchors, oldest first.
    QList<WorkspaceObject> projectNotes() const;

    // --- Sources, cross-references and links ---

    QCoro::Task<> addSource(QUuid objectId, WorkspaceAnchor anchor);
    QCoro::Task<> removeSource(QUuid objectId, qint64 index);
    // An empty label clears it; nothing is trimmed.
    QCoro::Task<> setSourceLabel(QUuid objectId, qint64 anchorIndex, QString label);
    // A document-space callout joining anchorA (where the user started) to anchorB.
    QCoro::Task<WorkspaceObject> addCrossRef(WorkspaceAnchor anchorA, WorkspaceAnchor anchorB);
    // The member of crossRefs() with that id.
    std::optional<WorkspaceObject> crossRef(QUuid id) const;
    // A new "mindmap" link from source to destination; nothing when the two ids are equal.
    QCoro::Task<> addLink(QUuid sourceId, QUuid destinationId);
    QCoro::Task<> deleteLink(QUuid id);

    // --- Reading order and numbers, from cards() and crossRefs() ---
    // Each is worked out once after a change of its list and then handed out shared, so that the
    // views that redraw after an edit do not each sort every card again.

    static std::optional<WorkspaceAnchor> anchor(const WorkspaceObject& object,
                                                 std::optional<QUuid> inDocument);
    QList<WorkspaceObject> orderedCards(std::optional<QUuid> inDocument) const;
    QHash<QUuid, int> commentNumbers(std::optional<QUuid> inDocument) const;
    // The card's entry in commentNumbers(), found from its place in the reading order: a view that
    // shows a few numbers need not have the whole table made after every edit.
    std::optional<int> commentNumber(const QUuid& cardId, std::optional<QUuid> inDocument) const;
    QHash<QUuid, int> crossRefNumbers(std::optional<QUuid> inDocument) const;

Q_SIGNALS:
    void cardsChanged(const QList<WorkspaceObject>& cards);
    void linksChanged(const QList<WorkspaceLink>& links);
    void inkObjectsChanged(const QList<WorkspaceObject>& inkObjects);
    void crossRefsChanged(const QList<WorkspaceObject>& crossRefs);
    void bookmarksChanged(const QList<WorkspaceObject>& bookmarks);
    void briefChanged(const std::optional<WorkspaceObject>& brief);
    void didProvisionChanged(bool didProvision);
    // A refresh found the text annotations or page ink of these documents changed (by a local edit
    // or a sync); the documents are those of the objects' first anchors.
    void documentMarkupChanged(const QSet<QUuid>& documentIds);
    // After the signals above, from the same refresh: the objects and links whose entry in one of
    // the lists, whose text annotation or page ink, or whose being the brief changed. For views that
    // update only those entries instead of taking a whole list: a view that keeps a list handed out
    // above makes the controller's next change of it copy the whole list.
    void entitiesChanged(const QSet<QUuid>& ids);
    // Saves started failing, or work again.
    void saveFailureChanged();
    // The load found damage, or it was dismissed.
    void damageChanged();
    // A sync ended with another outcome than the one before.
    void syncStatusChanged(const WorkspaceSyncStatus& status);
    // This object's free text now shows a paragraph (or a card's line) kept as a second version of
    // another: typed here and on another computer at the same time, or merged in from one that did.
    void bothVersionsKept(const WorkspaceObject& object);
    // This object's free text is one the reader refuses (a brief past its bounds: FreeText::Read)
    // and was kept as it is: a version pulled from another computer was not merged into it, or a save
    // made on what it does not show was not written over it.
    void unreadTextKept(const WorkspaceObject& object);

private:
    struct Provisioning;
    struct SyncRuns;

    // One pass: provisioning when needed, the engine, a refresh.
    QCoro::Task<> syncOnce();
    void setSyncStatus(WorkspaceSyncStatus status);
    // A remote controller merges text typed on two devices at once; it keeps what it needs for that
    // in the record at `recordPath` (empty: memory only).
    void mergeConcurrentText();
    // Applies an edit of an object's free text (saveBrief(), updateNoteLines()) in the text's turn, on
    // the pool: `to` (the brief's: `body`) over `from` (the brief's: `bodyFrom`; none: over what it
    // holds). Edits take their turns in the order of the calls: nothing is awaited before.
    QCoro::Task<> saveText(std::optional<QUuid> id, QList<MergeableText::Paragraph> to,
                           std::optional<QList<MergeableText::Paragraph>> from,
                           std::optional<QByteArray> body, std::optional<QByteArray> bodyFrom = std::nullopt);
    // The store queued a local change.
    void localChangeQueued();
    QCoro::Task<> pushAfterEdits();

    QCoro::Task<WorkspaceObject> create(WorkspaceObject object);
    QCoro::Task<> edit(QUuid id, std::function<bool(WorkspaceObject&)> change);
    void updateLists();
    // Brings the reading orders worked out so far to the cards after a change of those in `ids`.
    void updateCardOrders(const QSet<QUuid>& ids);
    static constexpr qsizetype kMostCardsReordered = 64;

    const QUuid m_projectId;
    const QUuid m_spaceId;
    const std::shared_ptr<Clock> m_clock;
    const std::shared_ptr<WorkspaceStore> m_store;
    const std::shared_ptr<SyncEngine> m_engine;
    const ProvisionSpace m_provisionSpace;
    const bool m_isRemote;
    QString m_recordPath;
    quint64 m_device;
    ParagraphIdSource m_paragraphIds;
    ObjectIdSource m_objectIds;
    // Saves and merges of free text take turns.
    const std::shared_ptr<TextTurns> m_textTurns = std::make_shared<TextTurns>();
    // The saves of free text under way; each holds it until it ends.
    const std::shared_ptr<int> m_textSaves = std::make_shared<int>(0);
    std::shared_ptr<TextMerge> m_textMerge;
    // Outlives the controller while a sync still uses it.
    const std::shared_ptr<Provisioning> m_provisioning;
    const std::shared_ptr<SyncRuns> m_syncRuns;
    bool m_didProvision = false;
    WorkspaceSyncStatus m_syncStatus;
    // The scheduled push after edits, and the edits made since it last looked.
    bool m_pushScheduled = false;
    int m_editsSinceLook = 0;

    WorkspaceLists m_lists;
    bool m_listsBuilt = false;
    // What orderedCards(), commentNumbers() and crossRefNumbers() worked out since their list last
    // changed, by document.
    struct CardOrder {
        std::optional<QList<WorkspaceObject>> ordered;
        std::optional<QHash<QUuid, int>> numbers;
        // The comment number of each card of `ordered` by its place there, 0 for none.
        std::optional<std::vector<int>> numberAt;
    };
    mutable std::map<std::optional<QUuid>, CardOrder> m_cardOrders;
    mutable std::map<std::optional<QUuid>, QHash<QUuid, int>> m_crossRefNumbers;
    // The entities the store has reported changed since the lists were last brought up to it.
    QSet<QUuid> m_touched;
    // The brief's rich text as held, and as briefRichText() gives it.
    mutable std::pair<QByteArray, QByteArray> m_briefWithIds;
};
