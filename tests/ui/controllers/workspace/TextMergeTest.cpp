#include "workspace/TextMerge.h"

#include "AsyncTest.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/WorkspaceStore.h"
#include "workspace/FreeText.h"
#include "workspace/TextTurns.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QUuid kSpace = QUuid::fromString(u"3f0c5c1e-7a51-4c2a-9a0e-5d6a1c2b3e01"_s);
const QUuid kCard = QUuid::fromString(u"3f0c5c1e-7a51-4c2a-9a0e-5d6a1c2b3e02"_s);
const QDateTime kStart(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);

const QString kFirst = u"the applicant undertakes to attend"_s;
const QString kFirstChanged = u"the applicant undertakes to attend every hearing"_s;
const QString kSecond = u"surety offered by the brother"_s;
const QString kThird = u"no contact with witnesses"_s;

// A card's text as a server that drops its record of facts logs it: its lines and its version, the
// `n`-th entry of the log.
Change logged(const QStringList& lines, qint64 version, int n) {
    WorkspaceObject card = WorkspaceObject::note(kSpace, kSpace, lines.join(u'\n'),
                                                 CanvasRect{0, 0, 200, 120}, kStart.addSecs(n), kCard);
    card.version = version;
    return Change::upsertOf(card);
}

// A card's lines in sorted order, for cases where the place of a line kept beside another is not what
// they test.
std::string sortedLines(QStringList lines) {
    lines.sort();
    return lines.join(u'\n').toStdString();
}

// Texts pulled without their facts, one page each, on a computer that never wrote into the card: a
// text whose version is not above the one before it was written without having seen that one, so
// what that one changed stays; a higher version may have seen it.
TEST(TextMerge, ATextWrittenWithoutSeeingTheOneBeforeItDoesNotUndoIt) {
    const QStringList base{kFirst, kSecond};
    const struct {
        const char* name;
        QStringList before; // the entry logged before the last, made on `base` (version 2)
        qint64 version;     // the last one's, also made on `base`, adding kThird; or on `before` (3)
        QStringList expected;
    } cases[] = {
        {"a change it never saw stays", {kFirstChanged, kSecond}, 2, {kFirstChanged, kSecond, kThird}},
        {"a deletion it never saw stays", {kFirst}, 2, {kFirst, kThird}},
        {"a text that may have seen it undoes the change",
         {kFirstChanged, kSecond},
         3,
         {kFirst, kSecond, kThird}},
    };
    for (const auto& c : cases) {
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        TextMerge merge({}, 0x5101, u"ws"_s, std::make_shared<ManualClock>(kStart),
                        std::make_shared<TextTurns>(), {});
        await(merge.applyPulled(store, {logged(base, 1, 0)}));
        await(merge.applyPulled(store, {logged(c.before, 2, 1)}));
        await(merge.applyPulled(store, {logged(base + QStringList{kThird}, c.version, 2)}));
        const std::optional<WorkspaceObject> card = store->object(kCard);
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->text.value_or(QString()).toStdString(), c.expected.join(u'\n').toStdString())
            << c.name;
    }
}

// A text with a higher version may still have been written on an older one (several edits made
// there): one that shows typed on a line the server's later text deleted, and nothing that text
// brought, was written without having seen it, so the line it brought stays. One that shows the
// deleted line only as it was may be an undo of the deletion: taken as written on the later text.
TEST(TextMerge, ATextTypedOnALineDeletedMeanwhileKeepsWhatItNeverSaw) {
    const QStringList base{kFirst, kSecond};
    const QStringList later{kSecond, kThird}; // kFirst deleted, kThird typed
    const struct {
        const char* name;
        QStringList last; // version 3, above the later text's
        QStringList expected;
    } cases[] = {
        {"typed on the deleted line", {kFirstChanged, kSecond}, {kFirstChanged, kSecond, kThird}},
        {"the deleted line as it was", {kFirst, kSecond}, {kFirst, kSecond}},
        {"the later text's line shown", {kFirstChanged, kSecond, kThird}, {kFirstChanged, kSecond, kThird}},
    };
    for (const auto& c : cases) {
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        TextMerge merge({}, 0x5101, u"ws"_s, std::make_shared<ManualClock>(kStart),
                        std::make_shared<TextTurns>(), {});
        await(merge.applyPulled(store, {logged(base, 1, 0)}));
        await(merge.applyPulled(store, {logged(later, 2, 1)}));
        await(merge.applyPulled(store, {logged(c.last, 3, 2)}));
        const std::optional<WorkspaceObject> card = store->object(kCard);
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->text.value_or(QString()).toStdString(), c.expected.join(u'\n').toStdString())
            << c.name;
    }
}

// The card's text as pulled with its facts: kFirst changed to kFirstChanged by `writer`.
Change changedBy(MergeableText::Replica writer, qint64 version, int n) {
    Change change = logged({kFirst, kSecond}, version, n);
    MergeableText text = FreeText::state(*change.object);
    QList<MergeableText::Paragraph> to = text.paragraphs();
    to[0].content = ParagraphContent::plain(kFirstChanged);
    text.save(text.paragraphs(), to, writer);
    FreeText::setState(*change.object, text);
    return change;
}

// A record that lost the server's earlier texts (or was started after them) knows none that a text
// whose version is not above the server's was written on. One lacking a line the server's text shows as
// this computer wrote it never saw that writing: nothing in it reads as a change of the server's text's
// lines, so this computer's line stays beside the text's, said as both kept. A higher version is read
// over the server's text as before: it shows the line as this computer's change was made over, so its
// writer had most likely not seen the change, which stays (answered, not said).
TEST(TextMerge, ATextWrittenWithoutSeeingALineWrittenHereKeepsItWithoutEarlierTexts) {
    const struct {
        const char* name;
        qint64 version; // the last text's, [kFirst, kSecond, kThird] without facts
        QStringList expected;
        bool bothSaid;
    } cases[] = {
        {"not above it", 2, {kFirst, kFirstChanged, kSecond, kThird}, true},
        {"above it", 3, {kFirstChanged, kSecond, kThird}, false},
    };
    for (const auto& c : cases) {
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        int said = 0;
        TextMerge merge({}, 0x5101, u"ws"_s, std::make_shared<ManualClock>(kStart),
                        std::make_shared<TextTurns>(), [&](const WorkspaceObject&) { ++said; });
        await(merge.applyPulled(store, {changedBy(0x5101, 2, 1)}));
        await(merge.applyPulled(store, {logged({kFirst, kSecond, kThird}, c.version, 2)}));
        const std::optional<WorkspaceObject> card = store->object(kCard);
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(sortedLines(card->text.value_or(QString()).split(u'\n')), sortedLines(c.expected))
            << c.name;
        EXPECT_EQ(said > 0, c.bothSaid) << c.name;
    }
}

// A computer that lost its record still holds the card as the server did (no push of it waiting): the
// server showed that text. It changes a line and undoes the change, and pushes; its text comes back
// without facts, and then another computer's, written over it, changes a line. Only the line brought
// back by the undo can be one the other computer read as the server showed it before, never having seen
// this computer's version: that version stays beside the change, said as both kept. A change of any
// other line replaces it.
TEST(TextMerge, ALineBroughtBackHereAfterTheRecordWasLostKeepsItsVersion) {
    const QString firstElsewhere = kFirst + u" in person"_s;
    const QString secondElsewhere = kSecond + u" in person"_s;
    const struct {
        const char* name;
        QStringList theirs; // version 4, without facts
        QStringList expected;
        bool bothSaid;
    } cases[] = {
        {"the line brought back", {firstElsewhere, kSecond}, {kFirst, firstElsewhere, kSecond}, true},
        {"another line", {kFirst, secondElsewhere}, {kFirst, secondElsewhere}, false},
    };
    for (const auto& c : cases) {
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        auto clock = std::make_shared<ManualClock>(kStart);
        {
            TextMerge before({}, 0x5101, u"ws"_s, clock, std::make_shared<TextTurns>(), {});
            await(before.applyPulled(store, {logged({kFirst, kSecond}, 1, 0)}));
        }
        int said = 0;
        TextMerge merge({}, 0x5101, u"ws"_s, clock, std::make_shared<TextTurns>(),
                        [&](const WorkspaceObject&) { ++said; });
        WorkspaceObject card = *store->object(kCard);
        await(merge.editing(store, card));
        MergeableText text = FreeText::state(card);
        QList<MergeableText::Paragraph> changed = text.paragraphs();
        changed[0].content = ParagraphContent::plain(kFirstChanged);
        text.save(text.paragraphs(), changed, 0x5101);
        QList<MergeableText::Paragraph> undone = changed;
        undone[0].content = ParagraphContent::plain(kFirst);
        text.save(changed, undone, 0x5101);
        FreeText::setState(card, text);
        card.version = 3;
        card.updatedAt = kStart.addSecs(3);
        await(store->upsert(card));
        await(merge.prepare({Change::upsertOf(card)}));
        await(merge.applyPulled(store, {logged({kFirst, kSecond}, 3, 3)}));
        await(merge.applyPulled(store, {logged(c.theirs, 4, 4)}));
        const std::optional<WorkspaceObject> held = store->object(kCard);
        ASSERT_TRUE(held) << c.name;
        EXPECT_EQ(sortedLines(held->text.value_or(QString()).split(u'\n')), sortedLines(c.expected))
            << c.name;
        EXPECT_EQ(said > 0, c.bothSaid) << c.name;
    }
}

// A line brought back here to what the server showed is known so in this computer's own table of the
// text (for when the record is lost); that fact never leaves it, in a card's table or a brief's RTF,
// and a peer's is never read as this computer's.
TEST(TextMerge, WhatAComputerKeepsOfALineBroughtBackNeverLeavesIt) {
    for (const WorkspaceObjectKind kind : {WorkspaceObjectKind::comment, WorkspaceObjectKind::brief}) {
        WorkspaceObject card = logged({kFirst, kSecond}, 1, 0).object.value();
        if (kind == WorkspaceObjectKind::brief) {
            card.kind = kind;
            card.richText = FreeText::rtfOf(FreeText::linesOf(card.text.value()));
            card.text.reset();
        }
        MergeableText text = FreeText::state(card);
        const MergeableText server = text;
        QList<MergeableText::Paragraph> changed = text.paragraphs();
        changed[0].content = ParagraphContent::plain(kFirstChanged);
        text.save(text.paragraphs(), changed, 0x5101);
        text.save(changed, server.paragraphs(), 0x5101);
        text.keepBroughtBack(changed, {server}, 0x5101, 7);
        FreeText::setState(card, text);
        card.version = 2;
        const auto keptHereOnly = [](const QString& table) {
            const QStringList tokens = table.split(u' ');
            return std::any_of(tokens.begin(), tokens.end(),
                               [](const QString& t) { return t.startsWith(u'u'); });
        };
        ASSERT_TRUE(keptHereOnly(card.paragraphTable.value()));

        TextMerge merge({}, 0x5101, u"ws"_s, std::make_shared<ManualClock>(kStart),
                        std::make_shared<TextTurns>(), {});
        const QList<Change> sent = await(merge.prepare({Change::upsertOf(card)}));
        ASSERT_EQ(sent.size(), 1);
        const WorkspaceObject out = FreeText::received(*sent[0].object);
        EXPECT_FALSE(keptHereOnly(out.paragraphTable.value())) << out.paragraphTable->toStdString();
        const std::optional<MergeableText> received = FreeText::recorded(out);
        ASSERT_TRUE(received);
        EXPECT_TRUE(*received == text);

        // Nor is a peer's taken in as this computer's own, should one ever send it.
        WorkspaceObject fromPeer = *sent[0].object;
        if (kind == WorkspaceObjectKind::brief)
            fromPeer.richText->replace(MergeableText::shared(card.paragraphTable->toLatin1()),
                                       card.paragraphTable->toLatin1());
        else
            fromPeer.paragraphTable = card.paragraphTable;
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        TextMerge pulling({}, 0x5102, u"ws"_s, std::make_shared<ManualClock>(kStart),
                          std::make_shared<TextTurns>(), {});
        await(pulling.applyPulled(store, {Change::upsertOf(fromPeer)}));
        const std::optional<WorkspaceObject> held = store->object(kCard);
        ASSERT_TRUE(held && held->paragraphTable);
        EXPECT_FALSE(keptHereOnly(*held->paragraphTable)) << held->paragraphTable->toStdString();
    }
}

// The text an edit here is made over is kept, once, as the server's only where the record knows nothing
// of the card (it was lost) and no change of it waits to be pushed: a change waiting shows what the
// server may never have held. A merge replaced while it reads the record (made again for the device
// number) writes none: its file would name the wrong device, and the one in use would read it as lost.
TEST(TextMerge, KeepsTheTextAnEditIsMadeOverOnlyWhereTheRecordKnowsNothingOfIt) {
    enum class Before { lost, known, waiting, replaced };
    const struct {
        const char* name;
        Before before;
        bool kept;
    } cases[] = {
        {"record lost", Before::lost, true},
        {"the server's text known", Before::known, false},
        {"a change waiting to be pushed", Before::waiting, false},
        {"replaced while reading the record", Before::replaced, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"w.json.merge"_s);
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        auto clock = std::make_shared<ManualClock>(kStart);
        if (c.before == Before::known) {
            TextMerge earlier(path, 0x5101, u"ws"_s, clock, std::make_shared<TextTurns>(), {});
            await(earlier.applyPulled(store, {logged({kFirst, kSecond}, 1, 0)}));
        } else {
            store->applyRemote({logged({kFirst, kSecond}, 1, 0)});
        }
        WorkspaceObject card = *store->object(kCard);
        if (c.before == Before::waiting) {
            card.text = QStringList{kFirstChanged, kSecond}.join(u'\n');
            card.version = 2;
            await(store->upsert(card));
        }
        auto merge = std::make_unique<TextMerge>(path, 0x5101, u"ws"_s, clock, std::make_shared<TextTurns>(),
                                                 TextMerge::BothKept{});
        // The pool held, so that the merge is replaced while the record is read. (The semaphores are
        // shared: a task may wake after this turn of the loop ended.)
        QThreadPool* const pool = QThreadPool::globalInstance();
        const int threads = c.before == Before::replaced ? pool->maxThreadCount() : 0;
        const auto started = std::make_shared<QSemaphore>(), release = std::make_shared<QSemaphore>();
        for (int i = 0; i < threads; ++i)
            pool->start([started, release] {
                started->release();
                release->acquire();
            });
        started->acquire(threads);
        QCoro::Task<> editing = merge->editing(store, card);
        if (c.before == Before::replaced)
            merge.reset();
        release->release(threads);
        await(std::move(editing));
        merge.reset();
        MergeRecord record(path, 0x5101, u"ws"_s);
        await(record.load());
        const MergeRecord::Entity* known = record.find(kCard);
        const QList<MergeRecord::Logged> earlier = known ? known->earlier : QList<MergeRecord::Logged>();
        if (!c.kept) {
            EXPECT_TRUE(earlier.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(earlier.size(), 1) << c.name;
        EXPECT_TRUE(earlier[0].held) << c.name;
        EXPECT_EQ(earlier[0].version, card.version) << c.name;
        EXPECT_EQ(earlier[0].text.body, card.text.value_or(QString()).toUtf8()) << c.name;
    }
}

// The server logs texts in the order they arrive, not in that of their versions: a merge that takes in
// a page of them and pushes is stamped above every version it took in, or another computer would
// read it as written without having seen them.
TEST(TextMerge, AMergePushedIsStampedAboveEveryVersionItTookIn) {
    auto store = WorkspaceStore::create();
    await(store->hydrate());
    TextMerge merge({}, 0x5101, u"ws"_s, std::make_shared<ManualClock>(kStart), std::make_shared<TextTurns>(),
                    {});
    await(merge.applyPulled(store, {logged({kFirst}, 1, 0)}));
    await(merge.applyPulled(store, {logged({kFirst, kSecond}, 3, 1), logged({kFirst, kThird}, 2, 2)}));
    const std::optional<WorkspaceObject> card = store->object(kCard);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->text, kFirst + u'\n' + kSecond + u'\n' + kThird);
    EXPECT_GT(card->version, 3);
    ASSERT_EQ(store->outbox().size(), 1);
    EXPECT_EQ(store->outbox().first().object->version, card->version);
}

// A computer's own push comes back without its facts and is known by its text and the version it left
// with: an earlier push of the same text (an undo brought the text back, then pushed it again, a later
// version) coming back is not the later one, which stays awaited.
TEST(TextMerge, AnEarlierPushOfTheSameTextComingBackLeavesTheLaterOneAwaited) {
    const struct {
        const char* name;
        qint64 version; // that of the text pulled, the card's pushed text without facts
        qsizetype awaited;
    } cases[] = {
        {"the earlier push", 2, 1},
        {"the push itself", 4, 0},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"w.json.merge"_s);
        auto store = WorkspaceStore::create();
        await(store->hydrate());
        TextMerge merge(path, 0x5101, u"ws"_s, std::make_shared<ManualClock>(kStart),
                        std::make_shared<TextTurns>(), {});
        await(merge.prepare({logged({kFirst, kSecond}, 4, 3)}));
        await(merge.applyPulled(store, {logged({kFirst, kSecond}, c.version, 1)}));
        MergeRecord record(path, 0x5101, u"ws"_s);
        await(record.load());
        const MergeRecord::Entity* entity = record.find(kCard);
        ASSERT_TRUE(entity) << c.name;
        EXPECT_EQ(entity->sent.size(), c.awaited) << c.name;
    }
}

} // namespace
