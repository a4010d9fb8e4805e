/*
 * Checks that a workspace controller which rebuilds only what each store change touched keeps its
 * lists, reading orders and comment numbers equal to a controller built afresh from the same
 * store, and that its signals name exactly the lists, documents and entities that changed. Lists
 * and Seen take snapshots of a controller and its store's markup. The ...ThatDiffer helpers turn
 * two snapshots into the names and ids a signal should carry, and SignalLog gathers what was
 * actually emitted. Generator draws seeded random entities from a fixed pool of ids, so a seed
 * replays the same steps. Each check compares, then makes its after snapshot the next before and
 * clears the log, so every comparison covers one step.
 */
#include "WorkspaceTestSupport.h"
#include "workspace/ReadingOrder.h"

#include <random>

// The controller updates its lists from the ids each store change touched. Whatever the sequence
// of edits, deletes, re-adds, pulled changes and loads, they must equal what a controller that
// builds everything from the store shows, and the signals must say exactly what changed.
namespace {

using Kind = WorkspaceObjectKind;

// Copies the six lists a controller exposes at the moment it is built; the copies stay as they are
// while the controller goes on changing.
struct Lists {
    QList<WorkspaceObject> cards, inkObjects, crossRefs, bookmarks;
    QList<WorkspaceLink> links;
    std::optional<WorkspaceObject> brief;

    explicit Lists(const WorkspaceController& c)
        : cards(c.cards()), inkObjects(c.inkObjects()), crossRefs(c.crossRefs()), bookmarks(c.bookmarks()),
          links(c.links()), brief(c.brief()) {}
    // The defaulted equality compares all six members, so a second controller can be checked
    // against the first in one expression.
    bool operator==(const Lists&) const = default;
};

// The text annotations and page ink the store holds now, by id.
QHash<QUuid, WorkspaceObject> markupObjects(const WorkspaceStore& store) {
    QHash<QUuid, WorkspaceObject> markup;
    for (const WorkspaceObject& o : store.state().objects) {
        const bool textOrInk = o.kind == Kind::highlight || o.kind == Kind::underline ||
                               o.kind == Kind::strikeout || o.kind == Kind::ink;
        // Only markup placed on a document with at least one anchor counts; canvas ink or an
        // anchorless highlight is left out, and documentsThatDiffer relies on this when it reads
        // anchors.first().
        if (textOrInk && o.coordSpace == CoordSpace::document && !o.anchors.isEmpty())
            markup.insert(o.id, o);
    }
    return markup;
}

// What a controller lists, and the markup its store holds, at one moment.
struct Seen {
    Lists lists;
    QHash<QUuid, WorkspaceObject> markup;

    // Markup is read from the store rather than from the controller's lists, so a highlight is
    // seen changing even though it belongs to none of the lists.
    explicit Seen(const WorkspaceController& c) : lists(c), markup(markupObjects(*c.store())) {}
};

// An id that occurs twice keeps the later entry.
template <typename T> QHash<QUuid, T> byId(const QList<T>& list) {
    QHash<QUuid, T> result;
    for (const T& e : list)
        result.insert(e.id, e);
    return result;
}

template <typename T>
void addIdsThatDiffer(const QHash<QUuid, T>& a, const QHash<QUuid, T>& b, QSet<QUuid>& into) {
    // Walks the ids of both hashes. value() gives a default-constructed T for an id a hash lacks,
    // so an entity that appears or disappears is counted, and an id found in both is counted only
    // when its values are unequal. Ids in both are visited twice, which the set absorbs.
    for (const QUuid& id : a.keys() + b.keys())
        if (a.value(id) != b.value(id))
            into.insert(id);
}

QSet<QUuid> documentsThatDiffer(const Seen& before, const Seen& after) {
    QSet<QUuid> ids, documents;
    addIdsThatDiffer(before.markup, after.markup, ids);
    // Each differing markup object names the document of its first anchor both before and after,
    // so a highlight moved from docA to docB yields both, and one that only appears yields just
    // its new document.
    for (const QUuid& id : ids)
        for (const auto* seen : {&before, &after})
            if (const auto o = seen->markup.constFind(id); o != seen->markup.cend())
                documents.insert(o->anchors.first().documentId);
    return documents;
}

QSet<QUuid> entitiesThatDiffer(const Seen& before, const Seen& after) {
    QSet<QUuid> ids;
    // Pointers to the four object-list members let one loop cover them; links are handled apart
    // because they hold a different element type.
    for (const auto list : {&Lists::cards, &Lists::inkObjects, &Lists::crossRefs, &Lists::bookmarks})
        addIdsThatDiffer(byId(before.lists.*list), byId(after.lists.*list), ids);
    addIdsThatDiffer(byId(before.lists.links), byId(after.lists.links), ids);
    addIdsThatDiffer(before.markup, after.markup, ids);
    // When the brief changed, the ids of the old and the new brief are both named, leaving out the
    // side that has none.
    if (before.lists.brief != after.lists.brief)
        for (const auto& brief : {before.lists.brief, after.lists.brief})
            if (brief)
                ids.insert(brief->id);
    return ids;
}

// What one controller signalled since the last clear().
struct SignalLog {
    // Names of the list signals seen, spelled as listsThatDiffer spells them. signals counts every
    // emission, so a list signalled twice shows only in the count.
    QSet<QString> lists;
    QSet<QUuid> markup, entities;
    int signals = 0;

    explicit SignalLog(WorkspaceController& c) {
        // Makes one slot per list signal, each capturing its own name, so one helper serves all
        // six connections.
        const auto note = [this](const char* name) {
            return [this, name] {
                lists.insert(QString::fromLatin1(name));
                ++signals;
            };
        };
        QObject::connect(&c, &WorkspaceController::cardsChanged, note("cards"));
        QObject::connect(&c, &WorkspaceController::inkObjectsChanged, note("inkObjects"));
        QObject::connect(&c, &WorkspaceController::crossRefsChanged, note("crossRefs"));
        QObject::connect(&c, &WorkspaceController::bookmarksChanged, note("bookmarks"));
        QObject::connect(&c, &WorkspaceController::linksChanged, note("links"));
        QObject::connect(&c, &WorkspaceController::briefChanged, note("brief"));
        // Payloads are unioned while the log lives, so several emissions compare as one set.
        QObject::connect(&c, &WorkspaceController::documentMarkupChanged, [this](const QSet<QUuid>& docs) {
            markup += docs;
            ++signals;
        });
        QObject::connect(&c, &WorkspaceController::entitiesChanged, [this](const QSet<QUuid>& ids) {
            entities += ids;
            ++signals;
        });
    }
    // Called by each check after it compares, so the next step starts from an empty log.
    void clear() {
        lists.clear();
        markup.clear();
        entities.clear();
        signals = 0;
    }
};

// A list counts as changed when its contents differ in any element or in order, since QList
// equality compares element by element.
QSet<QString> listsThatDiffer(const Lists& a, const Lists& b) {
    QSet<QString> differ;
    if (a.cards != b.cards)
        differ.insert(QStringLiteral("cards"));
    if (a.inkObjects != b.inkObjects)
        differ.insert(QStringLiteral("inkObjects"));
    if (a.crossRefs != b.crossRefs)
        differ.insert(QStringLiteral("crossRefs"));
    if (a.bookmarks != b.bookmarks)
        differ.insert(QStringLiteral("bookmarks"));
    if (a.links != b.links)
        differ.insert(QStringLiteral("links"));
    if (a.brief != b.brief)
        differ.insert(QStringLiteral("brief"));
    return differ;
}

// Random workspace entities from a seed: ids, kinds, places and times drawn from small pools, so
// that ids come back, kinds and documents change under one id, and times tie.
class Generator {
public:
    // The 120 ids are drawn from the seed before anything else, so the pool and every later draw
    // repeat for the same seed. The small pool is what makes later steps hit existing entities.
    Generator(unsigned seed, std::shared_ptr<Clock> clock, QUuid project, QList<QUuid> documents)
        : m_random(seed), m_clock(std::move(clock)), m_project(project), m_documents(std::move(documents)) {
        for (int i = 0; i < 120; ++i)
            m_ids.append(uuid());
    }

    // A value from 0 to n - 1; n must be at least one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    QUuid anyId() { return m_ids[below(int(m_ids.size()))]; }
    // Around the clock's time, whole seconds, often equal.
    QDateTime time() { return m_clock->now().addSecs(below(12) - 6); }

    WorkspaceObject object(QUuid id) {
        static const Kind kinds[] = {Kind::comment,   Kind::excerpt,   Kind::ink,
                                     Kind::callout,   Kind::bookmark,  Kind::brief,
                                     Kind::highlight, Kind::underline, Kind::group};
        // Any of nine kinds. The space starts as document one time in three.
        WorkspaceObject o{.id = id,
                          .projectId = m_project,
                          .spaceId = m_project,
                          .kind = kinds[below(std::size(kinds))],
                          .coordSpace = below(3) == 0 ? CoordSpace::document : CoordSpace::canvas,
                          .updatedAt = time(),
                          .version = 1 + below(3)};
        // Highlights, underlines, callouts and about half of the rest draw their space again, now
        // document three times in four, so document-space markup is common.
        if (o.kind == Kind::highlight || o.kind == Kind::underline || o.kind == Kind::callout || below(2))
            o.coordSpace = below(4) ? CoordSpace::document : CoordSpace::canvas;
        // Zero to two anchors, on one of the given documents and page 0 to 3. A quad's top is 0,
        // 100 or 200, so passages on one page often tie.
        const int anchors = below(3);
        for (int i = 0; i < anchors; ++i) {
            o.anchors.append(WorkspaceAnchor{.documentId = m_documents[below(int(m_documents.size()))],
                                             .pageIndex = below(4)});
            // Passages at a few heights, so that places tie and comments are numbered.
            if (below(2))
                o.anchors.last().quads = {WorkspaceAnchor::quad(QRectF(10, 100 * below(3), 50, 10))};
        }
        if (below(2))
            o.text = QStringLiteral("text %1").arg(below(5));
        if (below(3) == 0)
            o.inkData = QByteArray::number(below(5));
        return o;
    }

    // Both ends come from the same pool, so a link may point at an id the store does not hold, or
    // at itself.
    WorkspaceLink link(QUuid id) {
        return WorkspaceLink{.id = id,
                             .projectId = m_project,
                             .spaceId = m_project,
                             .srcObjectId = anyId(),
                             .dstObjectId = anyId(),
                             .updatedAt = time(),
                             .version = 1 + below(3)};
    }

    // Objects are drawn first, then links. A draw whose id is already used is skipped, so ids stay
    // distinct and there are at most objects + links entries; 110 draws from 120 ids usually give
    // fewer.
    WorkspaceSnapshot snapshot(int objects, int links) {
        WorkspaceSnapshot s;
        QSet<QUuid> used;
        for (int i = 0; i < objects; ++i)
            if (const QUuid id = anyId(); !used.contains(id)) {
                s.objects.append(object(id));
                used.insert(id);
            }
        for (int i = 0; i < links; ++i)
            if (const QUuid id = anyId(); !used.contains(id)) {
                s.links.append(link(id));
                used.insert(id);
            }
        return s;
    }

private:
    // Built from eleven draws of the seeded engine rather than QUuid::createUuid(), so ids follow
    // the seed.
    QUuid uuid() {
        std::uniform_int_distribution<uint> word;
        return QUuid(word(m_random), ushort(word(m_random)), ushort(word(m_random)), uchar(word(m_random)),
                     uchar(word(m_random)), uchar(word(m_random)), uchar(word(m_random)),
                     uchar(word(m_random)), uchar(word(m_random)), uchar(word(m_random)),
                     uchar(word(m_random)));
    }

    std::mt19937 m_random;
    // Shared with the test's clock, so times drawn later follow how far it has been advanced.
    std::shared_ptr<Clock> m_clock;
    QUuid m_project;
    QList<QUuid> m_documents;
    QList<QUuid> m_ids;
};

class IncrementalLists : public WorkspaceTest {
protected:
    // The controller's lists equal those of a controller that builds them all from the same store,
    // and so do its reading orders (which it keeps from one change to the next) those worked out
    // afresh from the lists.
    void expectSameAsFullBuild(const WorkspaceController& c) const {
        // The reference controller shares the store and builds every list in its single refresh.
        WorkspaceController fresh(c.projectId(), c.spaceId(), c.store(), nullptr);
        await(fresh.refresh());
        const Lists incremental(c), full(fresh);
        EXPECT_EQ(incremental.cards, full.cards);
        EXPECT_EQ(incremental.inkObjects, full.inkObjects);
        EXPECT_EQ(incremental.crossRefs, full.crossRefs);
        EXPECT_EQ(incremental.bookmarks, full.bookmarks);
        EXPECT_EQ(incremental.links, full.links);
        EXPECT_EQ(incremental.brief, full.brief);
        // Reading orders are checked with no document as well as for each of the two documents.
        for (const std::optional<QUuid>& document :
             {std::optional<QUuid>(), std::optional(docA), std::optional(docB)}) {
            EXPECT_EQ(c.orderedCards(document), ReadingOrder::orderedCards(full.cards, document));
            const QHash<QUuid, int> numbers = ReadingOrder::commentNumbers(full.cards, document);
            // Each card's number looked up alone (before the controller makes its whole table).
            for (const WorkspaceObject& card : full.cards)
                EXPECT_EQ(c.commentNumber(card.id, document),
                          numbers.contains(card.id) ? std::optional(numbers.value(card.id)) : std::nullopt)
                    << "card " << qPrintable(card.id.toString());
            // Cross-references never get a comment number, wherever they stand.
            for (const WorkspaceObject& other : full.crossRefs)
                EXPECT_EQ(c.commentNumber(other.id, document), std::nullopt);
            // The whole table is asked for only after the single lookups, so both paths are
            // compared.
            EXPECT_EQ(c.commentNumbers(document), numbers);
            EXPECT_EQ(c.crossRefNumbers(document), ReadingOrder::crossRefNumbers(full.crossRefs, document));
        }
    }
};

TEST_F(IncrementalLists, EqualAFullBuildAfterEveryStepAndSignalExactlyWhatChanged) {
    // Six seeds make six replayable runs; the trace names the seed of a failure.
    for (const unsigned seed : {1u, 2u, 3u, 17u, 42u, 2026u}) {
        SCOPED_TRACE(seed);
        Generator gen(seed, clock, projectId, {docA, docB});
        const QString file = path(QStringLiteral("seed-%1.json").arg(seed));
        const WorkspaceSnapshot stored = gen.snapshot(100, 10);
        ASSERT_TRUE(await(FileWorkspacePersistence(file).save(stored)));

        // Built once over the empty store before it loads: the load then touches every entity.
        auto c = std::make_unique<WorkspaceController>(projectId, projectId, file, nullptr,
                                                       WorkspaceController::ProvisionSpace{}, clock);
        // An empty refresh before the file is loaded, so the first snapshot has empty lists.
        await(c->refresh());
        // The log and the first snapshot start after that empty refresh, so the load is compared
        // against everything it added.
        SignalLog log(*c);
        Seen before(*c);
        std::unique_ptr<WorkspaceController> joined;

        // Compares the controller with a full build, then its signals with the differences since
        // the last check.
        const auto check = [&](const QString& step) {
            SCOPED_TRACE(step.toStdString());
            expectSameAsFullBuild(*c);
            const Seen after(*c);
            EXPECT_EQ(log.lists, listsThatDiffer(before.lists, after.lists));
            EXPECT_EQ(log.markup, documentsThatDiffer(before, after));
            EXPECT_EQ(log.entities, entitiesThatDiffer(before, after));
            if (joined)
                EXPECT_EQ(Lists(*joined), after.lists) << "a controller made later agrees";
            // The after snapshot becomes the next step's baseline and the log is emptied, so each
            // step is judged on its own.
            before = after;
            log.clear();
        };

        await(c->load());
        check(QStringLiteral("load"));

        // Eighty random steps: of ten outcomes, three are local writes, two are pulled changes,
        // and the five left are one action each.
        for (int step = 0; step < 80; ++step) {
            auto& store = *c->store();
            // One id serves the controller actions below; it may name a card, a link or nothing at
            // all.
            const QUuid id = gen.anyId();
            const int what = gen.below(10);
            QString name;
            if (what <= 2) {
                // Several changes straight into the store, made at once and refreshed together:
                // sometimes many.
                const int count = gen.below(3) == 0 ? 80 : 1 + gen.below(3);
                name = QStringLiteral("%1 local writes").arg(count);
                std::vector<QCoro::Task<>> writes;
                for (int i = 0; i < count; ++i) {
                    const QUuid target = gen.anyId();
                    // Each write is dated one second after the store's version of its target, or
                    // after a random time when it has none; a version at t gives t + 1 s.
                    const QDateTime at = store.versionTime(target).value_or(gen.time()).addSecs(1);
                    switch (gen.below(4)) {
                    case 0:
                        writes.push_back(store.deleteObject(target, at));
                        break;
                    case 1:
                        writes.push_back(store.deleteLink(target, at));
                        break;
                    case 2: {
                        WorkspaceLink l = gen.link(target);
                        l.updatedAt = at;
                        writes.push_back(store.upsert(l));
                        break;
                    }
                    default: {
                        WorkspaceObject o = gen.object(target);
                        o.updatedAt = at; // a re-add when it was deleted
                        writes.push_back(store.upsert(o));
                    }
                    }
                }
                // Every write is finished before the single refresh, so the controller takes in
                // all the touched ids in one update, up to 80 at once.
                settle([&] {
                    return std::all_of(writes.begin(), writes.end(), [](auto& w) { return w.isReady(); });
                });
                await(c->refresh());
            } else if (what <= 4) {
                name = QStringLiteral("pulled changes");
                // Same mix as the local writes: one time in three, 80 changes, otherwise one to
                // three.
                const int count = gen.below(3) == 0 ? 80 : 1 + gen.below(3);
                for (int i = 0; i < count; ++i) {
                    const QUuid target = gen.anyId();
                    switch (gen.below(4)) {
                    case 0:
                        // A deletion carries a random time near the clock's, which may be older or
                        // newer than the stored version.
                        store.applyRemote(Change::deletion(SyncEntityType::object, target, gen.time()));
                        break;
                    case 1:
                        store.applyRemote(Change::upsertOf(gen.link(target)));
                        break;
                    case 2:
                        // The value it already holds, pulled again: touched, but nothing changes.
                        if (const auto same = store.object(target))
                            store.applyRemote(Change::upsertOf(*same));
                        break;
                    default:
                        store.applyRemote(Change::upsertOf(gen.object(target)));
                    }
                }
                // One refresh after all the pulled changes are applied.
                await(c->refresh());
            } else if (what == 5) {
                name = QStringLiteral("edit text and move");
                tick();
                await(c->updateNoteText(id, QStringLiteral("edited %1").arg(step)));
                await(c->moveNote(id, CanvasRect{double(step), 0, 10, 10}));
            } else if (what == 6) {
                name = QStringLiteral("delete through the controller");
                tick();
                // Half the time a card delete, half a link delete, on an id that may be neither.
                await(gen.below(2) ? c->deleteCard(id) : c->deleteLink(id));
            } else if (what == 7) {
                name = QStringLiteral("highlight, ink, brief");
                tick();
                await(c->addDocumentHighlight(ReaderAnnotation{.id = id,
                                                               .pageIndex = gen.below(4),
                                                               .quads = {Quad{1, 2, 3, 4}},
                                                               .colorHex = QStringLiteral("#FFD60A")},
                                              gen.below(2) ? docA : docB));
                // Each of these three calls is awaited in turn before the check.
                await(c->savePageInk(docA, gen.below(4), QByteArray::number(step)));
                await(c->saveBrief(QByteArray::number(step)));
            } else if (what == 8) {
                name = QStringLiteral("refresh with nothing new");
                // Nothing changed since the last refresh, so check expects all three logs to be
                // empty.
                await(c->refresh());
            } else {
                name = QStringLiteral("a controller joins the loaded store");
                // The new controller builds its lists from a store that is already loaded. From
                // then on it is refreshed after every step and compared with c.
                joined = std::make_unique<WorkspaceController>(projectId, projectId, c->store(), nullptr);
                await(joined->refresh());
                await(c->refresh());
            }
            if (joined)
                await(joined->refresh());
            check(QStringLiteral("step %1: %2").arg(step).arg(name));
            // Stops at the first failing step, since later ones would only repeat the failure; the
            // remaining seeds are skipped too.
            if (HasFailure())
                return;
        }
    }
}

// A card that keeps its place in the reading order is changed where it stands; the numbers stay
// only while no card gains or loses one, and the order follows a card that does move.
TEST_F(IncrementalLists, ACardEditedInPlaceKeepsTheOrderAndNumbersOnlyWhileTheyHold) {
    // Each comment sits on a page of docA at the same height, so its page alone fixes the order:
    // first, second, third.
    const auto comment = [&](qint64 page) {
        return object(Kind::comment, CoordSpace::canvas, {passage(docA, page, {QRectF(72, 600, 200, 12)})});
    };
    const WorkspaceObject first = comment(0), second = comment(1), third = comment(2);
    // Copies the card, dates it by the clock and applies one change. Each step starts from the
    // original card, not the step before, so "a comment again" is only a newer copy, and "given a
    // passage again" has page 3 but not the earlier text.
    const auto later = [&](WorkspaceObject o, auto change) {
        o.updatedAt = clock->now();
        change(o);
        return o;
    };
    struct Step {
        const char* name;
        WorkspaceObject becomes;
    };
    const Step steps[] = {
        {"the text changed", later(second, [](WorkspaceObject& o) { o.text = QStringLiteral("new"); })},
        {"now an excerpt (no number)", later(second, [](WorkspaceObject& o) { o.kind = Kind::excerpt; })},
        {"a comment again", later(second, [](WorkspaceObject& o) { o.kind = Kind::comment; })},
        {"its rectangles gone (no number)",
         later(second, [](WorkspaceObject& o) { o.anchors[0].quads.clear(); })},
        {"moved to the last page", later(first, [](WorkspaceObject& o) { o.anchors[0].pageIndex = 5; })},
        {"moved up to the first page", later(third, [](WorkspaceObject& o) { o.anchors[0].pageIndex = 0; })},
        {"its passage removed (a project note now)",
         later(second, [](WorkspaceObject& o) { o.anchors.clear(); })},
        {"given a passage again", later(second, [](WorkspaceObject& o) { o.anchors[0].pageIndex = 3; })},
    };
    auto c = loaded();
    for (const auto& o : {first, second, third})
        put(*c, o);
    await(c->refresh());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The order and numbers worked out before the edit, each card's number looked up first.
        for (const auto& o : {first, second, third})
            c->commentNumber(o.id, docA);
        // Asked for after the single lookups, so the controller holds both before the edit.
        c->commentNumbers(docA);
        tick();
        put(*c, step.becomes);
        await(c->refresh());
        // Checks that the cached order and numbers were updated or dropped, not kept stale.
        expectSameAsFullBuild(*c);
    }
}

// One edit on a workspace that holds one entity of each list: it signals the lists it changed,
// each once, and names the documents whose markup it changed; nothing else.
TEST_F(IncrementalLists, EachEditSignalsExactlyWhatItChanged) {
    // One entity per list: a canvas comment card, a bookmark, a callout anchored in both
    // documents, page ink on docA, canvas ink, a highlight on docA and a brief. Only the page ink
    // and the highlight count as markup.
    const auto card = object(Kind::comment, CoordSpace::canvas, {pageAnchor(docA, 0)});
    const auto bookmark = object(Kind::bookmark, CoordSpace::document, {pageAnchor(docA, 1)});
    auto crossRef = object(Kind::callout, CoordSpace::document, {pageAnchor(docA, 1), pageAnchor(docB, 2)});
    auto pageInk = object(Kind::ink, CoordSpace::document, {pageAnchor(docA, 2)});
    pageInk.inkData = QByteArray("{}");
    const auto canvasInk = object(Kind::ink, CoordSpace::canvas);
    auto highlight = object(Kind::highlight, CoordSpace::document, {passage(docA, 3, {QRectF(1, 2, 3, 4)})});
    const auto brief = object(Kind::brief, CoordSpace::canvas);

    using Edit = std::function<void(WorkspaceController&)>;
    // A copy dated five seconds after the original, so storing it replaces the held version.
    const auto later = [](WorkspaceObject o) {
        o.updatedAt = o.updatedAt.addSecs(5);
        return o;
    };
    struct Case {
        const char* name;
        Edit edit;
        QSet<QString> lists;
        QSet<QUuid> documents;
    };
    const Case cases[] = {
        {"rename a bookmark",
         [&](auto& c) { await(c.renameBookmark(bookmark.id, QStringLiteral("r"))); },
         {QStringLiteral("bookmarks")},
         {}},
        {"move a card",
         [&](auto& c) {
             await(c.moveNote(card.id, CanvasRect{9, 9, 9, 9}));
         },
         {QStringLiteral("cards")},
         {}},
        {"label a cross-reference",
         [&](auto& c) { await(c.updateNoteText(crossRef.id, QStringLiteral("see"))); },
         {QStringLiteral("crossRefs")},
         {}},
        {"ink on a page",
         [&](auto& c) { await(c.savePageInk(docA, 2, QByteArray("[]"))); },
         {QStringLiteral("inkObjects")},
         {docA}},
        {"ink off the pages",
         [&](auto& c) { await(c.setCommentInk(canvasInk.id, QByteArray("[]"))); },
         {QStringLiteral("inkObjects")},
         {}},
        {"a new highlight",
         [&](auto& c) {
             // A new highlight on docB changes no list, only docB's markup.
             await(c.addDocumentHighlight(annotation(0, {Quad{1, 2, 3, 4}}), docB));
         },
         {},
         {docB}},
        {"a highlight's colour pulled",
         [&](auto& c) {
             auto recoloured = later(highlight);
             recoloured.color = QStringLiteral("#FF0000");
             c.store()->applyRemote(Change::upsertOf(recoloured));
             await(c.refresh());
         },
         {},
         {docA}},
        {"a highlight moved to another document",
         [&](auto& c) {
             // The copy is newer and anchored on docB, so both the document it left and the one it
             // reached are expected.
             auto moved = later(highlight);
             moved.anchors.first().documentId = docB;
             await(c.store()->upsert(moved));
             await(c.refresh());
         },
         {},
         {docA, docB}},
        {"a card that became a bookmark",
         [&](auto& c) {
             auto changed = later(card);
             changed.kind = Kind::bookmark;
             await(c.store()->upsert(changed));
             await(c.refresh());
         },
         {QStringLiteral("cards"), QStringLiteral("bookmarks")},
         {}},
        {"the brief",
         [&](auto& c) { await(c.saveBrief(QByteArray("{\\rtf1 b}"))); },
         {QStringLiteral("brief")},
         {}},
        {"a link", [&](auto& c) { await(c.addLink(card.id, bookmark.id)); }, {QStringLiteral("links")}, {}},
        {"delete a highlight", [&](auto& c) { await(c.deleteCard(highlight.id)); }, {}, {docA}},
        {"delete ink off the pages",
         [&](auto& c) { await(c.deleteCard(canvasInk.id)); },
         {QStringLiteral("inkObjects")},
         {}},
        {"a view deletes through the store",
         [&](auto& c) {
             // Deleting straight through the store, one second after the bookmark's version, is
             // caught by the next refresh.
             await(c.store()->deleteObject(bookmark.id, bookmark.updatedAt.addSecs(1)));
             await(c.refresh());
         },
         {QStringLiteral("bookmarks")},
         {}},
        {"the same card pulled again",
         [&](auto& c) {
             // The unchanged card pulled again touches its id but changes nothing, so no signal is
             // expected.
             c.store()->applyRemote(Change::upsertOf(card));
             await(c.refresh());
         },
         {},
         {}},
        {"delete what was never there", [&](auto& c) { await(c.deleteCard(QUuid::createUuid())); }, {}, {}},
    };
    // Each case gets its own file, so it starts from the seven entities untouched by earlier
    // cases.
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = loaded(QStringLiteral("signals-%1.json").arg(n++));
        for (const auto& o : {card, bookmark, crossRef, pageInk, canvasInk, highlight, brief})
            put(*c, o);
        await(c->refresh());
        SignalLog log(*c);
        const Seen before(*c);
        tick();
        k.edit(*c);
        EXPECT_EQ(log.lists, k.lists);
        EXPECT_EQ(log.markup, k.documents);
        const QSet<QUuid> entities = entitiesThatDiffer(before, Seen(*c));
        EXPECT_EQ(log.entities, entities);
        // Entities differ exactly when some list or document was expected to change, which checks
        // the table's expectations against each other.
        EXPECT_EQ(entities.isEmpty(), k.lists.isEmpty() && k.documents.isEmpty());
        // One signal per named list, one markup signal for all the documents and one entities
        // signal: a card that became a bookmark gives 2 + 0 + 1 = 3, a moved highlight 0 + 1 + 1 =
        // 2.
        EXPECT_EQ(log.signals, k.lists.size() + !k.documents.isEmpty() + !entities.isEmpty())
            << "each signal once";
        expectSameAsFullBuild(*c);
    }
}

} // namespace
