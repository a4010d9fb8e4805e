#include "StandinRouteTest.h"
#include "SyncStore.h"
#include "WireText.h"

#include <QScopeGuard>
#include <QUuid>
#include <future>
#include <thread>

namespace {

using standin::wire::isoSeconds;

constexpr qint64 kBase = 1'740'000'000; // 2025-02-19, whole seconds

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject highlight(const QString& id, const QString& space, qint64 updatedAt, const QString& text = {}) {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("projectId"), space},
                  {QStringLiteral("spaceId"), space},
                  {QStringLiteral("kind"), QStringLiteral("highlight")},
                  {QStringLiteral("coordSpace"), QStringLiteral("document")},
                  {QStringLiteral("color"), QStringLiteral("#FFD60A")},
                  {QStringLiteral("anchors"),
                   QJsonArray{QJsonObject{
                       {QStringLiteral("documentId"), newId()},
                       {QStringLiteral("pageIndex"), 0},
                       {QStringLiteral("quads"), QJsonArray{QJsonArray{10, 25, 40, 25, 10, 20, 40, 20}}},
                       {QStringLiteral("quoteExact"), QStringLiteral("the passage")}}}},
                  {QStringLiteral("updatedAt"), isoSeconds(updatedAt)},
                  {QStringLiteral("version"), 1}};
    if (!text.isEmpty())
        o.insert(QStringLiteral("text"), text);
    return o;
}

QJsonObject mindmapLink(const QString& id, const QString& space, qint64 updatedAt) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("projectId"), space},
            {QStringLiteral("spaceId"), space},
            {QStringLiteral("srcObjectId"), newId()},
            {QStringLiteral("dstObjectId"), newId()},
            {QStringLiteral("kind"), QStringLiteral("mindmap")},
            {QStringLiteral("updatedAt"), isoSeconds(updatedAt)},
            {QStringLiteral("version"), 1}};
}

QJsonObject upsert(const QString& id, const QString& space, qint64 at, const QString& text = {}) {
    return {{QStringLiteral("entityType"), QStringLiteral("object")},
            {QStringLiteral("entityId"), id},
            {QStringLiteral("op"), QStringLiteral("upsert")},
            {QStringLiteral("at"), isoSeconds(at)},
            {QStringLiteral("object"), highlight(id, space, at, text)}};
}

QJsonObject remove(const QString& id, qint64 at, const QString& type = QStringLiteral("object")) {
    return {{QStringLiteral("entityType"), type},
            {QStringLiteral("entityId"), id},
            {QStringLiteral("op"), QStringLiteral("delete")},
            {QStringLiteral("at"), isoSeconds(at)}};
}

class SyncRouteTest : public StandinRouteTest {
protected:
    QJsonObject sync(const QString& user, const QString& space, qint64 cursor, const QJsonArray& changes) {
        const auto result = post("/api/reader/sync",
                                 QJsonObject{{QStringLiteral("spaceId"), space},
                                             {QStringLiteral("cursor"), cursor},
                                             {QStringLiteral("changes"), changes}},
                                 user);
        EXPECT_TRUE(result);
        EXPECT_EQ(result ? result->status : 0, 200) << (result ? result->body : std::string());
        return json(result);
    }

    QStringList accepted(const QJsonObject& reply) {
        QStringList ids;
        for (const auto& v : reply.value(QStringLiteral("accepted")).toArray())
            ids << v.toString();
        return ids;
    }

    standin::SyncStore& store() { return server().context().sync(); }
};

TEST_F(SyncRouteTest, ServerRuleDecidesEachChangeAgainstWhatItHolds) {
    const QString x = newId();
    const struct {
        const char* name;
        QJsonArray setup; // pushed first; every change is accepted
        QJsonObject probe;
        bool accepted;
        std::optional<QString> textAfter; // the stored object's text; nullopt when none is stored
        std::optional<qint64> tombstoneAfter;
    } cases[] = {
        {"upsert of a new object", {}, upsert(x, {}, kBase, "new"), true, "new", std::nullopt},
        {"upsert at the stored time",
         {upsert(x, {}, kBase, "old")},
         upsert(x, {}, kBase, "same"),
         false,
         "old",
         {}},
        {"upsert before the stored time",
         {upsert(x, {}, kBase, "old")},
         upsert(x, {}, kBase - 1, "older"),
         false,
         "old",
         {}},
        {"upsert after the stored time",
         {upsert(x, {}, kBase, "old")},
         upsert(x, {}, kBase + 1, "newer"),
         true,
         "newer",
         {}},
        {"delete at the stored time", {upsert(x, {}, kBase, "old")}, remove(x, kBase), true, {}, kBase},
        {"delete before the stored time",
         {upsert(x, {}, kBase, "old")},
         remove(x, kBase - 1),
         false,
         "old",
         {}},
        {"delete of an object never held", {}, remove(x, kBase), true, {}, kBase},
        {"delete older than the tombstone", {remove(x, kBase + 5)}, remove(x, kBase), true, {}, kBase + 5},
        {"upsert at the tombstone time", {remove(x, kBase)}, upsert(x, {}, kBase, "back"), false, {}, kBase},
        {"upsert before the tombstone",
         {remove(x, kBase)},
         upsert(x, {}, kBase - 3, "back"),
         false,
         {},
         kBase},
        {"upsert after the tombstone",
         {remove(x, kBase)},
         upsert(x, {}, kBase + 1, "back"),
         true,
         "back",
         {}},
        {"upsert without payload",
         {},
         QJsonObject{{QStringLiteral("entityType"), QStringLiteral("object")},
                     {QStringLiteral("entityId"), x},
                     {QStringLiteral("op"), QStringLiteral("upsert")},
                     {QStringLiteral("at"), isoSeconds(kBase)}},
         false,
         {},
         {}},
        {"link tombstone gates an object upsert of the same id",
         {remove(x, kBase, QStringLiteral("link"))},
         upsert(x, {}, kBase, "gated"),
         false,
         {},
         kBase},
    };
    for (const auto& c : cases) {
        const QString space = newId();
        auto fill = [&](QJsonObject change) {
            if (change.contains(QStringLiteral("object"))) {
                QJsonObject object = change.value(QStringLiteral("object")).toObject();
                object.insert(QStringLiteral("spaceId"), space);
                object.insert(QStringLiteral("projectId"), space);
                change.insert(QStringLiteral("object"), object);
            }
            return change;
        };
        QJsonArray setup;
        for (const auto& change : c.setup)
            setup.append(fill(change.toObject()));
        if (!setup.isEmpty()) {
            ASSERT_EQ(accepted(sync(userA, space, 0, setup)).size(), setup.size()) << c.name;
        }
        const qint64 before = store().lastSeq(userA, space);

        const QJsonObject reply = sync(userA, space, 0, QJsonArray{fill(c.probe)});

        EXPECT_EQ(accepted(reply).contains(x), c.accepted) << c.name;
        EXPECT_EQ(store().lastSeq(userA, space), before + (c.accepted ? 1 : 0)) << c.name;
        const auto stored = store().entity(userA, space, QStringLiteral("object"), x);
        EXPECT_EQ(stored.has_value(), c.textAfter.has_value()) << c.name;
        if (stored && c.textAfter) {
            EXPECT_EQ(stored->value(QStringLiteral("text")).toString(), *c.textAfter) << c.name;
        }
        EXPECT_EQ(store().tombstone(userA, space, x), c.tombstoneAfter) << c.name;
    }
}

TEST_F(SyncRouteTest, AcceptedChangesAreNumberedWithoutGapsAndPulledAfterTheCursor) {
    const QString space = newId();
    const QString a = newId(), b = newId(), c = newId();
    // b's second upsert is older than its first and is refused; a is accepted twice, listed once.
    const QJsonObject pushed =
        sync(userA, space, 0,
             {upsert(a, space, kBase), upsert(b, space, kBase + 2), upsert(b, space, kBase + 1),
              upsert(a, space, kBase + 3), upsert(c, space, kBase)});
    EXPECT_EQ(accepted(pushed), (QStringList{a, b, c}));
    EXPECT_EQ(pushed.value(QStringLiteral("nextCursor")).toInteger(), 4);
    // A push carries cursor 0, so its reply lists the whole log.
    ASSERT_EQ(pushed.value(QStringLiteral("changes")).toArray().size(), 4);

    const struct {
        qint64 cursor;
        QList<qint64> seqs;
        qint64 nextCursor;
    } pulls[] = {{0, {1, 2, 3, 4}, 4}, {2, {3, 4}, 4}, {4, {}, 4}, {9, {}, 9}, {-1, {1, 2, 3, 4}, 4}};
    for (const auto& p : pulls) {
        const QJsonObject reply = sync(userA, space, p.cursor, {});
        QList<qint64> seqs;
        for (const auto& change : reply.value(QStringLiteral("changes")).toArray())
            seqs << change.toObject().value(QStringLiteral("seq")).toInteger();
        EXPECT_EQ(seqs, p.seqs) << "cursor " << p.cursor;
        EXPECT_EQ(reply.value(QStringLiteral("nextCursor")).toInteger(), p.nextCursor)
            << "cursor " << p.cursor;
        EXPECT_TRUE(reply.value(QStringLiteral("accepted")).toArray().isEmpty());
    }
}

TEST_F(SyncRouteTest, PulledChangesCarryTheWireFormsTheyWerePushedWith) {
    const QString space = newId();
    const QString id = newId();
    QJsonObject change = upsert(id.toLower(), space, kBase, "note");
    QJsonObject object = change.value(QStringLiteral("object")).toObject();
    object.insert(QStringLiteral("id"), id.toLower());
    object.insert(QStringLiteral("inkData"), QString::fromLatin1(QByteArray("{\"strokes\":[]}").toBase64()));
    object.insert(QStringLiteral("canvas"), QJsonValue::Null);
    change.insert(QStringLiteral("object"), object);
    const QString linkId = newId();
    const QJsonObject link{{QStringLiteral("entityType"), QStringLiteral("link")},
                           {QStringLiteral("entityId"), linkId},
                           {QStringLiteral("op"), QStringLiteral("upsert")},
                           {QStringLiteral("at"), isoSeconds(kBase)},
                           {QStringLiteral("link"), mindmapLink(linkId, space, kBase)}};
    sync(userA, space, 0, {change, link});

    const QJsonArray pulled = sync(userA, space, 0, {}).value(QStringLiteral("changes")).toArray();
    ASSERT_EQ(pulled.size(), 2);
    const QJsonObject first = pulled[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("entityId")).toString(), id); // upper case on the way out
    EXPECT_EQ(first.value(QStringLiteral("at")).toString(), QStringLiteral("2025-02-19T21:20:00Z"));
    EXPECT_EQ(first.value(QStringLiteral("seq")).toInteger(), 1);
    EXPECT_EQ(first.value(QStringLiteral("object")).toObject().value(QStringLiteral("inkData")),
              object.value(QStringLiteral("inkData")));
    EXPECT_EQ(pulled[1]
                  .toObject()
                  .value(QStringLiteral("link"))
                  .toObject()
                  .value(QStringLiteral("kind"))
                  .toString(),
              QStringLiteral("mindmap"));
    EXPECT_TRUE(store().entity(userA, space, QStringLiteral("link"), linkId).has_value());
}

TEST_F(SyncRouteTest, MalformedBodiesAreRefusedWholeWith400) {
    const QString space = newId();
    const QString id = newId();
    auto withObject = [&](const QString& key, const QJsonValue& value) {
        QJsonObject change = upsert(id, space, kBase);
        QJsonObject object = change.value(QStringLiteral("object")).toObject();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        change.insert(QStringLiteral("object"), object);
        return change;
    };
    auto withChange = [&](const QString& key, const QJsonValue& value) {
        QJsonObject change = upsert(id, space, kBase);
        change.insert(key, value);
        return change;
    };
    auto withAnchor = [&](const QString& key, const QJsonValue& value) {
        QJsonObject anchor{{QStringLiteral("documentId"), newId()},
                           {QStringLiteral("pageIndex"), 0},
                           {QStringLiteral("quads"), QJsonArray{}}};
        if (value.isUndefined())
            anchor.remove(key);
        else
            anchor.insert(key, value);
        return withObject(QStringLiteral("anchors"), QJsonArray{anchor});
    };
    auto body = [&](const QJsonValue& cursor, const QJsonValue& changes) {
        QJsonObject o{{QStringLiteral("spaceId"), space}};
        if (!cursor.isUndefined())
            o.insert(QStringLiteral("cursor"), cursor);
        if (!changes.isUndefined())
            o.insert(QStringLiteral("changes"), changes);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    auto oneBad = [&](const QJsonObject& bad) {
        return body(0, QJsonArray{upsert(newId(), space, kBase), bad});
    };
    const QJsonValue undefined(QJsonValue::Undefined);

    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"not JSON", "{\"spaceId\":"},
        {"a JSON array", "[]"},
        {"no spaceId",
         QJsonDocument(QJsonObject{{QStringLiteral("cursor"), 0}, {QStringLiteral("changes"), QJsonArray{}}})
             .toJson()},
        {"spaceId not a UUID", QByteArray("{\"spaceId\":\"space-1\",\"cursor\":0,\"changes\":[]}")},
        {"cursor as text", body(QStringLiteral("0"), QJsonArray{})},
        {"cursor with a fraction", body(1.5, QJsonArray{})},
        {"no cursor", body(undefined, QJsonArray{})},
        {"changes not a list", body(0, QJsonObject{})},
        {"no changes", body(0, undefined)},
        {"op remove", oneBad(withChange(QStringLiteral("op"), QStringLiteral("remove")))},
        {"entityType Object", oneBad(withChange(QStringLiteral("entityType"), QStringLiteral("Object")))},
        {"at with fractional seconds",
         oneBad(withChange(QStringLiteral("at"), QStringLiteral("2025-02-19T21:20:00.5Z")))},
        {"at with an offset",
         oneBad(withChange(QStringLiteral("at"), QStringLiteral("2025-02-19T21:20:00+00:00")))},
        {"at on an impossible day",
         oneBad(withChange(QStringLiteral("at"), QStringLiteral("2025-02-30T10:00:00Z")))},
        {"at missing", oneBad(withChange(QStringLiteral("at"), QJsonValue::Null))},
        {"seq as text", oneBad(withChange(QStringLiteral("seq"), QStringLiteral("4")))},
        {"entityId not a UUID",
         oneBad(withChange(QStringLiteral("entityId"), QStringLiteral("{") + id + u'}'))},
        {"kind Highlight", oneBad(withObject(QStringLiteral("kind"), QStringLiteral("Highlight")))},
        {"object without anchors", oneBad(withObject(QStringLiteral("anchors"), undefined))},
        {"object without version", oneBad(withObject(QStringLiteral("version"), undefined))},
        {"version with a fraction", oneBad(withObject(QStringLiteral("version"), 1.5))},
        {"updatedAt with fraction",
         oneBad(withObject(QStringLiteral("updatedAt"), QStringLiteral("2025-02-19T21:20:00.123Z")))},
        {"inkData not Base64", oneBad(withObject(QStringLiteral("inkData"), QStringLiteral("not base64!")))},
        {"colour as a number", oneBad(withObject(QStringLiteral("color"), 7))},
        {"canvas without height",
         oneBad(withObject(
             QStringLiteral("canvas"),
             QJsonObject{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}, {QStringLiteral("width"), 1}}))},
        {"anchor without pageIndex", oneBad(withAnchor(QStringLiteral("pageIndex"), undefined))},
        {"quads holding text",
         oneBad(withAnchor(QStringLiteral("quads"), QJsonArray{QJsonArray{1, QStringLiteral("2")}}))},
        {"anchor pageId not a UUID", oneBad(withAnchor(QStringLiteral("pageId"), QStringLiteral("page 1")))},
        {"link kind inkLink", oneBad(QJsonObject{{QStringLiteral("entityType"), QStringLiteral("link")},
                                                 {QStringLiteral("entityId"), id},
                                                 {QStringLiteral("op"), QStringLiteral("upsert")},
                                                 {QStringLiteral("at"), isoSeconds(kBase)},
                                                 {QStringLiteral("link"),
                                                  [&] {
                                                      QJsonObject l = mindmapLink(id, space, kBase);
                                                      l.insert(QStringLiteral("kind"),
                                                               QStringLiteral("inkLink"));
                                                      return l;
                                                  }()}})},
    };
    for (const auto& c : cases) {
        const auto result = post("/api/reader/sync", c.body, userA);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 400) << c.name;
        EXPECT_FALSE(errorText(result).isEmpty()) << c.name;
    }
    // The valid first change of each refused batch was not applied either.
    EXPECT_EQ(store().lastSeq(userA, space), 0);
}

TEST_F(SyncRouteTest, OptionalKeysMayBeNullAndUuidsLowerCase) {
    const QString space = newId();
    QJsonObject change = upsert(newId().toLower(), space.toLower(), kBase);
    change.insert(QStringLiteral("seq"), QJsonValue::Null);
    change.insert(QStringLiteral("link"), QJsonValue::Null);
    QJsonObject object = change.value(QStringLiteral("object")).toObject();
    for (const char* key : {"canvas", "text", "inkData", "richText", "deletedAt"})
        object.insert(QString::fromLatin1(key), QJsonValue::Null);
    change.insert(QStringLiteral("object"), object);
    const QJsonObject reply = sync(userA, space.toLower(), 0, {change});
    EXPECT_EQ(accepted(reply).size(), 1);
    EXPECT_EQ(store().lastSeq(userA, space), 1);
}

TEST_F(SyncRouteTest, EachOwnerHasItsOwnLogForTheSameSpaceId) {
    const QString space = newId();
    const QString id = newId();
    sync(userA, space, 0, {upsert(id, space, kBase, "A's")});

    // B chooses A's space id: B sees nothing of A's and cannot delete A's object.
    EXPECT_TRUE(sync(userB, space, 0, {}).value(QStringLiteral("changes")).toArray().isEmpty());
    EXPECT_EQ(accepted(sync(userB, space, 0, {remove(id, kBase + 10)})), QStringList{id});

    EXPECT_EQ(
        store().entity(userA, space, QStringLiteral("object"), id)->value(QStringLiteral("text")).toString(),
        QStringLiteral("A's"));
    const QJsonArray forA = sync(userA, space, 0, {}).value(QStringLiteral("changes")).toArray();
    ASSERT_EQ(forA.size(), 1);
    EXPECT_EQ(forA[0].toObject().value(QStringLiteral("op")).toString(), QStringLiteral("upsert"));
}

TEST_F(SyncRouteTest, RefusesCallersWithoutAValidToken) {
    const QByteArray body = "{\"spaceId\":\"" + newId().toLatin1() + "\",\"cursor\":0,\"changes\":[]}";
    const auto result = post("/api/reader/sync", body, QString());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401);
}

} // namespace

class PagedSyncTest : public SyncRouteTest {
protected:
    static constexpr int kPage = 10;
    void configure(standin::StandinOptions& options) override { options.syncPageChanges = kPage; }
};

// A push applies its changes a page per write turn, and the turns go in the order they were asked
// for: a writer that queued while a large push waited gets in after the push's first page, not
// after its last. The test holds the writers' turn itself to line them up.
TEST_F(PagedSyncTest, AnotherWriterGetsInBetweenTwoPagesOfAPush) {
    standin::StandinDatabase& db = server().context().db();
    const QString space = newId();
    QJsonArray changes;
    for (int i = 0; i < 5 * kPage; ++i)
        changes.append(upsert(newId(), space, kBase + i));

    // Waits, a bounded time, until `count` threads queue for the writers' turn.
    auto waitForWriters = [&db](int count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (db.waitingWriters() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return db.waitingWriters() >= count;
    };

    std::promise<void> release;
    std::promise<void> holding;
    QJsonObject pushed;
    qint64 seenBetween = -1;
    // Joined when they go out of scope, after the guard below has let the holder go: an assertion
    // that returns early reports its failure instead of ending the run.
    std::jthread holder([&] {
        db.transaction([&](standin::StandinDatabase&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    std::jthread pusher;
    std::jthread other;
    bool released = false;
    const auto letGo = qScopeGuard([&] {
        if (!released)
            release.set_value();
    });
    holding.get_future().wait();
    pusher = std::jthread([&] { pushed = sync(userA, space, 0, changes); });
    ASSERT_TRUE(waitForWriters(1));
    other = std::jthread([&] {
        db.transaction([&](standin::StandinDatabase&) { seenBetween = store().lastSeq(userA, space); });
    });
    ASSERT_TRUE(waitForWriters(2));
    release.set_value();
    released = true;
    holder.join();
    other.join();
    pusher.join();

    EXPECT_EQ(seenBetween, kPage);
    EXPECT_EQ(accepted(pushed).size(), changes.size());
    EXPECT_EQ(pushed.value(QStringLiteral("changes")).toArray().size(), changes.size());
    EXPECT_EQ(pushed.value(QStringLiteral("nextCursor")).toInteger(), changes.size());
}

// The log is read a page at a time, and every page reaches the reply, whatever the cursor.
TEST_F(PagedSyncTest, APullListsEveryChangeAfterItsCursorAcrossPages) {
    const QString space = newId();
    QJsonArray changes;
    for (int i = 0; i < 3 * kPage + 3; ++i)
        changes.append(upsert(newId(), space, kBase + i));
    sync(userA, space, 0, changes);
    for (const qint64 cursor : {qint64(0), qint64(kPage), qint64(kPage + 1), qint64(changes.size())}) {
        const QJsonObject pulled = sync(userA, space, cursor, {});
        const QJsonArray listed = pulled.value(QStringLiteral("changes")).toArray();
        ASSERT_EQ(listed.size(), changes.size() - cursor) << cursor;
        for (qsizetype i = 0; i < listed.size(); ++i)
            EXPECT_EQ(listed[i].toObject().value(QStringLiteral("seq")).toInteger(), cursor + i + 1)
                << cursor;
        EXPECT_EQ(pulled.value(QStringLiteral("nextCursor")).toInteger(), changes.size()) << cursor;
    }
}
