#include "widgets/ContentUnavailableView.h"

#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "icons/SystemIcons.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The pictogram is a symbol: it stands out at 3:1 or more in both looks, also after the look changes
// under a panel already on screen; measured on the drawn pixels.
TEST(ContentUnavailableViewTest, ThePictogramStandsOutInBothLooks) {
    SystemIcons::install();
    WindowAppearance::apply(AppearanceMode::Light, nullptr);
    ContentUnavailableView panel(QStringLiteral("exclamationmark.triangle"),
                                 QStringLiteral("Can't reach the server"),
                                 QStringLiteral("Check your connection, then try again."));
    panel.setAutoFillBackground(true);
    panel.resize(420, 360);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (const AppearanceMode mode : {AppearanceMode::Light, AppearanceMode::Dark}) {
        WindowAppearance::apply(mode, nullptr);
        const DrawnContrast drawn = drawnContrast(panel, *panel.pictogram());
        EXPECT_GE(drawn.ratio, 3.0) << int(mode) << ": " << drawn;
        saveScreenshot(panel, QStringLiteral("content-unavailable-%1").arg(int(mode)));
    }
    WindowAppearance::apply(AppearanceMode::Light, nullptr);
}

} // namespace
