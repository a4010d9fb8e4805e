#include "FaultRule.h"
#include "SyncedDevicesFixture.h"
#include "notes/CardTextDraft.h"
#include "notes/NotesPanelModel.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "sync/workspace/MergeRecord.h"
#include "text/ParagraphId.h"
#include "workspace/FreeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QByteArray briefOf(const QStringList& paragraphs) {
    QTextDocument document;
    document.setPlainText(paragraphs.join(u'\n'));
    return RtfWriter().write(document);
}

QStringList paragraphsOf(const std::optional<QByteArray>& rtf) {
    QTextDocument document;
    if (!rtf || !RtfReader().read(*rtf, document))
        return {};
    QStringList out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        out.append(b.text());
    return out;
}

const QStringList kSix{u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s, u"p5"_s, u"p6"_s};

// Two devices of one account typing into the same text between their syncs.
class ConcurrentText : public SyncedDevicesFixture {};

// Each version carries its facts: a restart between the edits changes nothing.
TEST_F(ConcurrentText, EditsOfTwoDevicesAcrossARestartAreBothKept) {
    auto laptop = device(u"laptop.json"_s);
    auto desk = device(u"desk.json"_s);
    await(laptop->saveBrief(briefOf(kSix)));
    syncNow(*laptop);
    syncNow(*desk);
    ASSERT_EQ(paragraphsOf(desk->briefRichText()), kSix);

    // The laptop changes paragraph 1 and is closed before it pushes.
    QStringList laptops = kSix;
    laptops[0] = u"p1, the laptop's"_s;
    await(laptop->saveBrief(briefOf(laptops)));
    await(laptop->store()->persist());
    EXPECT_TRUE(QFile::exists(MergeRecord::pathFor(folder.filePath(u"laptop.json"_s))))
        << "kept beside the snapshot";
    laptop.reset();

    // The desk changes paragraph 6 and pushes.
    QStringList desks = kSix;
    desks[5] = u"p6, the desk's"_s;
    await(desk->saveBrief(briefOf(desks)));
    syncNow(*desk);

    // The laptop starts again: its pull merges the desk's paragraph with its own.
    laptop = device(u"laptop.json"_s);
    QSignalSpy bothKept(laptop.get(), &WorkspaceController::bothVersionsKept);
    await(laptop->load());
    syncNow(*laptop);
    syncNow(*laptop);
    syncNow(*desk);
    const QStringList merged{u"p1, the laptop's"_s, u"p2"_s, u"p3"_s, u"p4"_s, u"p5"_s, u"p6, the desk's"_s};
    EXPECT_EQ(paragraphsOf(laptop->briefRichText()), merged);
    EXPECT_EQ(paragraphsOf(desk->briefRichText()), merged);
    EXPECT_EQ(bothKept.size(), 0);
}

// The device's editor: its brief as shown, with `edit` made to its paragraphs, saved over what it showed.
void editBrief(WorkspaceController& device,
               const std::function<void(QList<MergeableText::Paragraph>&)>& edit) {
    const QByteArray shown = device.briefRichText().value_or(QByteArray());
    QList<MergeableText::Paragraph> paragraphs = FreeText::paragraphsOf(shown);
    edit(paragraphs);
    await(device.saveBrief(FreeText::rtfOf(paragraphs), shown));
}

// Each device deletes the paragraph the other keeps: the brief that holds none keeps the facts of both
// deletions, so neither paragraph comes back where a line was typed after one of them meanwhile.
TEST_F(ConcurrentText, ABriefWithEveryParagraphDeletedKeepsItsDeletions) {
    auto laptop = device(u"laptop.json"_s);
    auto desk = device(u"desk.json"_s);
    await(laptop->saveBrief(briefOf({u"p1"_s, u"p2"_s})));
    syncNow(*laptop);
    syncNow(*desk);
    editBrief(*laptop, [](QList<MergeableText::Paragraph>& p) { p.removeAt(1); });
    editBrief(*desk, [](QList<MergeableText::Paragraph>& p) { p.removeAt(0); });
    syncNow(*desk);
    editBrief(*desk, [](QList<MergeableText::Paragraph>& p) {
        p.append({ParagraphId{}, p.first().content});
        p.last().content.text = u"p3"_s;
    });
    syncNow(*laptop);
    EXPECT_EQ(paragraphsOf(laptop->briefRichText()), QStringList{QString()});
    for (int round = 0; round < 3; ++round) {
        syncNow(*desk);
        syncNow(*laptop);
    }
    syncNow(*desk);
    EXPECT_EQ(paragraphsOf(desk->briefRichText()), QStringList{u"p3"_s});
    EXPECT_EQ(paragraphsOf(laptop->briefRichText()), QStringList{u"p3"_s});
}

// A push comes back in the next pull: when the user typed on meanwhile, that is not a conflict.
TEST_F(ConcurrentText, TypingOnWhileThePushIsOutIsNotTakenForAnotherDevicesEdit) {
    auto laptop = device(u"laptop.json"_s);
    await(laptop->saveBrief(briefOf(kSix)));
    syncNow(*laptop);
    QSignalSpy bothKept(laptop.get(), &WorkspaceController::bothVersionsKept);

    QStringList typed = kSix;
    typed[5] = u"p6 and"_s;
    await(laptop->saveBrief(briefOf(typed)));
    const int held = server().faults().add(standin::FaultRule::hold("POST", "/api/reader/sync"));
    QCoro::Task<> running = laptop->sync();
    ASSERT_TRUE(waitUntil([&] { return server().faults().held(held) == 1; }));
    typed[5] = u"p6 and more"_s;
    await(laptop->saveBrief(briefOf(typed)));
    server().faults().release(held);
    await(std::move(running));

    EXPECT_EQ(paragraphsOf(laptop->briefRichText()), typed);
    EXPECT_EQ(bothKept.size(), 0);
}

// The brief editor gives a paragraph that reaches it without an identity one of its own, which the
// store does not know. A brief saved by an editor that keeps none, or as an older program stored it,
// must therefore reach the editor with identities, the same on every computer: else each keystroke's
// save reads as a paragraph typed anew beside the stored one.
class BriefStoredWithoutIdentities : public ConcurrentText {
protected:
    const QByteArray stored = briefOf({u"Brief of A"_s, u"Second"_s});
    std::shared_ptr<WorkspaceController> laptop, desk;

    void SetUp() override {
        ConcurrentText::SetUp();
        laptop = device(u"laptop.json"_s);
        desk = device(u"desk.json"_s);
    }

    void typeInto() {
        QByteArray shown = laptop->briefRichText().value_or(QByteArray());
        const QList<MergeableText::Paragraph> held = FreeText::paragraphsOf(shown);
        ASSERT_EQ(held.size(), 2);
        EXPECT_FALSE(held[0].id.isNull() || held[1].id.isNull() || held[0].id == held[1].id);
        syncNow(*laptop);
        syncNow(*desk);
        EXPECT_EQ(FreeText::paragraphsOf(desk->briefRichText().value_or(QByteArray())), held)
            << "the same identities on every computer";

        // Typed as the editor types: a block without an identity gets a new one.
        QTextDocument document;
        ASSERT_TRUE(RtfReader().read(shown, document));
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            if (ParagraphIds::of(b).isNull()) {
                QTextCursor cursor(b);
                ParagraphIds::set(cursor, ParagraphId::make());
            }
        QTextCursor cursor(document.begin());
        for (const QString& key : {u"A"_s, u":"_s, u" "_s}) {
            cursor.insertText(key);
            const QByteArray typed = RtfWriter().write(document);
            await(laptop->saveBrief(typed, std::exchange(shown, typed)));
        }
        const QStringList expected{u"A: Brief of A"_s, u"Second"_s};
        EXPECT_EQ(paragraphsOf(laptop->briefRichText()), expected);
        syncNow(*laptop);
        syncNow(*desk);
        EXPECT_EQ(paragraphsOf(desk->briefRichText()), expected);
    }
};

TEST_F(BriefStoredWithoutIdentities, SavedByAnEditorThatKeepsNone) {
    await(laptop->saveBrief(stored));
    typeInto();
}

TEST_F(BriefStoredWithoutIdentities, StoredByAnOlderProgram) {
    await(laptop->load());
    WorkspaceObject old{.id = QUuid::createUuid(),
                        .projectId = projectId,
                        .spaceId = projectId,
                        .kind = WorkspaceObjectKind::brief,
                        .coordSpace = CoordSpace::canvas,
                        .richText = stored,
                        .updatedAt = QDateTime::currentDateTimeUtc(),
                        .version = 1};
    await(laptop->store()->perform(
        [&](const WorkspaceStore&) { return WorkspaceStore::Upserts{.objects = {old}}; }));
    await(laptop->refresh());
    typeInto();
}

TEST_F(ConcurrentText, ANoteEditedOnTwoDevicesKeepsBothLinesAlsoWhileItsFieldIsBeingTyped) {
    auto clock = std::make_shared<ManualClock>();
    auto laptop = device(u"laptop.json"_s);
    auto desk = device(u"desk.json"_s);
    syncNow(*laptop);
    syncNow(*desk);
    const WorkspaceObject note = await(laptop->addNote(u"Facts\nIssues\nRelief"_s, {}));
    syncNow(*laptop);
    syncNow(*desk);

    // The laptop's card is being typed in: its first line changes and is handed back.
    NotesPanelModel panel(laptop, {});
    CardTextDraft card(FreeText::state(*laptop->store()->object(note.id)).paragraphs(),
                       CardTextDraft::Follow::StoredText, clock);
    QObject::connect(
        &card, &CardTextDraft::commitRequested, &panel,
        [&panel, id = note.id](const CardTextDraft::Lines& lines, const CardTextDraft::Lines& editedFrom) {
            panel.commitText(id, lines, editedFrom);
        });
    const auto typed = [&card](const QStringList& lines) {
        CardTextDraft::Lines out = card.lines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i < out.size())
                out[i].content.text = lines[i];
            else
                out.append({ParagraphId::make(), ParagraphContent::plain(lines[i])});
        }
        return out;
    };
    card.setFocused(true);
    card.edit(typed({u"Facts admitted"_s, u"Issues"_s, u"Relief"_s}));
    clock->advance(CardTextDraft::kSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return laptop->projectNotes().value(0).text == card.text(); }));

    // Meanwhile the desk changes the last line: the laptop's pull keeps both.
    await(desk->updateNoteText(note.id, u"Facts\nIssues\nRelief: costs"_s));
    syncNow(*desk);
    syncNow(*laptop);
    EXPECT_EQ(laptop->projectNotes().value(0).text, u"Facts admitted\nIssues\nRelief: costs"_s);

    // The field, still focused, shows what the user typed; what is typed next is merged into the
    // stored text, not written over it.
    card.edit(typed({u"Facts admitted"_s, u"Issues"_s, u"Relief"_s, u"Prayer"_s}));
    clock->advance(CardTextDraft::kSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return laptop->projectNotes().value(0).text->endsWith(u"Prayer"_s); }));
    EXPECT_EQ(laptop->projectNotes().value(0).text, u"Facts admitted\nIssues\nRelief: costs\nPrayer"_s);
    syncNow(*laptop);
    syncNow(*desk);
    EXPECT_EQ(desk->projectNotes().value(0).text, laptop->projectNotes().value(0).text);
}

} // namespace

namespace {

// A time the test moves; sleeps never end by themselves (a push goes when the test syncs).
class SteppedClock final : public Clock {
public:
    QDateTime now() const override { return m_start.addSecs(m_seconds); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return m_parked.sleep(duration); }
    void step(int seconds) { m_seconds += seconds; }

private:
    QDateTime m_start = QDateTime::currentDateTimeUtc();
    qint64 m_seconds = 0;
    ManualClock m_parked;
};

// Two devices that each write the project's first brief before either has pulled the other's.
TEST_F(ConcurrentText, FirstBriefsWrittenOnTwoDevicesAtOnceBecomeOneBriefWithBothTexts) {
    auto laptop = device(u"laptop.json"_s);
    auto desk = device(u"desk.json"_s);
    await(laptop->saveBrief(briefOf({u"laptop: facts"_s})));
    await(desk->saveBrief(briefOf({u"desk: grounds"_s})));
    syncNow(*laptop);
    syncNow(*desk);
    syncNow(*laptop);
    syncNow(*desk);

    for (const auto& d : {laptop, desk}) {
        const QList<WorkspaceObject> objects = d->store()->allObjects();
        EXPECT_EQ(
            std::count_if(objects.begin(), objects.end(),
                          [](const WorkspaceObject& o) { return o.kind == WorkspaceObjectKind::brief; }),
            1);
        const QStringList text = paragraphsOf(d->briefRichText());
        EXPECT_TRUE(text.contains(u"laptop: facts"_s) && text.contains(u"desk: grounds"_s))
            << text.join(u'|').toStdString();
    }
    EXPECT_EQ(paragraphsOf(laptop->briefRichText()), paragraphsOf(desk->briefRichText()));
}

// The laptop types line 2 and pushes it; the desk, working from the version before, changes line 4.
// Whatever became of the laptop's record (a version carries its facts), its pull keeps both lines,
// once each; damage to the record is kept aside and said, like damage to the workspace's own files,
// and a record copied from another computer counts as missing.
TEST_F(ConcurrentText, ARecordLostDamagedOrCopiedKeepsBothLinesAndDamageIsSaid) {
    struct Case {
        const char* name;
        std::function<void(QByteArray&, const QString& deskRecord)> damage; // none: the file is deleted
        bool reported;
    };
    const Case cases[] = {
        {"deleted", nullptr, false},
        {"cut short", [](QByteArray& b, const QString&) { b.truncate(b.size() / 2); }, true},
        {"garbage", [](QByteArray& b, const QString&) { b.fill('#'); }, true},
        {"one bit flipped", [](QByteArray& b, const QString&) { b[b.size() / 3] ^= 0x04; }, true},
        {"too large",
         [](QByteArray& b, const QString&) { b.append(QByteArray(MergeRecord::kMostFileBytes, ' ')); }, true},
        {"the desk's, copied by a file-sync service",
         [](QByteArray& b, const QString& deskRecord) {
             QFile desk(deskRecord);
             ASSERT_TRUE(desk.open(QIODevice::ReadOnly));
             b = desk.readAll();
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString laptopFile = u"laptop%1.json"_s.arg(n), deskFile = u"desk%1.json"_s.arg(n++);
        auto clock = std::make_shared<SteppedClock>();
        auto laptop = device(laptopFile, clock);
        auto desk = device(deskFile, clock);
        syncNow(*laptop);
        const WorkspaceObject note = await(laptop->addNote(u"l1\nl2\nl3\nl4"_s, {}));
        syncNow(*laptop);
        syncNow(*desk);
        clock->step(5);
        await(laptop->updateNoteText(note.id, u"l1\nl2 by the laptop\nl3\nl4"_s));
        syncNow(*laptop);
        clock->step(5);
        await(desk->updateNoteText(note.id, u"l1\nl2\nl3\nl4 by the desk"_s));

        // The laptop restarts with its record of versions lost or damaged.
        await(laptop->store()->persist());
        laptop.reset();
        ASSERT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        const QString record = MergeRecord::pathFor(folder.filePath(laptopFile));
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (c.damage) {
            c.damage(bytes, MergeRecord::pathFor(folder.filePath(deskFile)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        } else {
            ASSERT_TRUE(QFile::remove(record));
        }

        // The desk's change reaches the server before the laptop starts again.
        clock->step(5);
        syncNow(*desk);
        laptop = device(laptopFile, clock);
        QSignalSpy bothKept(laptop.get(), &WorkspaceController::bothVersionsKept);
        await(laptop->load());
        syncNow(*laptop);
        EXPECT_EQ(bothKept.size(), 0) << "lines changed apart";
        clock->step(5);
        syncNow(*laptop);
        syncNow(*desk);
        syncNow(*laptop);
        const QString text = laptop->store()->object(note.id)->text.value_or(QString());
        EXPECT_EQ(text, u"l1\nl2 by the laptop\nl3\nl4 by the desk"_s);
        EXPECT_EQ(desk->store()->object(note.id)->text, text);
        EXPECT_EQ(laptop->damage().has_value(), c.reported);
        if (c.reported) {
            EXPECT_TRUE(laptop->damage()->contains(u"both versions are kept"_s))
                << laptop->damage()->toStdString();
            EXPECT_EQ(
                QDir(folder.path()).entryList({QFileInfo(record).fileName() + u".unreadable-*"_s}).size(), 1);
        }
    }
}

// A card deleted on one device while a line was typed into it on the other, which the deleting device
// never saw, comes back with the line on both, whichever pushed first.
TEST_F(ConcurrentText, ACardDeletedWhileTypedIntoElsewhereComesBackWithTheLine) {
    for (const bool typedFirst : {true, false}) {
        SCOPED_TRACE(typedFirst ? "the line pushed before the deletion" : "the deletion pushed first");
        const QString suffix = typedFirst ? u"-a"_s : u"-b"_s;
        auto laptop = device(u"laptop"_s + suffix + u".json"_s);
        auto desk = device(u"desk"_s + suffix + u".json"_s);
        const WorkspaceObject note = await(laptop->addNote(u"Facts"_s, {}));
        syncNow(*laptop);
        syncNow(*desk);
        ASSERT_TRUE(desk->store()->object(note.id));

        await(laptop->updateNoteText(note.id, u"Facts\nWitness seen at 9"_s));
        if (typedFirst)
            syncNow(*laptop);
        await(desk->deleteCard(note.id));
        syncNow(*desk);
        syncNow(*laptop);
        syncNow(*desk);
        syncNow(*laptop);
        // When the server kept the deletion over the laptop's pushed edit (it depends on the clock's
        // second), the laptop's pull brought the card back as an edit of its own, pushed by its next sync.
        syncNow(*desk);

        for (auto* d : {laptop.get(), desk.get()}) {
            const std::optional<WorkspaceObject> held = d->store()->object(note.id);
            ASSERT_TRUE(held);
            EXPECT_EQ(held->text, u"Facts\nWitness seen at 9"_s);
        }
    }
}

// Another client may write the brief as plain text: its lines are the paragraphs, nothing dropped.
struct PlainTextCase {
    const char* name;
    QByteArray bytes;
    QStringList paragraphs;
};

class PlainTextBrief : public ConcurrentText, public testing::WithParamInterface<PlainTextCase> {};

TEST_P(PlainTextBrief, WrittenByAnotherClientKeepsItsText) {
    const WorkspaceObject theirs{.id = QUuid::createUuid(),
                                 .projectId = projectId,
                                 .spaceId = projectId,
                                 .kind = WorkspaceObjectKind::brief,
                                 .coordSpace = CoordSpace::canvas,
                                 .richText = GetParam().bytes,
                                 .updatedAt = QDateTime::currentDateTimeUtc(),
                                 .version = 1};
    auto laptop = device(u"laptop.json"_s);
    syncNow(*laptop);
    APISyncTransport other(baseUrl(),
                           [issued = bearer]() -> QCoro::Task<std::optional<QString>> { co_return issued; });
    ASSERT_TRUE(await(other.push(projectId, {Change::upsertOf(theirs)})).hasValue());

    syncNow(*laptop);
    EXPECT_EQ(paragraphsOf(laptop->briefRichText()), GetParam().paragraphs);
    // Through this computer's push of it (as RTF, its record inside) to another.
    await(laptop->saveBrief(*laptop->briefRichText()));
    syncNow(*laptop);
    auto desk = device(u"desk.json"_s);
    syncNow(*desk);
    EXPECT_EQ(paragraphsOf(desk->briefRichText()), GetParam().paragraphs);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PlainTextBrief,
    testing::Values(PlainTextCase{"OneLine", "brief 2", {u"brief 2"_s}},
                    PlainTextCase{"LinesEndedByCrLf",
                                  "Facts\r\nWitness seen at 9\r\n",
                                  {u"Facts"_s, u"Witness seen at 9"_s, u""_s}},
                    PlainTextCase{
                        "Utf8", "Caf\xc3\xa9 \xe2\x80\x94 \xe0\xa4\x85", {u"Caf\u00e9 \u2014 \u0905"_s}},
                    PlainTextCase{"NotUtf8", "Caf\xe9\n\xff", {u"Caf\u00e9"_s, u"\u00ff"_s}}),
    [](const testing::TestParamInfo<PlainTextCase>& info) { return std::string(info.param.name); });

} // namespace
