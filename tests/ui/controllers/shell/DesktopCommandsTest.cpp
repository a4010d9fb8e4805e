#include "shell/DesktopCommands.h"

#include "core/Settings.h"
#include "pdf/ZoomSteps.h"
#include "shell/ImportFolder.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Command = DesktopCommands::Id;

// Two commands on one key make Qt run neither (an ambiguous shortcut): every key belongs to one.
TEST(DesktopCommands, EveryCommandHasItsOwnKeysAndItsTooltipNamesTheFirst) {
    QHash<QKeySequence, QString> owner;
    for (const DesktopCommands::Spec& spec : DesktopCommands::all()) {
        EXPECT_EQ(&DesktopCommands::spec(spec.id), &spec)
            << spec.name.toStdString() << ": the table is in enum order";
        ASSERT_FALSE(spec.keys.isEmpty()) << spec.name.toStdString();
        for (const QKeySequence& key : spec.keys) {
            EXPECT_FALSE(owner.contains(key))
                << key.toString().toStdString() << " is on both " << owner.value(key).toStdString() << " and "
                << spec.name.toStdString();
            owner.insert(key, spec.name);
        }
        const QString tip = DesktopCommands::toolTip(spec.id);
        EXPECT_EQ(tip, spec.name + QStringLiteral(" (") +
                           spec.keys.first().toString(QKeySequence::NativeText) + QStringLiteral(")"));
    }
    // The standard keys where the platform has them, and the ones the window's users know.
    const struct {
        Command id;
        QKeySequence key;
    } expected[] = {
        {Command::Find, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {Command::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {Command::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        {Command::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {Command::ActualSize, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {Command::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {Command::Bold, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {Command::Research, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {Command::Acts, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(DesktopCommands::keys(e.id).contains(e.key)) << e.key.toString().toStdString();
    EXPECT_EQ(DesktopCommands::toolTip(QStringLiteral("Stop drawing"), Command::Pen),
              QStringLiteral("Stop drawing (Ctrl+Shift+P)"));
}

TEST(ZoomSteps, StepsGoToTheNextFamiliarLevelAndStayInRange) {
    const struct {
        double from;
        int direction;
        double to;
    } cases[] = {
        {1.0, 1, 1.1},    {1.0, -1, 0.9},   {1.1, 1, 1.25},  {0.9, -1, 0.8},
        {1.17, 1, 1.25},  {1.17, -1, 1.1},  // between levels: the nearest one that way
        {1.098, 1, 1.25}, {1.103, -1, 1.0}, // a fitted zoom a hair off a level counts as that level
        {8.0, 1, 8.0},    {0.1, -1, 0.1},   {12.0, -1, 8.0}, {0.05, 1, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ZoomSteps::step(c.from, c.direction), c.to) << c.from << " " << c.direction;
    // Each step in from 10 % to 800 % and back is at most about a quarter.
    for (double zoom = ZoomSteps::kMinimum; zoom < ZoomSteps::kMaximum;) {
        const double next = ZoomSteps::step(zoom, 1);
        ASSERT_GT(next, zoom);
        EXPECT_LE(next / zoom, zoom < 0.5 ? 2.5 : 1.34) << zoom;
        EXPECT_DOUBLE_EQ(ZoomSteps::step(next, -1), zoom);
        zoom = next;
    }
    EXPECT_EQ(ZoomSteps::percent(1.25), 125);
    EXPECT_EQ(ZoomSteps::percent(0.666), 67);
}

TEST(ImportFolder, StartsAtHomeThenAtTheFolderOfTheLastFileWhileItExists) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(ImportFolder::start(&settings), QDir::homePath()) << "never the working directory";
    EXPECT_EQ(ImportFolder::start(nullptr), QDir::homePath());

    QDir(dir.path()).mkdir(QStringLiteral("scans"));
    const QString scans = dir.filePath(QStringLiteral("scans"));
    ImportFolder::remember(&settings, scans + QStringLiteral("/fir.pdf"));
    EXPECT_EQ(ImportFolder::start(&settings), scans);

    QDir(scans).removeRecursively();
    EXPECT_EQ(ImportFolder::start(&settings), QDir::homePath()) << "a folder that went is not offered";
    ImportFolder::remember(&settings, QStringLiteral("relative.pdf"));
    EXPECT_EQ(ImportFolder::start(&settings), QDir::homePath());
}

} // namespace
