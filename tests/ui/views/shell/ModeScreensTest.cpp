#include "shell/ModeScreens.h"

#include "ShellViewTestSupport.h"
#include "StandinFixture.h"
#include "StandinRoutes.h"
#include "acts/ActsHost.h"
#include "acts/ActsSearchView.h"
#include "core/ApiRequestFrame.h"
#include "research/ResearchController.h"
#include "research/ResearchHost.h"
#include "research/ResearchView.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"

#include <QTest>

using standin::FaultRule;

namespace {

void useBackend(ReaderModel& model, const QUrl& base, const QString& bearer) {
    model.configureBackend(base, [bearer]() -> QCoro::Task<std::optional<QString>> { co_return bearer; });
}

ReaderShell& showWithModes(ShellWindowHarness& harness, QSize size = {1100, 700}) {
    ReaderShell& shell = harness.show(ShellWindowHarness::defaultAccount(), ShellWindowHarness::idle(), size);
    ModeScreens::install(shell);
    return shell;
}

// The notices answer a missing backend or project; the statute screen needs no project.
TEST(ModeScreens, EachModeShowsItsScreenOrTheNoticeThatSaysWhatIsMissing) {
    enum class Selection { Project, None, Gone };
    const struct {
        const char* name;
        bool backend;
        Selection selection;
        QString research; // empty: the research screen
        QString acts;     // empty: the statute screen
    } cases[] = {
        {"signed out", false, Selection::Project, QStringLiteral("Sign in to search case law"),
         QStringLiteral("Sign in to search Acts")},
        {"backend and project", true, Selection::Project, {}, {}},
        {"no project selected", true, Selection::None, QStringLiteral("Select a project first"), {}},
        {"the selected project left the library",
         true,
         Selection::Gone,
         QStringLiteral("Select a project first"),
         {}},
        {"signed out, no project", false, Selection::None, QStringLiteral("Sign in to search case law"),
         QStringLiteral("Sign in to search Acts")},
    };
    for (const auto& c : cases) {
        ShellWindowHarness harness(
            {makeProject(QStringLiteral("Sharma"), {makeDocument(QStringLiteral("FIR"))})});
        if (c.backend)
            useBackend(*harness.model, QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        ReaderShell& shell = showWithModes(harness);
        if (c.selection == Selection::None)
            harness.state->setSelectedProject(std::nullopt);
        if (c.selection == Selection::Gone)
            harness.state->setSelectedProject(QUuid::createUuid());

        harness.state->setResearchMode(true);
        auto* research = qobject_cast<ResearchHost*>(shell.modeScreen());
        ASSERT_TRUE(research) << c.name;
        EXPECT_EQ(research->screen() != nullptr, c.research.isEmpty()) << c.name;
        if (!c.research.isEmpty()) {
            EXPECT_EQ(research->notice()->title(), c.research) << c.name;
            EXPECT_EQ(research->notice()->systemImage(), QStringLiteral("books.vertical")) << c.name;
            QTest::mouseClick(research->backButton(), Qt::LeftButton);
            EXPECT_FALSE(harness.state->researchMode()) << c.name;
        }
        harness.state->setResearchMode(false);

        harness.state->setActsMode(true);
        auto* acts = qobject_cast<ActsHost*>(shell.modeScreen());
        ASSERT_TRUE(acts) << c.name;
        EXPECT_EQ(acts->screen() != nullptr, c.acts.isEmpty()) << c.name;
        if (!c.acts.isEmpty()) {
            EXPECT_EQ(acts->notice()->title(), c.acts) << c.name;
            QTest::mouseClick(acts->backButton(), Qt::LeftButton);
            EXPECT_FALSE(harness.state->actsMode()) << c.name;
            EXPECT_EQ(shell.mode(), ReaderShell::Mode::Library) << c.name;
        }
    }
}

TEST(ModeScreens, WithBothFlagsOnResearchShowsAndLeavingItShowsTheStatuteScreen) {
    ShellWindowHarness harness(
        {makeProject(QStringLiteral("Sharma"), {makeDocument(QStringLiteral("FIR"))})});
    ReaderShell& shell = showWithModes(harness);
    const auto selection = std::pair(harness.state->selectedProject(), harness.state->selectedDocument());
    harness.state->setActsMode(true);
    harness.state->setResearchMode(true);
    auto* research = qobject_cast<ResearchHost*>(shell.modeScreen());
    ASSERT_TRUE(research);
    EXPECT_TRUE(research->isVisible());
    QTest::mouseClick(research->backButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.state->researchMode());
    EXPECT_TRUE(harness.state->actsMode()) << "each way out clears only its own flag";
    auto* acts = qobject_cast<ActsHost*>(shell.modeScreen());
    ASSERT_TRUE(acts);
    QTest::mouseClick(acts->backButton(), Qt::LeftButton);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Library);
    EXPECT_EQ(std::pair(harness.state->selectedProject(), harness.state->selectedDocument()), selection);
}

TEST(ModeScreens, TheScreenStartsAfreshOnlyWhenWhatItNeedsComesOrGoes) {
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"));
    ShellWindowHarness harness({sharma, makeProject(QStringLiteral("Rao"))});
    useBackend(*harness.model, QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
    ReaderShell& shell = showWithModes(harness);
    harness.state->setResearchMode(true);
    QPointer<QWidget> first = shell.modeScreen();
    ASSERT_TRUE(qobject_cast<ResearchHost*>(first.data())->screen());

    harness.model->createProject(QStringLiteral("An unrelated change of the library"));
    EXPECT_EQ(shell.modeScreen(), first.data()) << "the search state survives other changes";

    await(harness.model->deleteProject(sharma.id));
    auto* notice = qobject_cast<ResearchHost*>(shell.modeScreen());
    ASSERT_TRUE(notice);
    EXPECT_NE(notice, first.data());
    EXPECT_FALSE(notice->screen());
    EXPECT_EQ(notice->notice()->title(), QStringLiteral("Select a project first"));
}

class ModeScreensOverTheStandin : public StandinFixture {
protected:
    void TearDown() override {
        harness.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
    }
    std::unique_ptr<ShellWindowHarness> harness =
        std::make_unique<ShellWindowHarness>(QList{makeProject(QStringLiteral("Sharma"))});
};

TEST_F(ModeScreensOverTheStandin, LeavingResearchWhileItsSearchRunsDropsTheReply) {
    const QString user = standin::seedDemoAccount(server().context());
    useBackend(*harness->model, baseUrl(), token(user));
    ReaderShell& shell = showWithModes(*harness, {1300, 800});
    harness->state->setResearchMode(true);
    auto* host = qobject_cast<ResearchHost*>(shell.modeScreen());
    ASSERT_TRUE(host && host->screen());
    std::weak_ptr<ResearchController> controller = host->screen()->controller();
    const int held = server().faults().add(
        FaultRule::hold(QStringLiteral("POST"), QStringLiteral("/api/reader/caselaw/search")));
    host->screen()->controller()->search(QStringLiteral("anticipatory bail"));
    ASSERT_TRUE(controller.lock()->searching());
    saveScreenshot(*harness->window, QStringLiteral("research-mode-in-window"));

    harness->state->setResearchMode(false);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Library);
    // The search holds its controller until its reply is handled, then lets it go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller.expired()) << "the search still waits for its reply";
    server().faults().release(held);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return controller.expired();
    }));
    EXPECT_EQ(shell.modeScreen(), nullptr);

    harness->state->setActsMode(true);
    auto* acts = qobject_cast<ActsHost*>(shell.modeScreen());
    ASSERT_TRUE(acts && acts->screen());
    ASSERT_TRUE(waitUntil([&] { return !acts->screen()->controller().majorActs().isEmpty(); }));
    saveScreenshot(*harness->window, QStringLiteral("acts-mode-in-window"));
    harness->state->setActsMode(false);
}

} // namespace
