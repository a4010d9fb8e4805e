#include "AsyncTest.h"
#include "BriefViewTestSupport.h"
#include "StandinFixture.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "brief/BriefPanelController.h"
#include "brief/BriefTextController.h"
#include "core/Settings.h"
#include "rtf/RtfWriter.h"
#include "shell/WorkspaceSyncNotice.h"
#include "sync/api/APISyncTransport.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using brieftest::boldMarked;

namespace {

// One device: the project's workspace syncing through the stand-in, and the brief panel over a window.
struct Device {
    std::shared_ptr<WorkspaceController> workspace;
    std::unique_ptr<BriefPanelController> controller;
    std::unique_ptr<QWidget> window;
    BriefPanel* panel = nullptr;

    // setShowBrief(true) makes the panel create its modal later, so this polls for it. On timeout
    // it records a failure and returns null.
    BriefModal* open() {
        controller->setShowBrief(true);
        EXPECT_TRUE(waitUntil([&] { return panel->modal() != nullptr; }));
        return panel->modal();
    }
};

class BriefTwoDevicesTest : public StandinFixture {
protected:
    QTemporaryDir folder;
    const QUuid projectId = QUuid::createUuid();
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);

    // Every device gets the same token and provisions the same space under projectId, so all
    // devices sync one brief. The file name keeps each device's local workspace state apart.
    Device device(const QString& file) {
        const QString issued = token(u"advocate-1"_s);
        TokenProvider provider = [issued]() -> QCoro::Task<std::optional<QString>> {
            co_return issued;
        };
        auto transport = std::make_shared<APISyncTransport>(baseUrl(), provider);
        const QUuid id = projectId;
        WorkspaceController::ProvisionSpace provision = [transport, id]() {
            return transport->ensureSpace(id, u"Matter"_s);
        };
        Device d;
        d.workspace = std::make_shared<WorkspaceController>(projectId, projectId, folder.filePath(file),
                                                            transport, provision);
        auto workspace = d.workspace;
        d.controller =
            std::make_unique<BriefPanelController>([workspace](const QUuid&) { return workspace; });
        d.controller->setSelectedProject(projectId);
        d.window = std::make_unique<QWidget>();
        d.window->resize(1000, 760);
        // The panel is parented to the window, so the raw pointer stays valid as long as Device
        // owns the window.
        d.panel = new BriefPanel(*d.controller, settings, {}, d.window.get());
        d.window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.window.get()));
        return d;
    }
};

TEST_F(BriefTwoDevicesTest, NumberedParagraphsAndBoldSurviveReopeningAndASyncToAnotherDevice) {
    Device laptop = device(u"laptop.json"_s);
    BriefModal* modal = laptop.open();
    BriefEditorView* editor = modal->editor();
    modal->numberButton()->click();
    QTest::keyClicks(editor, u"Facts"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"Grounds of appeal"_s);
    QTextCursor cursor = editor->textCursor();
    // With numbering, the block text is expected to read "2. Grounds of appeal". These moves skip
    // the 3 characters of "2. " and select the 7 of "Grounds", which is the part the expected list
    // shows in asterisks.
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 7);
    editor->setTextCursor(cursor);
    modal->boldButton()->click();
    const QStringList written = {u"1. Facts"_s, u"2. *Grounds* of appeal"_s};
    ASSERT_EQ(boldMarked(*editor->document()), written);
    const QByteArray last = BriefEditorView::toRTF(*editor->document());
    // The brief must be saved before Done is clicked, or reopening and syncing would read stale
    // text.
    ASSERT_TRUE(waitUntil([&] { return laptop.workspace->briefRichText() == last; }));

    // Closed and opened again on the same device.
    modal->doneButton()->click();
    ASSERT_EQ(laptop.panel->modal(), nullptr);
    EXPECT_EQ(boldMarked(*laptop.open()->editor()->document()), written);

    // Pushed by one device, pulled by the other.
    await(laptop.workspace->sync());
    Device desktop = device(u"desktop.json"_s);
    await(desktop.workspace->sync());
    EXPECT_EQ(boldMarked(*desktop.open()->editor()->document()), written);
}

} // namespace

namespace {

// Builds the RTF of a plain document holding `text`, so a brief can be saved into a workspace
// without an editor.
QByteArray briefOf(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    return RtfWriter().write(document);
}

// Both computers change the same paragraph with their panels open: each panel says, across its own
// width, that both versions were kept, whichever computer merged.
TEST_F(BriefTwoDevicesTest, BothVersionsKeptIsSaidInsideThePanelOfEveryComputerHoldingThem) {
    Device laptop = device(u"laptop.json"_s);
    Device desk = device(u"desk.json"_s);
    await(laptop.workspace->saveBrief(briefOf(u"Facts"_s)));
    await(laptop.workspace->sync());
    await(desk.workspace->sync());
    laptop.open();
    desk.open();
    EXPECT_FALSE(laptop.panel->mergeNotice()->isVisible());

    await(laptop.workspace->saveBrief(briefOf(u"Facts, by the laptop"_s)));
    await(desk.workspace->saveBrief(briefOf(u"Facts, by the desk"_s)));
    // Both devices have conflicting local saves. Syncing laptop, desk, desk, laptop lets each
    // device send its change and then receive the other's, whichever one merges.
    for (Device* d : {&laptop, &desk, &desk, &laptop})
        await(d->workspace->sync());

    for (Device* d : {&laptop, &desk}) {
        ToneLabel* notice = d->panel->mergeNotice();
        ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
        EXPECT_EQ(notice->text(), WorkspaceSyncNotice::bothVersionsKeptText());
        // Read whole: inside the panel, wrapped to its width.
        EXPECT_TRUE(d->panel->rect().contains(notice->geometry())) << notice->geometry().width();
        // A height below heightForWidth would mean the wrapped text is clipped.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    }
    // Closing the panel puts the notice away.
    laptop.controller->setShowBrief(false);
    EXPECT_FALSE(laptop.panel->mergeNotice()->isVisible());
}

} // namespace

namespace {

QStringList lines(const BriefEditorView* editor) {
    return editor->document()->toPlainText().split(u'\n');
}

// B adds a line with its panel open; once A shows it, A presses Ctrl+Z: A's own last edit goes,
// and B's line stays, on both screens and in both workspaces.
TEST_F(BriefTwoDevicesTest, CtrlZAfterAMergeTakesBackOnlyWhatWasTypedHere) {
    Device a = device(u"a.json"_s);
    Device b = device(u"b.json"_s);
    BriefEditorView* onA = a.open()->editor();
    // Waits until the workspace has stored exactly what the editor shows. A sync started before
    // that could push an older brief.
    const auto saved = [](Device& d, BriefEditorView* editor) {
        return waitUntil(
            [&] { return d.workspace->briefRichText() == BriefEditorView::toRTF(*editor->document()); });
    };
    QTest::keyClicks(onA, u"Facts"_s);
    ASSERT_TRUE(saved(a, onA));
    await(a.workspace->sync());
    await(b.workspace->sync());
    BriefEditorView* onB = b.open()->editor();
    ASSERT_EQ(lines(onB), QStringList{u"Facts"_s});

    // A's last edit, a step of its own: the caret was put back at the end first.
    onA->moveCursor(QTextCursor::Start);
    onA->moveCursor(QTextCursor::End);
    // This is the only edit Ctrl+Z on A is expected to take back.
    QTest::keyClicks(onA, u" by A"_s);
    ASSERT_TRUE(saved(a, onA));
    onB->moveCursor(QTextCursor::End);
    QTest::keyClick(onB, Qt::Key_Return);
    QTest::keyClicks(onB, u"B-u4: typed on B only."_s);
    ASSERT_TRUE(saved(b, onB));
    await(b.workspace->sync());
    await(a.workspace->sync());
    const QStringList merged = {u"Facts by A"_s, u"B-u4: typed on B only."_s};
    // The merge must reach A's open editor, not only its workspace, before Ctrl+Z is pressed.
    ASSERT_TRUE(waitUntil([&] { return lines(onA) == merged; })) << lines(onA).join(u'|').toStdString();

    QTest::keyClick(onA, Qt::Key_Z, Qt::ControlModifier);
    const QStringList undone = {u"Facts"_s, u"B-u4: typed on B only."_s};
    EXPECT_EQ(lines(onA), undone);
    ASSERT_TRUE(saved(a, onA));
    await(a.workspace->sync());
    await(b.workspace->sync());
    // A's undo only reaches B if A pushes first and B pulls afterwards.
    ASSERT_TRUE(waitUntil([&] { return lines(onB) == undone; })) << lines(onB).join(u'|').toStdString();
    for (Device* d : {&a, &b}) {
        // persist() runs before the stored RTF is read, so both workspaces are checked in their
        // persisted state. The RTF overload of boldMarked decodes it; with no bold, the lines come
        // back plain.
        await(d->workspace->store()->persist());
        EXPECT_EQ(boldMarked(*d->workspace->briefRichText()), undone);
    }
    // B's pull must not have brought the undone text back into A.
    EXPECT_EQ(lines(onA), undone);
}

} // namespace
