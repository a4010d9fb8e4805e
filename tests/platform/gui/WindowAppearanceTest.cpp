#include "appearance/WindowAppearance.h"

#include "appearance/AppearanceSetting.h"
#include "appearance/ColorSchemeSource.h"

#include <QApplication>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

TEST(AppearanceModeTest, OnlyOneAndTwoForceALook) {
    const struct {
        int stored;
        AppearanceMode mode;
    } cases[] = {{0, AppearanceMode::FollowSystem},
                 {1, AppearanceMode::Light},
                 {2, AppearanceMode::Dark},
                 {3, AppearanceMode::FollowSystem},
                 {-1, AppearanceMode::FollowSystem}};
    for (const auto& c : cases)
        EXPECT_EQ(appearanceModeFromSetting(c.stored), c.mode) << c.stored;
}

TEST(AppearanceModeTest, ResolveFollowsTheDesktopOnlyWhenAsked) {
    using WindowAppearance::resolve;
    EXPECT_EQ(resolve(AppearanceMode::FollowSystem, Appearance::Dark), Appearance::Dark);
    EXPECT_EQ(resolve(AppearanceMode::FollowSystem, Appearance::Light), Appearance::Light);
    EXPECT_EQ(resolve(AppearanceMode::FollowSystem, std::nullopt), Appearance::Light);
    EXPECT_EQ(resolve(AppearanceMode::Light, Appearance::Dark), Appearance::Light);
    EXPECT_EQ(resolve(AppearanceMode::Dark, Appearance::Light), Appearance::Dark);
}

TEST(AppearanceModeTest, PortalNumbersMapToLooks) {
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(1), Appearance::Dark);
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(2), Appearance::Light);
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(0), std::nullopt);
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(7), std::nullopt);
}

TEST(AppearanceModeTest, PortalWithoutADesktopStatesNoPreference) {
    // The test environment has no settings portal; asking must neither hang nor invent a look.
    PortalColorSchemeSource portal;
    EXPECT_EQ(portal.preferred(), std::nullopt);
}

class AppearanceSettingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppearanceSetting setting{&settings};
};

TEST_F(AppearanceSettingTest, AbsentIsZeroAndChangesNotifyOnlyWhenTheValueDiffers) {
    EXPECT_EQ(setting.value(), 0);
    QSignalSpy spy(&setting, &AppearanceSetting::valueChanged);
    setting.setValue(0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(settings.value(QStringLiteral("appearanceMode")).toInt(), 0);
    setting.setValue(2);
    setting.setValue(2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(settings.value(QStringLiteral("appearanceMode")).toInt(), 2);
}

TEST_F(AppearanceSettingTest, ToggleAndFollowSystemStoreTheShellsValues) {
    const struct {
        int before;
        int afterToggle;
    } cases[] = {{0, 2}, {1, 2}, {2, 1}, {5, 2}};
    for (const auto& c : cases) {
        setting.setValue(c.before);
        setting.toggle();
        EXPECT_EQ(setting.value(), c.afterToggle) << c.before;
    }
    setting.followSystem();
    EXPECT_EQ(setting.value(), 0);
}

class WindowAppearanceTest : public ::testing::Test {
protected:
    void TearDown() override { WindowAppearance::apply(AppearanceMode::Light, nullptr); }
};

TEST_F(WindowAppearanceTest, ApplySetsFusionAndThePaletteOfTheResolvedLook) {
    FixedColorSchemeSource desktop(Appearance::Dark);
    WindowAppearance::apply(AppearanceMode::FollowSystem, &desktop);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(WindowAppearance::current(), Appearance::Dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              WindowAppearance::palette(Appearance::Dark).color(QPalette::Window));

    WindowAppearance::apply(AppearanceMode::Light, &desktop);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Light);

    desktop.setPreferred(std::nullopt);
    WindowAppearance::apply(AppearanceMode::Dark, &desktop);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Dark);
    WindowAppearance::apply(AppearanceMode::FollowSystem, &desktop);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Light);
}

TEST_F(WindowAppearanceTest, PalettesKeepTextReadable) {
    for (const Appearance look : {Appearance::Light, Appearance::Dark}) {
        const QPalette p = WindowAppearance::palette(look);
        const qreal contrast =
            std::abs(p.color(QPalette::Window).lightnessF() - p.color(QPalette::WindowText).lightnessF());
        EXPECT_GT(contrast, 0.7);
        EXPECT_EQ(AdaptiveColor::isDark(p), look == Appearance::Dark);
    }
}

TEST_F(WindowAppearanceTest, ScenesGetMinimumSizeHiddenTitleAndStyledBarsOtherWindowsDoNot) {
    QMainWindow scene;
    scene.setWindowTitle(QStringLiteral("Tavrin"));
    WindowAppearance::markAsScene(&scene);
    auto* splitter = new QSplitter(&scene);
    scene.setCentralWidget(splitter);
    auto* nested = new QWidget(splitter);
    auto* bar = new QToolBar(nested);
    auto* barChild = new QToolBar(bar);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));

    WindowAppearance::applyMinimumSize();
    WindowAppearance::apply(AppearanceMode::FollowSystem, nullptr);

    EXPECT_EQ(scene.minimumSize(), QSize(900, 620));
    EXPECT_EQ(other.minimumSize(), QSize(0, 0));
    EXPECT_TRUE(scene.windowTitle().isEmpty());
    EXPECT_EQ(other.windowTitle(), QStringLiteral("Other"));
    for (QToolBar* styled : {bar, barChild}) {
        EXPECT_TRUE(styled->autoFillBackground());
        EXPECT_EQ(styled->backgroundRole(), QPalette::Window);
        EXPECT_EQ(styled->foregroundRole(), QPalette::WindowText);
    }
}

} // namespace
