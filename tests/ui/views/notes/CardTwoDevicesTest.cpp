#include "../../controllers/workspace/SyncedDevicesFixture.h"
#include "Screenshots.h"
#include "library/LibraryDocument.h"
#include "notes/GrowingTextField.h"
#include "notes/NoteCard.h"
#include "notes/NotesCanvasView.h"
#include "shell/WorkspaceSyncNotice.h"
#include "text/LocalUndoStack.h"
#include "widgets/ToneLabel.h"

#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// One computer: the project's workspace syncing through the stand-in, its notes panel in a window.
struct Computer {
    std::shared_ptr<WorkspaceController> workspace;
    std::unique_ptr<QWidget> window;
    NotesCanvasView* panel = nullptr;

    GrowingTextField* field(const QUuid& card) const {
        NoteCard* view = panel->noteCard(card);
        return view ? view->textField() : nullptr;
    }
    QStringList shown(const QUuid& card) const {
        QStringList lines;
        for (const MergeableText::Paragraph& line : field(card)->lines())
            lines.append(line.content.text);
        return lines;
    }
    std::optional<QString> stored(const QUuid& card) const {
        for (const WorkspaceObject& object : workspace->cards())
            if (object.id == card)
                return object.text;
        return std::nullopt;
    }
    // The card's field takes the keys, its window active as when a user clicks into it.
    GrowingTextField* enter(const QUuid& card) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        GrowingTextField* f = field(card);
        f->setFocus();
        EXPECT_TRUE(waitUntil([&] { return f->hasFocus(); }));
        return f;
    }
    // Types at the end of the card's text as a user does, then leaves the field, which hands the
    // text back; returns once it is stored.
    void typeAtEnd(const QUuid& card, const QString& line) {
        GrowingTextField* f = enter(card);
        f->moveCursor(QTextCursor::End);
        QTest::keyClick(f, Qt::Key_Return);
        QTest::keyClicks(f, line);
        leave(card);
    }
    void leave(const QUuid& card) {
        const QString text = field(card)->toPlainText();
        field(card)->clearFocus();
        EXPECT_TRUE(waitUntil([&] { return stored(card) == text; })) << text.toStdString();
    }
};

class CardTwoDevicesTest : public SyncedDevicesFixture {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const QUuid doc = QUuid::createUuid();

    Computer computer(const QString& file) {
        Computer c;
        c.workspace = device(file);
        syncNow(*c.workspace);
        c.window = std::make_unique<QWidget>();
        c.window->resize(380, 520);
        c.panel = new NotesCanvasView(c.workspace, clock, c.window.get());
        c.panel->model().setDocumentId(doc);
        c.panel->model().setDocuments({LibraryDocument{.id = doc, .title = u"Rao v. State"_s}});
        c.panel->setGeometry(0, 0, 380, 520);
        c.window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(c.window.get()));
        return c;
    }

    // Both computers push what they hold and pull what the other pushed: the second merges the
    // first's text into its own and pushes the merged text on its next sync, which the first pulls.
    void exchange(Computer& first, Computer& second) {
        for (Computer* c : {&first, &second, &second, &first})
            syncNow(*c->workspace);
    }

    // A card on the document's first page, seen by both computers.
    QUuid sharedCard(Computer& a, Computer& b, const QString& text) {
        const WorkspaceObject card = await(a.workspace->addNote(text, {}, doc, 0));
        syncNow(*a.workspace);
        syncNow(*b.workspace);
        EXPECT_TRUE(waitUntil([&] { return a.field(card.id) && b.field(card.id); }));
        return card.id;
    }
};

// Ctrl+Z in a card takes back only what was typed on this computer: the other computer's line, merged
// in meanwhile, is no step, stays on screen, and stays on both computers once they sync. Redo brings
// the typing back.
TEST_F(CardTwoDevicesTest, UndoInACardTakesBackOnlyWhatWasTypedHere) {
    Computer laptop = computer(u"laptop.json"_s), desk = computer(u"desk.json"_s);
    const QUuid card = sharedCard(laptop, desk, u"Facts"_s);

    laptop.typeAtEnd(card, u"Typed on the laptop"_s);
    desk.typeAtEnd(card, u"Typed on the desk"_s);
    exchange(laptop, desk);
    const QStringList both = laptop.shown(card);
    ASSERT_EQ(both.size(), 3) << both.join(u" | ").toStdString();
    EXPECT_TRUE(both.contains(u"Typed on the desk"_s));
    EXPECT_TRUE(both.contains(u"Typed on the laptop"_s));

    GrowingTextField* field = laptop.enter(card);
    // The line typed (one step), then its Return (another); the desk's line is none.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(laptop.shown(card), (QStringList{u"Facts"_s, u"Typed on the desk"_s}));
    EXPECT_FALSE(field->history()->canUndo());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(laptop.shown(card), (QStringList{u"Facts"_s, u"Typed on the desk"_s}))
        << "nothing more to undo";

    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    // Redone after the line it was typed after; where the other computer's line also follows that
    // one, the merge orders the two.
    QStringList redone = laptop.shown(card), expected = both;
    redone.sort();
    expected.sort();
    EXPECT_EQ(redone, expected) << "redone, each line once";
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    laptop.leave(card);

    syncNow(*laptop.workspace);
    syncNow(*desk.workspace);
    for (Computer* c : {&laptop, &desk}) {
        EXPECT_EQ(c->stored(card), u"Facts\nTyped on the desk"_s);
        EXPECT_EQ(c->shown(card), (QStringList{u"Facts"_s, u"Typed on the desk"_s}));
    }
}

// Both computers change the same line of a card at once: each shows both versions and its cards'
// panel says so, for as long as the notice lasts.
TEST_F(CardTwoDevicesTest, BothVersionsOfALineAreSaidInTheCardsPanelOfEveryComputerHoldingThem) {
    Computer laptop = computer(u"laptop.json"_s), desk = computer(u"desk.json"_s);
    const QUuid card = sharedCard(laptop, desk, u"Bail granted"_s);
    EXPECT_FALSE(laptop.panel->mergeNotice()->isVisible());

    for (auto [c, added] : {std::pair{&laptop, u" on a surety"_s}, std::pair{&desk, u" with conditions"_s}}) {
        GrowingTextField* f = c->enter(card);
        f->moveCursor(QTextCursor::End);
        QTest::keyClicks(f, added);
        c->leave(card);
    }
    exchange(laptop, desk);

    for (Computer* c : {&laptop, &desk}) {
        const QStringList shown = c->shown(card);
        EXPECT_EQ(shown.size(), 2) << shown.join(u" | ").toStdString();
        EXPECT_TRUE(shown.contains(u"Bail granted on a surety"_s));
        EXPECT_TRUE(shown.contains(u"Bail granted with conditions"_s));
        ToneLabel* notice = c->panel->mergeNotice();
        EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
        EXPECT_EQ(notice->text(), WorkspaceSyncNotice::bothVersionsKeptInCardText());
    }
    saveScreenshot(*desk.window, u"card-both-versions"_s);
    clock->advance(WorkspaceSyncNotice::kMergeNoticeFor);
    for (Computer* c : {&laptop, &desk})
        EXPECT_TRUE(waitUntil([&] { return !c->panel->mergeNotice()->isVisible(); }));
}

} // namespace
