/*
 * Tests how refresh sorts the store's objects into the controller's lists (cards, ink,
 * cross-references, brief, bookmarks, links), choosing each object's list by its kind and
 * coordinate space. It also covers the order within each list: by age or page, with ties broken by
 * id so that devices agree. Change signals fire only for lists whose contents changed. listHolding
 * finds which list holds an object and fails the test if more than one does.
 */
#include "WorkspaceTestSupport.h"

namespace {

class Refresh : public WorkspaceTest {};

enum class List { None, Cards, Ink, CrossRefs, Brief, Bookmarks };

struct Placement {
    WorkspaceObjectKind kind;
    CoordSpace space;
    List list;
};

// Checks every list and returns the last one holding id, or None. The EXPECT_LE marks the test
// failed if more than one list holds it.
List listHolding(const WorkspaceController& c, QUuid id) {
    const auto holds = [id](const QList<WorkspaceObject>& l) {
        return std::any_of(l.begin(), l.end(), [id](const WorkspaceObject& o) { return o.id == id; });
    };
    int found = 0;
    List list = List::None;
    if (holds(c.cards()))
        ++found, list = List::Cards;
    if (holds(c.inkObjects()))
        ++found, list = List::Ink;
    if (holds(c.crossRefs()))
        ++found, list = List::CrossRefs;
    if (c.brief() && c.brief()->id == id)
        ++found, list = List::Brief;
    if (holds(c.bookmarks()))
        ++found, list = List::Bookmarks;
    EXPECT_LE(found, 1);
    return list;
}

TEST_F(Refresh, EachKindAndSpaceLandsInItsList) {
    // Comments and excerpts are listed as cards only in canvas space. Callouts are
    // cross-references only in document space. Ink and brief are listed in both spaces.
    // Highlights, underlines, strikeouts and groups appear in no list.
    const Placement placements[] = {
        {WorkspaceObjectKind::comment, CoordSpace::canvas, List::Cards},
        {WorkspaceObjectKind::excerpt, CoordSpace::canvas, List::Cards},
        {WorkspaceObjectKind::comment, CoordSpace::document, List::None},
        {WorkspaceObjectKind::excerpt, CoordSpace::document, List::None},
        {WorkspaceObjectKind::ink, CoordSpace::document, List::Ink},
        {WorkspaceObjectKind::ink, CoordSpace::canvas, List::Ink},
        {WorkspaceObjectKind::callout, CoordSpace::document, List::CrossRefs},
        {WorkspaceObjectKind::callout, CoordSpace::canvas, List::None},
        {WorkspaceObjectKind::brief, CoordSpace::document, List::Brief},
        {WorkspaceObjectKind::brief, CoordSpace::canvas, List::Brief},
        {WorkspaceObjectKind::bookmark, CoordSpace::canvas, List::Bookmarks},
        {WorkspaceObjectKind::highlight, CoordSpace::document, List::None},
        {WorkspaceObjectKind::underline, CoordSpace::document, List::None},
        {WorkspaceObjectKind::strikeout, CoordSpace::document, List::None},
        {WorkspaceObjectKind::group, CoordSpace::canvas, List::None},
    };
    int n = 0;
    for (const auto& p : placements) {
        SCOPED_TRACE((rawValue(p.kind) + " in " + rawValue(p.space)).toStdString());
        // Each placement gets its own workspace file, so objects from earlier cases are not in the
        // lists being checked.
        auto ws = loaded(QStringLiteral("kinds-%1.json").arg(n++));
        WorkspaceObject o = object(p.kind, p.space, {pageAnchor(docA, 0)});
        o.deletedAt = clock->now(); // still in the store, so still listed
        put(*ws, o);
        await(ws->refresh());
        EXPECT_EQ(listHolding(*ws, o.id), p.list);
    }
}

TEST_F(Refresh, CardsAndCrossRefsByAgeBookmarksByPage) {
    auto ws = loaded();
    const auto late = object(WorkspaceObjectKind::comment, CoordSpace::canvas);
    const auto lateRef = object(WorkspaceObjectKind::callout, CoordSpace::document);
    // Objects made after moving the clock back 60 s are the older ones. They are put after the
    // later ones, so the order checked below comes from sorting by age, not from store order.
    clock->set(clock->now().addSecs(-60));
    const auto early = object(WorkspaceObjectKind::excerpt, CoordSpace::canvas);
    const auto earlyRef = object(WorkspaceObjectKind::callout, CoordSpace::document);
    for (const auto& o : {late, lateRef, early, earlyRef})
        put(*ws, o);

    const auto onPage = [&](std::optional<qint64> page) {
        return object(WorkspaceObjectKind::bookmark, CoordSpace::document,
                      page ? QList<WorkspaceAnchor>{pageAnchor(docB, *page)} : QList<WorkspaceAnchor>{});
    };
    const auto p4 = onPage(4), p0 = onPage(0), none = onPage(std::nullopt), p1 = onPage(1);
    // Bookmarks on docB pages 4, 1, none and 0 are put in that order; refresh must sort them by
    // page.
    for (const auto& b : {p4, p1, none, p0})
        put(*ws, b);
    await(ws->refresh());

    ASSERT_EQ(ws->cards().size(), 2);
    EXPECT_EQ(ws->cards()[0].id, early.id);
    EXPECT_EQ(ws->cards()[1].id, late.id);
    ASSERT_EQ(ws->crossRefs().size(), 2);
    EXPECT_EQ(ws->crossRefs()[0].id, earlyRef.id);
    EXPECT_EQ(ws->crossRefs()[1].id, lateRef.id);

    QList<QUuid> order;
    for (const auto& b : ws->bookmarks())
        order.append(b.id);
    ASSERT_EQ(order.size(), 4);
    // No anchors counts as page 0, together with the bookmark on page 0, the smaller id first.
    EXPECT_EQ(order.mid(0, 2), (QList<QUuid>{std::min(p0.id, none.id), std::max(p0.id, none.id)}));
    EXPECT_EQ(order[2], p1.id);
    EXPECT_EQ(order[3], p4.id);
}

// Entities of equal time or page are listed by id, so two devices whose stores hold them in
// different orders list them alike.
TEST_F(Refresh, TiesGoByIdOnEveryDevice) {
    QList<WorkspaceObject> objects;
    // Comments and callouts share one time, and bookmarks share page 2. The ink objects lie on
    // pages 0 to 4 but are still expected in id order.
    for (int i = 0; i < 5; ++i) {
        objects.append(object(WorkspaceObjectKind::comment, CoordSpace::canvas));
        objects.append(object(WorkspaceObjectKind::callout, CoordSpace::document));
        objects.append(object(WorkspaceObjectKind::bookmark, CoordSpace::document, {pageAnchor(docA, 2)}));
        objects.append(object(WorkspaceObjectKind::ink, CoordSpace::document, {pageAnchor(docA, i)}));
    }
    QList<WorkspaceLink> links;
    for (int i = 0; i < 5; ++i)
        links.append(WorkspaceLink{.id = QUuid::createUuid(),
                                   .projectId = projectId,
                                   .spaceId = projectId,
                                   .srcObjectId = objects[0].id,
                                   .dstObjectId = objects[1].id,
                                   .updatedAt = clock->now()});

    const auto ids = [](const auto& list) {
        QList<QUuid> result;
        for (const auto& e : list)
            result.append(e.id);
        return result;
    };
    const auto sortedIds = [&](WorkspaceObjectKind kind) {
        QList<QUuid> result;
        for (const auto& o : objects)
            if (o.kind == kind)
                result.append(o.id);
        std::sort(result.begin(), result.end());
        return result;
    };
    QList<QUuid> linkIds = ids(links);
    std::sort(linkIds.begin(), linkIds.end());

    // One pass puts the objects in order with a refresh after each; the other puts them in reverse
    // with a single refresh. Both must give the same sorted lists.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        auto ws = loaded(QStringLiteral("ties-%1.json").arg(reversed));
        // One device learns of them one by one in one order, the other all at once in the other.
        for (qsizetype i = 0; i < objects.size(); ++i) {
            put(*ws, objects[reversed ? objects.size() - 1 - i : i]);
            if (!reversed)
                await(ws->refresh());
        }
        for (const auto& l : links)
            await(ws->store()->upsert(l));
        await(ws->refresh());
        EXPECT_EQ(ids(ws->cards()), sortedIds(WorkspaceObjectKind::comment));
        EXPECT_EQ(ids(ws->crossRefs()), sortedIds(WorkspaceObjectKind::callout));
        EXPECT_EQ(ids(ws->bookmarks()), sortedIds(WorkspaceObjectKind::bookmark));
        EXPECT_EQ(ids(ws->inkObjects()), sortedIds(WorkspaceObjectKind::ink));
        EXPECT_EQ(ids(ws->links()), linkIds);
    }
}

TEST_F(Refresh, SignalsOnlyForListsThatChanged) {
    auto ws = make();
    // The counter is attached before load, so any signals from loading would be counted.
    ChangeCounter changes(*ws);
    await(ws->load());
    EXPECT_EQ(changes.total(), 0) << "an empty workspace loads without a change";

    await(ws->refresh());
    EXPECT_EQ(changes.total(), 0);

    // Each edit below must change exactly one list and bump only that list's count. After the
    // seven edits the total is 7.
    await(ws->addBookmark(docA, 1, QStringLiteral("b")));
    EXPECT_EQ(changes.bookmarks, 1);
    EXPECT_EQ(changes.total(), 1);

    const auto note = await(ws->addNote(QStringLiteral("n"), {}));
    EXPECT_EQ(changes.cards, 1);
    EXPECT_EQ(changes.total(), 2);

    // tick() moves the clock so the update changes the note and counts as a second cards change.
    tick();
    await(ws->updateNoteText(note.id, QStringLiteral("m")));
    EXPECT_EQ(changes.cards, 2);
    await(ws->saveBrief(QByteArray("{\\rtf1}")));
    EXPECT_EQ(changes.brief, 1);
    // A link to an id that is not in the store still counts as a change of the links list.
    await(ws->addLink(note.id, QUuid::createUuid()));
    EXPECT_EQ(changes.links, 1);
    await(ws->savePageInk(docA, 0, QByteArray("{}")));
    EXPECT_EQ(changes.inkObjects, 1);
    await(ws->addCrossRef(pageAnchor(docA, 0), pageAnchor(docB, 0)));
    EXPECT_EQ(changes.crossRefs, 1);
    EXPECT_EQ(changes.total(), 7);

    // A refresh with nothing new in the store emits no signal.
    await(ws->refresh());
    EXPECT_EQ(changes.total(), 7);
}

} // namespace
