/*
 * Tests how page ink is stored as workspace objects of kind ink, one per document page, anchored
 * to that page. savePageInk makes the object on a page's first save and edits it on later saves.
 * documentInk maps page index to bytes for one document. When two objects exist for one page, the
 * tests check which one documentInk shows and that the next save edits that same object.
 * Overlapping saves made before loading are also checked to collapse into one object, both in
 * memory and in the file.
 */
#include "WorkspaceTestSupport.h"

namespace {

class PageInk : public WorkspaceTest {
protected:
    // Builds an ink object anchored to the given page of doc, with the given data and update time.
    // The fixture's object() sets the remaining fields.
    WorkspaceObject ink(QUuid doc, qint64 page, std::optional<QByteArray> data, QDateTime at,
                        CoordSpace space = CoordSpace::document) {
        WorkspaceObject o = object(WorkspaceObjectKind::ink, space, {pageAnchor(doc, page)});
        o.inkData = std::move(data);
        o.updatedAt = std::move(at);
        return o;
    }
};

TEST_F(PageInk, FirstSaveMakesThePageObjectLaterSavesEditIt) {
    auto ws = loaded();
    await(ws->savePageInk(docA, 2, QByteArray("one")));
    auto pages = ofKind(*ws, WorkspaceObjectKind::ink);
    ASSERT_EQ(pages.size(), 1);
    const WorkspaceObject made = pages[0];
    // The object is made at version 1 in document space, with no color.
    EXPECT_EQ(made.version, 1);
    EXPECT_EQ(made.coordSpace, CoordSpace::document);
    EXPECT_EQ(made.anchors, QList<WorkspaceAnchor>{pageAnchor(docA, 2)});
    EXPECT_FALSE(made.color);
    EXPECT_EQ(ws->inkObjects().size(), 1);

    tick();
    // Empty bytes are saved as an edit of the same object at version 2; the object is not deleted.
    await(ws->savePageInk(docA, 2, QByteArray()));
    pages = ofKind(*ws, WorkspaceObjectKind::ink);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].id, made.id);
    EXPECT_EQ(pages[0].version, 2);
    EXPECT_EQ(pages[0].inkData, QByteArray()) << "empty ink is stored, not removed";
    EXPECT_TRUE(pages[0].inkData.has_value());
}

TEST_F(PageInk, DocumentInkMapsPagesOfTheDocumentOnly) {
    auto ws = loaded();
    const QDateTime now = clock->now();
    for (const auto& o : {ink(docA, 0, QByteArray("a0"), now), ink(docA, 3, QByteArray("a3"), now),
                          ink(docA, 4, std::nullopt, now), ink(docB, 0, QByteArray("b0"), now),
                          ink(docA, 5, QByteArray("canvas"), now, CoordSpace::canvas)})
        put(*ws, o);
    // Page 4 has no data, docB's page belongs to another document, and page 5 is in canvas space.
    // All three are left out, leaving pages 0 and 3.
    const QHash<qint64, QByteArray> expected{{0, "a0"}, {3, "a3"}};
    EXPECT_EQ(await(ws->documentInk(docA)), expected);
}

// Two devices each made an ink object for the same page before they synced. The page must show the
// object that the next save edits, or the new ink vanishes at the next reload.
TEST_F(PageInk, TwoObjectsForOnePageReadAndWriteTheSameOne) {
    const QDateTime t = clock->now();
    // Two ids with a known order: low compares smaller than high.
    const QUuid low("{00000000-0000-0000-0000-000000000001}");
    const QUuid high("{ffffffff-0000-0000-0000-000000000001}");
    struct Case {
        const char* name;
        std::optional<QByteArray> firstData;
        QDateTime firstTime;
        QUuid firstId;
        std::optional<QByteArray> secondData;
        QDateTime secondTime;
        QUuid secondId;
        QByteArray shown;
    };
    // The newer object wins whatever order the objects were put in. With equal times the smaller
    // id wins. An object that has ink wins over a newer one whose data is absent.
    const Case cases[] = {
        {"the later one", QByteArray("old"), t, high, QByteArray("new"), t.addSecs(5), low, "new"},
        {"the later one, listed first", QByteArray("new"), t.addSecs(5), low, QByteArray("old"), t, high,
         "new"},
        {"equal times: the smaller id", QByteArray("small"), t, low, QByteArray("big"), t, high, "small"},
        {"one with ink over a newer one without", QByteArray("ink"), t, high, std::nullopt, t.addSecs(9), low,
         "ink"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ws = loaded(QStringLiteral("two-%1.json").arg(n++));
        WorkspaceObject first = ink(docA, 1, c.firstData, c.firstTime);
        first.id = c.firstId;
        WorkspaceObject second = ink(docA, 1, c.secondData, c.secondTime);
        second.id = c.secondId;
        put(*ws, first);
        put(*ws, second);
        EXPECT_EQ(await(ws->documentInk(docA)).value(1), c.shown);

        // Moving to 60 s later makes the save newer than both objects. The clock is put back
        // afterwards because each case builds its times from t.
        clock->set(t.addSecs(60));
        await(ws->savePageInk(docA, 1, QByteArray("drawn")));
        EXPECT_EQ(await(ws->documentInk(docA)).value(1), QByteArray("drawn"));
        // The save edited the shown object rather than making a third one, so the next read shows
        // "drawn".
        EXPECT_EQ(ofKind(*ws, WorkspaceObjectKind::ink).size(), 2) << "no third object";
        clock->set(t);
    }
}

TEST_F(PageInk, OverlappingSavesOfANewPageMakeOneObjectWithTheLastBytes) {
    // Saves made before the store has read its file.
    auto ws = make(QStringLiteral("other.json"));
    std::vector<QCoro::Task<>> saves;
    for (const char* bytes : {"1", "12", "123"})
        saves.push_back(ws->savePageInk(docA, 0, QByteArray(bytes)));
    for (auto& s : saves)
        await(std::move(s));

    const auto pages = ofKind(*ws, WorkspaceObjectKind::ink);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].inkData, QByteArray("123"));
    // Version 3 is one create plus two edits, and the outbox keeps a single entry for the object.
    EXPECT_EQ(pages[0].version, 3);
    EXPECT_EQ(outboxEntriesFor(*ws, pages[0].id), 1);

    // The file written to disk holds one object with the last bytes too.
    const auto onDisk = storedSnapshot(path(QStringLiteral("other.json")));
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->objects.size(), 1);
    EXPECT_EQ(onDisk->objects[0].inkData, QByteArray("123"));
}

} // namespace
