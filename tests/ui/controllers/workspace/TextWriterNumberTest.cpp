#include "workspace/TextWriterNumber.h"

#include "core/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The number outlives the program (a record of the merge names it) and a damaged one is made anew.
TEST(TextWriterNumber, IsMadeOnceAndKeptInTheSettings) {
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("settings.ini"));
    quint64 first = 0;
    {
        Settings settings(file, QSettings::IniFormat);
        first = TextWriterNumber::of(settings);
        EXPECT_NE(first, 0u);
        EXPECT_EQ(TextWriterNumber::of(settings), first);
    }
    {
        Settings settings(file, QSettings::IniFormat);
        EXPECT_EQ(TextWriterNumber::of(settings), first);
        for (const QString& damaged : {QStringLiteral("not a number"), QStringLiteral("0")}) {
            settings.setValue(QLatin1String(TextWriterNumber::kKey), damaged);
            const quint64 made = TextWriterNumber::of(settings);
            EXPECT_NE(made, 0u);
            EXPECT_EQ(TextWriterNumber::of(settings), made);
        }
    }
}

} // namespace
