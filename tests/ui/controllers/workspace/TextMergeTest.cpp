#include "workspace/TextMerge.h"

#include "AsyncTest.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/WorkspaceStore.h"
#include "workspace/FreeText.h"
#include "workspace/TextTurns.h"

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
        QStringList lines = card->text.value_or(QString()).split(u'\n');
        lines.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << c.name;
        EXPECT_EQ(said > 0, c.bothSaid) << c.name;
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

} // namespace
