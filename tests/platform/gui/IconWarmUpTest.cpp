#include "icons/IconWarmUp.h"

#include "IconThemeCopy.h"
#include "icons/SystemIcons.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// Shapes prepared ahead are drawn later from Qt's cache: their files are not read again. A shape not
// prepared is read when drawn, so with its file gone it comes out empty (which shows the files really are
// gone, and that the prepared ones did not come from them).
TEST(IconWarmUp, PreparedShapesAreDrawnWithoutReadingTheirFilesAgain) {
    IconThemeCopy theme;
    if (!theme.isUsable())
        GTEST_SKIP() << "the Breeze icon theme is not installed";
    IconWarmUp warmUp({{QStringLiteral("magnifyingglass"), 20}, {QStringLiteral("trash"), 16}}, 2.0);
    QSignalSpy finished(&warmUp, &IconWarmUp::finished);
    warmUp.start();
    EXPECT_FALSE(warmUp.isFinished()); // the work runs in later turns, not in start()
    ASSERT_TRUE(finished.wait());
    EXPECT_TRUE(warmUp.isFinished());
    theme.removeIconFiles();

    struct Case {
        const char* name;
        int size;
        qreal ratio;
        bool drawn;
    };
    const Case cases[] = {
        {"magnifyingglass", 20, 2.0, true},
        {"trash", 16, 2.0, true},
        {"folder", 20, 2.0, false}, // not prepared
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            IconThemeCopy::hasInk(SystemIcons::tinted(QLatin1String(c.name), c.size, Qt::black, c.ratio)),
            c.drawn)
            << c.name;
}
