#include "icons/SystemIcons.h"

#include "SourceTree.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString repositoryRoot() {
    return sourceTreeRoot();
}

// Every system image name that program code asks the icon table for.
QSet<QString> systemNamesUsedInSources() {
    static const QRegularExpression use(
        QStringLiteral(R"((?:SystemIcons::(?:icon|tinted)|setPictogram)\(\s*QStringLiteral\(\s*"([^"]+)\")"));
    QSet<QString> names;
    for (const QString& folder :
         {QStringLiteral("Tavrin"), QStringLiteral("TavrinUI"), QStringLiteral("platform")}) {
        QDirIterator files(repositoryRoot() + QLatin1Char('/') + folder,
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto& match : use.globalMatch(text))
                names.insert(match.captured(1));
        }
    }
    return names;
}

class SystemIconsTest : public ::testing::Test {
protected:
    void SetUp() override { SystemIcons::install(); }
};

TEST_F(SystemIconsTest, EveryTableEntryIsAnIconOfTheTheme) {
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("breeze"));
    for (auto it = SystemIcons::table().cbegin(); it != SystemIcons::table().cend(); ++it)
        EXPECT_TRUE(QIcon::hasThemeIcon(it.value()))
            << it.key().toStdString() << " -> " << it.value().toStdString();
}

TEST_F(SystemIconsTest, EveryNameTheProgramUsesIsMapped) {
    const QSet<QString> used = systemNamesUsedInSources();
    // The sign-in screens alone use these; finding none means the scan itself is broken.
    for (const QString& name :
         {QStringLiteral("lock.fill"), QStringLiteral("iphone"), QStringLiteral("doc.text.magnifyingglass"),
          QStringLiteral("exclamationmark.triangle.fill")})
        EXPECT_TRUE(used.contains(name)) << name.toStdString();
    for (const QString& name : used)
        EXPECT_TRUE(SystemIcons::themeIconName(name).has_value())
            << "unmapped system image " << name.toStdString();
}

TEST_F(SystemIconsTest, MappedIconsDrawAndUnmappedNamesGiveNothing) {
    const QPixmap lock = SystemIcons::tinted(QStringLiteral("lock.fill"), 16, Qt::red);
    ASSERT_FALSE(lock.isNull());
    const QImage image = lock.toImage();
    bool anyRed = false;
    for (int y = 0; y < image.height() && !anyRed; ++y)
        for (int x = 0; x < image.width() && !anyRed; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            anyRed = pixel.alpha() > 0 && pixel.red() > 200 && pixel.green() < 40 && pixel.blue() < 40;
        }
    EXPECT_TRUE(anyRed) << "the tinted icon has no visible pixel in the tint colour";

    EXPECT_FALSE(SystemIcons::themeIconName(QStringLiteral("no.such.symbol")).has_value());
    EXPECT_TRUE(SystemIcons::icon(QStringLiteral("no.such.symbol")).isNull());
}

} // namespace
