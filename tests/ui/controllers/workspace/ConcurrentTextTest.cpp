#include "FaultRule.h"
#include "SyncedDevicesFixture.h"
#include "notes/CardTextDraft.h"
#include "notes/NotesPanelModel.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "sync/workspace/TextLineage.h"

#include <QFile>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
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

TEST_F(ConcurrentText, TheBriefsAgreedTextOutlivesARestartSoBothDevicesEditsAreKept) {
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
    const QString agreed = TextLineage::pathFor(folder.filePath(u"laptop.json"_s));
    EXPECT_TRUE(QFile::exists(agreed)) << "kept beside the snapshot";
    laptop.reset();

    // The desk changes paragraph 6 and pushes.
    QStringList desks = kSix;
    desks[5] = u"p6, the desk's"_s;
    await(desk->saveBrief(briefOf(desks)));
    syncNow(*desk);

    // The laptop starts again: its pull merges over the text both had, not over nothing.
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
    CardTextDraft card(note.text.value_or(QString()), CardTextDraft::Follow::StoredText, clock);
    QObject::connect(&card, &CardTextDraft::commitRequested, &panel,
                     [&panel, id = note.id](const QString& text, const QString& editedFrom) {
                         panel.commitText(id, text, editedFrom);
                     });
    card.setFocused(true);
    card.edit(u"Facts admitted\nIssues\nRelief"_s);
    clock->advance(CardTextDraft::kSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return laptop->projectNotes().value(0).text == card.text(); }));

    // Meanwhile the desk changes the last line: the laptop's pull keeps both.
    await(desk->updateNoteText(note.id, u"Facts\nIssues\nRelief: costs"_s));
    syncNow(*desk);
    syncNow(*laptop);
    EXPECT_EQ(laptop->projectNotes().value(0).text, u"Facts admitted\nIssues\nRelief: costs"_s);

    // The field, still focused, shows what the user typed; what is typed next is merged into the
    // stored text, not written over it.
    card.edit(u"Facts admitted\nIssues\nRelief\nPrayer"_s);
    clock->advance(CardTextDraft::kSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return laptop->projectNotes().value(0).text->endsWith(u"Prayer"_s); }));
    EXPECT_EQ(laptop->projectNotes().value(0).text, u"Facts admitted\nIssues\nRelief: costs\nPrayer"_s);
    syncNow(*laptop);
    syncNow(*desk);
    EXPECT_EQ(desk->projectNotes().value(0).text, laptop->projectNotes().value(0).text);
}

} // namespace
