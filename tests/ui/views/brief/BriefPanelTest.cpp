/*
 * Tests the brief panel inside a window with a fixed-size area holding three button columns. A
 * BriefPanel floats over the area and is driven by a BriefPanelController, which gets workspaces
 * and titles from the fixture's lambdas. Each project gets one WorkspaceController, made on first
 * use, with its snapshot in a temporary directory. storeBrief writes a brief into that snapshot
 * beforehand, so the project's own store must load it. Each test calls build first, then showFor,
 * which sets showBrief before the project and waits for the modal. It then checks geometry, the
 * offset and size kept in Settings, when the editor appears, focus, and how saves land.
 */
#include "brief/BriefPanel.h"

#include "AsyncTest.h"
#include "BriefViewTestSupport.h"
#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanelController.h"
#include "brief/BriefPanelDrag.h"
#include "brief/BriefSession.h"
#include "brief/BriefTextController.h"
#include "core/Settings.h"
#include "design/DesignFont.h"
#include "keyboard/FocusReturn.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "widgets/DragHandle.h"
#include "widgets/FlatButton.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using brieftest::boldMarked;
using brieftest::dragBy;

namespace {

// A window whose area (1000 × 700) holds three columns of buttons, with the brief panel over it.
class BriefPanelTest : public testing::Test {
protected:
    // Holds settings.ini and every snapshot. Declared first, so it exists before settings takes a
    // path from it and is destroyed after everything that writes into it.
    QTemporaryDir dir;
    // Not reset by TearDown, so a second build in the same test reads what the first panel stored.
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    const QUuid projectA = QUuid::createUuid();
    const QUuid projectB = QUuid::createUuid();
    // One shared WorkspaceController per project id, so the test and the controller see the same
    // store and brief.
    QHash<QUuid, std::shared_ptr<WorkspaceController>> workspaces;
    QHash<QUuid, QString> titles;
    // Owns the whole widget tree. area, leftColumn and panel below are non-owning pointers into
    // it.
    std::unique_ptr<QWidget> window;
    QWidget* area = nullptr;
    QPushButton* leftColumn = nullptr;
    std::unique_ptr<BriefPanelController> controller;
    BriefPanel* panel = nullptr;
    // The scroll position the editor reads and writes through scrollBinding's two closures.
    double scrollY = 0;

    BriefEditorView::ScrollBinding scrollBinding() {
        return {.get = [this] { return scrollY; },
                .set =
                    [this](double y) {
                        scrollY = y;
                    }};
    }

    // The panel is a child of area and dies with the window. The window goes before the controller
    // because the panel was built on a reference to it. The Light appearance undoes a test that
    // switched to Dark. Screens and the resize test also call this mid-test, and resetting null
    // pointers again is harmless.
    void TearDown() override {
        panel = nullptr;
        window.reset();
        controller.reset();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
    }

    // For example, a project's snapshot is "<uuid without braces>.json" in the temporary
    // directory.
    QString snapshot(const QUuid& id) const {
        return dir.filePath(id.toString(QUuid::WithoutBraces) + u".json"_s);
    }
    // operator[] inserts a null entry on first lookup, which is then filled. Later calls return
    // the same controller.
    std::shared_ptr<WorkspaceController> workspace(const QUuid& id) {
        auto& w = workspaces[id];
        if (!w)
            w = std::make_shared<WorkspaceController>(id, id, snapshot(id));
        return w;
    }
    // A snapshot file holding a brief, written by a store of another file, so that the project's
    // own store is new and reads it off the GUI thread.
    void storeBrief(const QUuid& id, const QString& text) {
        // The text goes through a QTextDocument so it reaches the workspace as the same RTF the
        // editor produces.
        QTextDocument document;
        document.setPlainText(text);
        storeBrief(id, BriefEditorView::toRTF(document));
    }
    // A throwaway controller on a ".seed" file saves and persists the brief. Its scope closes
    // before the file is read. The seed's contents are then saved under the project's own snapshot
    // path.
    void storeBrief(const QUuid& id, const QByteArray& rtf) {
        const QString seed = snapshot(id) + u".seed"_s;
        {
            WorkspaceController earlier(id, id, seed);
            await(earlier.saveBrief(rtf));
            await(earlier.store()->persist());
        }
        // The load result is checked at both levels before the double dereference. An ASSERT here
        // returns only from this helper.
        auto stored = await(FileWorkspacePersistence(seed).load());
        ASSERT_TRUE(stored && stored->has_value());
        ASSERT_TRUE(await(FileWorkspacePersistence(snapshot(id)).save(**stored)));
    }
    // Counts brief objects so tests can check that edits never make a second brief.
    QList<WorkspaceObject> briefObjects(const QUuid& id) {
        QList<WorkspaceObject> briefs;
        for (const WorkspaceObject& o : workspace(id)->store()->allObjects())
            if (o.kind == WorkspaceObjectKind::brief)
                briefs.append(o);
        return briefs;
    }

    // Stretches 1, 1 and 3 split the default 1000-wide area into 200, 200 and 600. leftColumn is
    // the first button, "Projects", spanning x 0 to 200. The panel is parented to area but not
    // added to its layout, so it floats over the columns. Waiting for exposure makes geometry
    // final before any test measures it.
    void build(QSize areaSize = {1000, 700}) {
        controller =
            std::make_unique<BriefPanelController>([this](const QUuid& id) { return workspace(id); },
                                                   [this](const QUuid& id) { return titles.value(id); });
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        area = new QWidget(window.get());
        area->setFixedSize(areaSize);
        auto* columns = new QHBoxLayout(area);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(0);
        for (const QString& title : {u"Projects"_s, u"Documents"_s, u"Reading"_s}) {
            auto* column = new QPushButton(title, area);
            column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            columns->addWidget(column, title == u"Reading"_s ? 3 : 1);
            if (!leftColumn)
                leftColumn = column;
        }
        outer->addWidget(area);
        panel = new BriefPanel(*controller, settings, scrollBinding(), area);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The editor is made only after the workspace loads, so this waits for the modal, then runs
    // events so its layout settles. If the wait times out, only an EXPECT fails and this may
    // return null.
    BriefModal* showFor(const QUuid& project) {
        controller->setShowBrief(true);
        controller->setSelectedProject(project);
        EXPECT_TRUE(waitUntil([&] { return panel->modal() != nullptr; }));
        QCoreApplication::processEvents();
        return panel->modal();
    }
};

// Centred: (1000 − 760) / 2 = 120 and (700 − 660) / 2 = 20. The modal is 18 points shorter than
// the panel, which the resize test also relies on.
TEST_F(BriefPanelTest, FloatsCentredOverTheColumnsWhichStayUsable) {
    build();
    EXPECT_FALSE(panel->isVisible());
    showFor(projectA);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(120, 20, 760, 660));
    EXPECT_EQ(panel->modal()->height(), 642);
    EXPECT_EQ(panel->moveHandle()->toolTip(), u"Move the Brief"_s);
    EXPECT_EQ(panel->moveHandle()->accessibleName(), u"Move the Brief panel"_s);
    EXPECT_EQ(panel->resizeHandle()->accessibleName(), u"Resize the Brief"_s);
    EXPECT_EQ(panel->resizeHandle()->geometry().bottomRight(), panel->rect().bottomRight());

    // A column outside the panel answers, also right next to it, under the shadow.
    int clicks = 0;
    QObject::connect(leftColumn, &QPushButton::clicked, [&] { ++clicks; });
    // x = 110 is 10 points left of the panel's edge at 120, yet still inside the left column's
    // 0–200 span.
    QTest::mouseClick(leftColumn, Qt::LeftButton, {}, leftColumn->mapFrom(area, QPoint(110, 300)));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(area->childAt(QPoint(110, 300)), leftColumn);
    EXPECT_TRUE(panel->isAncestorOf(area->childAt(QPoint(500, 300))));
    saveScreenshot(*window, u"brief-panel"_s);
}

TEST_F(BriefPanelTest, MovingStopsAtTheEdgeAndWritesTheOffsetOnceAtTheEnd) {
    build();
    showFor(projectA);
    bool storedDuringDrag = true;
    // Clamping keeps the panel 8 points inside: x ≤ 1000 − 760 − 8 = 232 and y ≤ 700 − 660 − 8 =
    // 32. The offset of 400 by 50 is written only on release.
    dragBy(panel->moveHandle(), {380, 9}, {400, 50}, [&] {
        storedDuringDrag = settings->contains(u"briefOffsetX"_s);
        EXPECT_EQ(panel->geometry().topLeft(), QPoint(232, 32)) << "held 8 points inside the area";
    });
    EXPECT_FALSE(storedDuringDrag);
    EXPECT_EQ(settings->value(u"briefOffsetX"_s).toDouble(), 400);
    EXPECT_EQ(settings->value(u"briefOffsetY"_s).toDouble(), 50);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(232, 32));

    // Smaller, then larger again: the panel takes its stored place back when there is room.
    area->setFixedSize(1800, 1000);
    QCoreApplication::processEvents();
    // The panel's centre is the area's centre plus the stored offset: x = 900 + 400 − 760/2 = 920,
    // y = 500 + 50 − 738/2 = 181.
    EXPECT_EQ(panel->geometry(), QRect(900 + 400 - 380, 500 + 50 - 369, 760, 738));
}

TEST_F(BriefPanelTest, ResizingFromTheCornerStopsAtTheBoundsAndIsRemembered) {
    build();
    showFor(projectA);
    DragHandle* corner = panel->resizeHandle();
    // Dragging back 300 each way is held at the minimum of 420 by 338. The stored height of 320
    // leaves out the 18-point grab bar.
    dragBy(corner, {15, 15}, {-300, -300}, [&] {
        EXPECT_EQ(panel->size(), QSize(420, 338));
        EXPECT_FALSE(settings->contains(u"briefWidth"_s));
    });
    EXPECT_EQ(settings->value(u"briefWidth"_s).toDouble(), 420);
    EXPECT_EQ(settings->value(u"briefHeight"_s).toDouble(), 320);

    // Each dragged point adds two to the size: 420 + 2·40 = 500 and 338 + 2·30 = 398.
    dragBy(panel->resizeHandle(), {15, 15}, {40, 30});
    EXPECT_EQ(panel->size(), QSize(500, 398));
    // The maximum is 1000 − 40 = 960 wide and 700 − 58 + 18 = 660 tall.
    dragBy(panel->resizeHandle(), {15, 15}, {2000, 2000});
    EXPECT_EQ(panel->size(), QSize(960, 660)) << "W − 40 by H − 58 plus the grab bar";

    // A fresh panel in a new window comes back at the stored size.
    TearDown();
    // Settings outlives TearDown, so the rebuilt panel reads the 960 by 660 stored by the last
    // drag.
    build();
    showFor(projectA);
    EXPECT_EQ(panel->size(), QSize(960, 660));
}

// The brief is stored before build, so the project's store starts empty and must load from disk.
TEST_F(BriefPanelTest, TheEditorIsMadeOnlyOnceTheProjectsBriefHasLoaded) {
    storeBrief(projectA, u"1. Stored facts"_s);
    build();
    // The panel hears of the session before it loads (it may then load at once, when the thread
    // pool is quick): no editor may exist over it yet.
    int announced = 0;
    QObject::connect(controller.get(), &BriefPanelController::sessionChanged, [&](BriefSession* session) {
        ++announced;
        EXPECT_FALSE(session->isLoaded());
        EXPECT_EQ(panel->modal(), nullptr) << "no editor over a workspace that has not loaded";
    });
    controller->setShowBrief(true);
    controller->setSelectedProject(projectA);
    // The signal fires exactly once, and synchronously, inside setSelectedProject.
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(waitUntil([&] { return panel->modal() != nullptr; }));
    BriefEditorView* editor = panel->modal()->editor();
    EXPECT_EQ(editor->toPlainText(), u"1. Stored facts"_s);

    // Return after the stored "1. Stored facts" starts the new paragraph with "2. ". boldMarked
    // gives one string per paragraph.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"More"_s);
    // Saves finish off the GUI thread, so the test polls until the workspace holds the editor's
    // current RTF.
    ASSERT_TRUE(waitUntil(
        [&] { return workspace(projectA)->briefRichText() == BriefEditorView::toRTF(*editor->document()); }));
    EXPECT_EQ(boldMarked(*workspace(projectA)->briefRichText()),
              (QStringList{u"1. Stored facts"_s, u"2. More"_s}));
}

TEST_F(BriefPanelTest, SwitchingProjectBuildsANewEditorAndNeverCrossesBriefs) {
    storeBrief(projectA, u"Brief of A"_s);
    storeBrief(projectB, u"Brief of B"_s);
    build();
    // A QPointer turns null when the modal is destroyed, which is how the switch is checked.
    QPointer<BriefModal> first = showFor(projectA);
    QTest::keyClicks(first->editor(), u"A: "_s);
    const QByteArray briefOfA = BriefEditorView::toRTF(*first->editor()->document());

    controller->setSelectedProject(projectB);
    // Deferred deletions run now, so the first modal's removal can be seen without spinning the
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the first project's editor is gone";
    ASSERT_TRUE(waitUntil([&] { return panel->modal() != nullptr; }));
    BriefEditorView* second = panel->modal()->editor();
    EXPECT_EQ(second->toPlainText(), u"Brief of B"_s);
    QTest::keyClicks(second, u"B: "_s);

    ASSERT_TRUE(waitUntil(
        [&] { return workspace(projectB)->briefRichText() == BriefEditorView::toRTF(*second->document()); }));
    // A's last keys may still be saving on the pool: they land in A, whenever they land.
    ASSERT_TRUE(waitUntil([&] { return workspace(projectA)->briefRichText() == briefOfA; }));
    EXPECT_EQ(boldMarked(*workspace(projectA)->briefRichText()), QStringList{u"A: Brief of A"_s});
    EXPECT_EQ(boldMarked(*workspace(projectB)->briefRichText()), QStringList{u"B: Brief of B"_s});
}

// The panel says whose brief it holds. When it follows the selection to another project (one just
// made, say) while the keys were going into the brief, the new project's brief does not take them.
TEST_F(BriefPanelTest, ThePanelNamesItsProjectAndAFollowedSelectionDoesNotTakeTheKeys) {
    // Only projectA has a stored brief, so B's editor opens empty and B's workspace has no brief
    // until something is saved.
    titles = {{projectA, u"Sharma v. State of Rajasthan"_s}, {projectB, u"Untitled Project"_s}};
    storeBrief(projectA, u"Brief of A"_s);
    build();
    // The window's rule for where the keys go when a panel closes with them: here, the left column.
    new FocusReturn(window.get(), [this] { return leftColumn; });
    // The window must be active for widgets to hold focus at all. FocusReturn, parented to the
    // window, names leftColumn as where keys go.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    BriefModal* first = showFor(projectA);
    EXPECT_EQ(first->projectLabel()->text(), titles[projectA]);
    EXPECT_TRUE(first->projectLabel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return first->editor()->hasFocus(); })) << "opened to be written in";
    saveScreenshot(*window, u"brief-panel-project"_s);

    controller->setSelectedProject(projectB);
    ASSERT_TRUE(waitUntil([&] { return panel->modal() != nullptr && panel->modal() != first; }));
    BriefModal* second = panel->modal();
    QCoreApplication::processEvents();
    EXPECT_EQ(second->projectLabel()->text(), titles[projectB]);
    // Following a selection change hands focus to FocusReturn's widget instead of the new editor.
    // The keys typed next go to the button.
    EXPECT_FALSE(second->editor()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), leftColumn) << "handed back as from a closed panel";
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, u"next keys"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->editor()->document()->isEmpty()) << "the keys did not go into the new brief";
    EXPECT_FALSE(workspace(projectB)->briefRichText().has_value());

    // A rename shows at once; a long name is shortened in its middle and given whole as a tip.
    titles[projectB] = u"Renamed matter with a very long title that goes on and on and on until the end"_s;
    // The label re-reads the title through the titles lambda given to the controller.
    controller->updateTitle();
    EXPECT_NE(second->projectLabel()->text(), titles[projectB]);
    EXPECT_TRUE(second->projectLabel()->text().endsWith(u"the end"_s));
    EXPECT_LT(second->projectLabel()->width(), second->width() / 2);
    saveScreenshot(*window, u"brief-panel-project-renamed"_s);
}

// Each key and the font-size change each start a save of the whole text. The project starts with
// no brief object, so the first save creates one. The later saves must update it, not add more.
TEST_F(BriefPanelTest, ABurstOfEditsOnAProjectWithoutABriefMakesOneBriefHoldingTheLastText) {
    build();
    BriefModal* modal = showFor(projectA);
    ASSERT_TRUE(briefObjects(projectA).isEmpty());
    BriefEditorView* editor = modal->editor();
    QTest::keyClicks(editor, u"1. The appellant was not heard"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"Notice"_s);
    modal->controller()->setFontSize(30);
    const QByteArray last = BriefEditorView::toRTF(*editor->document());

    ASSERT_TRUE(waitUntil([&] { return workspace(projectA)->briefRichText() == last; }));
    ASSERT_EQ(briefObjects(projectA).size(), 1);
    EXPECT_EQ(briefObjects(projectA).first().richText, last);
    // Every save has landed: nothing further changes it.
    QTest::qWait(0);
    // Awaiting persist lets any save still writing finish before the count and text are checked
    // again.
    await(workspace(projectA)->store()->persist());
    EXPECT_EQ(briefObjects(projectA).size(), 1);
    EXPECT_EQ(workspace(projectA)->briefRichText(), last);
}

TEST_F(BriefPanelTest, DoneHidesThePanelAndTheToggleBringsANewEditorBack) {
    build();
    BriefModal* modal = showFor(projectA);
    QTest::keyClicks(modal->editor(), u"Kept"_s);
    const QByteArray typed = BriefEditorView::toRTF(*modal->editor()->document());
    // Done also turns showBrief off on the controller, so the panel hides and drops its modal.
    modal->doneButton()->click();
    EXPECT_FALSE(controller->showBrief());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->modal(), nullptr);
    // Each key's save lands in its turn, the last one last.
    ASSERT_TRUE(waitUntil([&] { return workspace(projectA)->briefRichText() == typed; }));

    // The new editor reads "Kept" back from the workspace.
    modal = showFor(projectA);
    EXPECT_EQ(modal->editor()->toPlainText(), u"Kept"_s);
    // Covering hides the panel. Uncovering shows it again once a modal exists.
    controller->setCovered(true);
    EXPECT_FALSE(panel->isVisible()) << "hidden while a full-window mode is on";
    controller->setCovered(false);
    ASSERT_TRUE(waitUntil([&] { return panel->modal() != nullptr; }));
    EXPECT_TRUE(panel->isVisible());
}

// A long brief: each key still saves the whole text once (the brief's version counts the saves),
// and the last key's text is what the workspace keeps.
TEST_F(BriefPanelTest, EachKeyInALongBriefSavesTheWholeTextOnce) {
    // 120 paragraphs. Paragraphs with i % 3 == 1 get a number i/3 + 1 (i = 1 gives "1. ", i = 4
    // gives "2. "), and odd i get a bold "Ground i: ".
    QTextDocument stored;
    stored.setDefaultFont(designFont(20));
    QTextCursor cursor(&stored);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int i = 1; i <= 120; ++i) {
        if (i > 1)
            cursor.insertBlock();
        if (i % 3 == 1)
            cursor.insertText(u"%1. "_s.arg(i / 3 + 1), QTextCharFormat());
        cursor.insertText(u"Ground %1: "_s.arg(i), i % 2 ? bold : QTextCharFormat());
        cursor.insertText(u"the order was passed without hearing the appellant, whose reply of "
                          u"12 March lay unread on the file."_s,
                          QTextCharFormat());
    }
    storeBrief(projectA, BriefEditorView::toRTF(stored));
    build({1100, 760});
    BriefEditorView* editor = showFor(projectA)->editor();
    ASSERT_EQ(editor->document()->blockCount(), 120);
    // The brief's version before typing, so the number of saves can be counted.
    const qint64 versionBefore = workspace(projectA)->brief()->version;

    // Paragraph 60 is the 61st. The caret goes to its end and is scrolled into view before typing.
    QTextCursor middle(editor->document()->findBlockByNumber(60));
    middle.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(middle);
    editor->ensureCursorVisible();
    QTest::keyClicks(editor, u" Heard"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    const QByteArray last = BriefEditorView::toRTF(*editor->document());
    ASSERT_TRUE(waitUntil([&] { return workspace(projectA)->briefRichText() == last; }));
    await(workspace(projectA)->store()->persist());
    // " Heard" is six key presses and Return one more, giving seven saves.
    EXPECT_EQ(workspace(projectA)->brief()->version, versionBefore + 7) << "one save per key";
    EXPECT_EQ(briefObjects(projectA).size(), 1);
    EXPECT_EQ(boldMarked(last).value(60).right(6), u" Heard"_s);
    saveScreenshot(*window, u"brief-panel-long"_s);
}

TEST_F(BriefPanelTest, Screens) {
    // Return after "1. …" starts the next paragraph with "2. ". That is why the selection skips
    // three characters and takes the six letters of "Notice".
    const auto fill = [](BriefModal* modal) {
        BriefEditorView* editor = modal->editor();
        QTest::keyClicks(editor, u"1. The appellant was not heard before the order of 5 February 2024."_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, u"Notice under Section 80 "_s);
        editor->insertPlainText(u"— never served"_s);
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 6);
        editor->setTextCursor(cursor);
        modal->controller()->toggleBold();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, u"Prayer: set the order aside"_s);
    };
    // Each round builds a fresh window after switching the appearance, since the panel is built
    // under it.
    for (const bool dark : {false, true}) {
        WindowAppearance::apply(dark ? AppearanceMode::Dark : AppearanceMode::Light, nullptr);
        build({1100, 760});
        // Set after build but before showFor, so the modal opens at font size 20.
        settings->setValue(u"briefFontSize"_s, 20);
        fill(showFor(projectA));
        saveScreenshot(*window, dark ? u"brief-panel-dark"_s : u"brief-panel-light"_s);
        saveScreenshot(*panel->modal(), dark ? u"brief-modal-dark"_s : u"brief-modal-light"_s);
        EXPECT_EQ(boldMarked(*panel->modal()->editor()->document()).value(1),
                  u"2. *Notice* under Section 80 — never served"_s);
        // Saves still under way keep the project's store alive, and the next round would open it
        // again with this round's brief in it: every key's save has landed (they land in order).
        const QByteArray typed = BriefEditorView::toRTF(*panel->modal()->editor()->document());
        ASSERT_TRUE(waitUntil([&] { return workspace(projectA)->briefRichText() == typed; }));
        await(workspace(projectA)->store()->persist());
        TearDown();
        // Dropping the cached controllers and deleting the snapshot files lets the dark round
        // start with no brief.
        workspaces.clear();
        FileWorkspacePersistence::removeFiles(snapshot(projectA));
    }
}

} // namespace
