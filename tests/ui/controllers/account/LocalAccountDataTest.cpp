#include "account/LocalAccountData.h"

#include "library/ReaderModel.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

TEST(LocalAccountDataTest, RemovesTheAccountsFilesAndProjectsAndNothingElse) {
    QTemporaryDir documents;
    QTemporaryDir settingsDir;
    ReaderModel::Environment environment;
    environment.documentsDirectory = documents.path();
    environment.settings =
        std::make_shared<QSettings>(settingsDir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    environment.clock = std::make_shared<ManualClock>();
    ReaderModel model(environment);
    model.setAccount(QStringLiteral("user/7"));
    const LibraryProject first = model.createProject(QStringLiteral("One"));
    const LibraryProject second = model.createProject(QStringLiteral("Two"));
    model.save();

    const QDir folder(documents.path());
    const auto upper = [](const QUuid& id) {
        return id.toString(QUuid::WithoutBraces).toUpper();
    };
    const QStringList gone = {
        *model.libraryFilePath(),
        folder.filePath(QStringLiteral("tavrin-ws-user_7-%1.json").arg(upper(first.id))),
        folder.filePath(QStringLiteral("tavrin-ws-user_7-%1.json").arg(upper(QUuid::createUuid()))),
        folder.filePath(QStringLiteral("tavrin-chat-%1.json").arg(upper(first.id))),
        folder.filePath(QStringLiteral("tavrin-chat-%1.json").arg(upper(second.id))),
    };
    const QStringList kept = {
        folder.filePath(QStringLiteral("tavrin-library-other.json")),
        folder.filePath(QStringLiteral("tavrin-ws-user_70-%1.json").arg(upper(first.id))),
        folder.filePath(QStringLiteral("tavrin-chat-%1.json").arg(upper(QUuid::createUuid()))),
        folder.filePath(QStringLiteral("offline/case-file-12.pdf")),
    };
    QDir().mkpath(folder.filePath(QStringLiteral("offline")));
    for (const QString& path : gone + kept)
        if (!QFile::exists(path))
            touch(path);

    LocalAccountData::erase(model);

    EXPECT_TRUE(model.projects().isEmpty());
    for (const QString& path : gone)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

} // namespace
