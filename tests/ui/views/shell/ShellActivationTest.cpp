#include "ShellViewTestSupport.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The signed-in window made inactive (another window takes the focus) and active again, as a window
// manager does it: each return syncs the project list, at most once per few seconds.
TEST(ShellActivation, EachReturnToTheWindowSyncsTheProjectListAtMostOnceAFewSeconds) {
    ShellWindowHarness harness;
    int syncs = 0;
    LibraryRefreshTasks::Operations operations = ShellWindowHarness::idle();
    operations.syncLibrary = [&syncs]() -> QCoro::Task<> {
        ++syncs;
        co_return;
    };
    harness.show(ShellWindowHarness::defaultAccount(), operations);
    QWidget other;
    other.resize(300, 200);
    other.show();
    const auto activate = [](QWidget& window) {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    };
    ASSERT_TRUE(activate(*harness.window));
    const struct {
        std::chrono::seconds away;
        int syncsAfter;
    } returns[] = {{10s, 1}, {10s, 2}, {1s, 2}, {4s, 3}, {30s, 4}};
    const int before = syncs;
    for (const auto& back : returns) {
        ASSERT_TRUE(activate(other));
        harness.env.clock->advance(back.away);
        ASSERT_TRUE(activate(*harness.window));
        QCoreApplication::processEvents();
        EXPECT_EQ(syncs - before, back.syncsAfter) << "after " << back.away.count() << " s away";
    }
}

} // namespace
