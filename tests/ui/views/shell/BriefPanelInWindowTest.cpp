#include "DemoWindowFixture.h"
#include "brief/BriefEditorView.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "widgets/AlertDialog.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using BriefPanelInWindowTest = DemoWindowFixture;

// In the signed-in window: the open brief panel follows a project made while it was being written
// in. It names the new project, and the keys typed next go neither into its brief nor, unseen, into
// the one left behind.
TEST_F(BriefPanelInWindowTest, TheOpenPanelNamesANewProjectItFollowsAndTheNextKeysStayOutOfItsBrief) {
    ReaderModel& model = signInAsDemo();
    const QUuid matter = openDemoMatter();
    ASSERT_FALSE(matter.isNull());
    ReaderShell& shell = *harness->shell;
    harness->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window.get()));
    harness->state->bindings()->setShowBrief(true);
    ASSERT_TRUE(waitUntil([&] { return shell.briefPanel()->modal() != nullptr; }));
    BriefModal* first = shell.briefPanel()->modal();
    EXPECT_EQ(first->projectLabel()->text(), u"Sharma bail matter"_s);
    ASSERT_TRUE(waitUntil([&] { return first->editor()->hasFocus(); })) << "opened to be written in";
    QTest::keyClicks(first->editor(), u"Grounds of bail"_s);
    const std::shared_ptr<WorkspaceController> matterSpace = model.workspace(matter);
    // Saves land in turn, off the GUI thread: the last is the editor's text.
    const QByteArray matterBrief = BriefEditorView::toRTF(*first->editor()->document());
    ASSERT_TRUE(waitUntil([&] { return matterSpace->briefRichText() == matterBrief; }));

    // Made as a user makes it: the sidebar's New Project, a name, Return.
    harness->state->beginNewProject();
    ASSERT_TRUE(
        waitUntil([] { return qobject_cast<AlertDialog*>(QApplication::activeWindow()) != nullptr; }));
    auto* alert = qobject_cast<AlertDialog*>(QApplication::activeWindow());
    QLineEdit* name = alert->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, u"Fresh matter"_s);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::activeWindow() == harness->window.get() &&
               shell.briefPanel()->modal() != nullptr && shell.briefPanel()->modal() != first;
    }));
    const QUuid fresh = harness->state->selectedProject().value_or(QUuid());
    ASSERT_NE(fresh, matter);
    BriefModal* second = shell.briefPanel()->modal();
    QCoreApplication::processEvents();
    EXPECT_EQ(second->projectLabel()->text(), u"Fresh matter"_s);
    EXPECT_TRUE(second->projectLabel()->isVisible());
    saveScreenshot(*harness->window, u"brief-panel-new-project"_s);

    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, u"next keys"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->editor()->document()->isEmpty()) << "the new project's brief took no key";
    EXPECT_FALSE(model.workspace(fresh)->briefRichText().has_value());
    EXPECT_EQ(matterSpace->briefRichText(), matterBrief) << "nor did the brief left behind";
}

} // namespace
