#include "../shell/ShellViewTestSupport.h"
#include "IconThemeCopy.h"
#include "ReaderPaneFixture.h"
#include "icons/IconWarmUp.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"

#include <QToolBar>

// The first document of a session opens without reading icon files on the GUI thread: the shell
// prepares the reading pane's toolbar icons, given with the pane factory, once the library has painted,
// so the pane built afterwards draws every toolbar button although the icon files are gone by then.
TEST(ReaderPaneIcons, TheFirstPaneDrawsItsToolbarFromIconsPreparedAfterTheLibraryPainted) {
    IconThemeCopy theme;
    if (!theme.isUsable())
        GTEST_SKIP() << "the Breeze icon theme is not installed";
    {
        ShellWindowHarness harness;
        ReaderShell& shell = harness.show();
        shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness.state, harness.env.settings),
                                    ReaderDetail::iconShapes());
        ASSERT_TRUE(waitUntil([&] {
            const auto* warmUp = shell.findChild<IconWarmUp*>();
            return warmUp && warmUp->isFinished();
        }));
    }
    theme.removeIconFiles();

    ReaderPaneFixture fixture;
    const auto pane = fixture.shownPane();
    int drawn = 0;
    for (QToolBar* toolbar : pane->findChildren<QToolBar*>())
        for (QAction* action : toolbar->actions()) {
            if (!action->isVisible() || action->icon().isNull())
                continue;
            EXPECT_TRUE(
                IconThemeCopy::hasInk(action->icon().pixmap(QSize(20, 20), pane->devicePixelRatioF())))
                << action->text().toStdString();
            ++drawn;
        }
    EXPECT_GE(drawn, 5); // the toolbar is there: find, share and the buttons after them
}
