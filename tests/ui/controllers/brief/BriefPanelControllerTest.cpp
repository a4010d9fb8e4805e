#include "brief/BriefPanelController.h"

#include "AsyncTest.h"
#include "brief/BriefSession.h"
#include "workspace/FreeText.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BriefPanelControllerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    const QUuid projectA = QUuid::createUuid();
    const QUuid projectB = QUuid::createUuid();
    QHash<QUuid, std::shared_ptr<WorkspaceController>> workspaces;

    std::shared_ptr<WorkspaceController> workspace(const QUuid& id) {
        auto& w = workspaces[id];
        if (!w)
            w = std::make_shared<WorkspaceController>(id, id,
                                                      dir.filePath(id.toString(QUuid::WithoutBraces)));
        return w;
    }
    BriefPanelController make() {
        return BriefPanelController([this](const QUuid& id) { return workspace(id); });
    }
};

TEST_F(BriefPanelControllerTest, ShownOnlyWithShowBriefAProjectAndNoFullWindowMode) {
    auto controller = make();
    int sessions = 0;
    QObject::connect(&controller, &BriefPanelController::sessionChanged, [&] { ++sessions; });

    controller.setShowBrief(true);
    EXPECT_FALSE(controller.isShown()) << "no project selected";
    controller.setSelectedProject(projectA);
    ASSERT_TRUE(controller.isShown());
    EXPECT_EQ(controller.session()->projectId(), projectA);

    controller.setCovered(true);
    EXPECT_FALSE(controller.isShown());
    EXPECT_TRUE(controller.showBrief()) << "a mode hides the panel without changing the flag";
    controller.setCovered(false);
    EXPECT_TRUE(controller.isShown());
    controller.setSelectedProject(std::nullopt);
    EXPECT_FALSE(controller.isShown());
    controller.setSelectedProject(projectA);
    controller.setShowBrief(false);
    EXPECT_FALSE(controller.isShown());
    EXPECT_EQ(sessions, 6) << "every showing is a new session";
}

TEST_F(BriefPanelControllerTest, SwitchingProjectMakesANewSessionAndSavesStayWithTheirOwnProject) {
    auto controller = make();
    controller.setShowBrief(true);
    controller.setSelectedProject(projectA);
    QPointer<BriefSession> first = controller.session();
    ASSERT_TRUE(waitUntil([&] { return first->isLoaded(); }));

    controller.setSelectedProject(projectB);
    EXPECT_TRUE(first.isNull()) << "the first project's session is gone";
    BriefSession* second = controller.session();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->projectId(), projectB);
    ASSERT_TRUE(waitUntil([&] { return second->isLoaded(); }));
    second->save("{\\rtf1 B}");
    ASSERT_TRUE(waitUntil([&] { return workspace(projectB)->brief().has_value(); }));
    EXPECT_EQ(workspace(projectB)->brief()->richText, QByteArray("{\\rtf1 B}"));
    EXPECT_FALSE(workspace(projectA)->brief().has_value());
}

TEST_F(BriefPanelControllerTest, ASessionLoadsTheStoredBriefBeforeItIsReady) {
    // A brief saved earlier into the project's snapshot file, by a controller that is gone now.
    const QString file = dir.filePath(projectA.toString(QUuid::WithoutBraces));
    {
        WorkspaceController earlier(projectA, projectA, file);
        await(earlier.saveBrief("{\\rtf1 stored}"));
        await(earlier.store()->persist());
    }
    auto controller = make();
    bool loadedWhenAnnounced = true;
    QObject::connect(&controller, &BriefPanelController::sessionChanged,
                     [&](BriefSession* session) { loadedWhenAnnounced = session->isLoaded(); });
    controller.setShowBrief(true);
    controller.setSelectedProject(projectA);
    EXPECT_FALSE(loadedWhenAnnounced) << "announced before it loads, so that listeners hear loaded()";
    BriefSession* session = controller.session();
    ASSERT_TRUE(waitUntil([&] { return session->isLoaded(); }));
    // With its paragraph's identity, which the editor keeps.
    const QList<MergeableText::Paragraph> initial =
        FreeText::paragraphsOf(session->initialRichText().value_or(QByteArray()));
    ASSERT_EQ(initial.size(), 1);
    EXPECT_EQ(initial[0].content.text, u"stored");
    EXPECT_FALSE(initial[0].id.isNull());
}

} // namespace
