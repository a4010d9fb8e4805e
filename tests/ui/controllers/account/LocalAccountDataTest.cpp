#include "account/LocalAccountData.h"

#include "core/Settings.h"
#include "library/LibraryFile.h"
#include "library/ReaderModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

LibraryFile::StoredDocument imported(const QString& path) {
    return {QUuid::createUuid(), QStringLiteral("Imported"), path, std::nullopt, std::nullopt, false};
}

LibraryFile::StoredDocument remote(qint64 fileId) {
    return {QUuid::createUuid(),
            QStringLiteral("Case file"),
            std::nullopt,
            fileId,
            QStringLiteral("https://files.example/%1.pdf").arg(fileId),
            true};
}

void writeLibrary(const QString& path, const QList<LibraryFile::StoredProject>& projects) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(LibraryFile::encode(projects));
}

// Two accounts have used this computer: "user/7", whose account is deleted, and "user/8".
TEST(LocalAccountDataTest, RemovesEveryFileOfTheAccountAndNothingOfAnother) {
    QTemporaryDir documents;
    QTemporaryDir settingsDir;
    const QDir folder(documents.path());
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    const QUuid othersProject = QUuid::createUuid();
    writeLibrary(folder.filePath(QStringLiteral("tavrin-library-user_7.json")),
                 {{first,
                   QStringLiteral("One"),
                   {imported(QStringLiteral("imports/AAAA.pdf")), remote(12), remote(13),
                    imported(QStringLiteral("elsewhere/kept.pdf"))},
                   true,
                   std::nullopt},
                  {second,
                   QStringLiteral("Two"),
                   {imported(QStringLiteral("imports/BBBB.pdf"))},
                   true,
                   std::nullopt}});
    // The other account has the same court order saved offline, and an import of its own.
    writeLibrary(folder.filePath(QStringLiteral("tavrin-library-user_8.json")),
                 {{othersProject,
                   QStringLiteral("Theirs"),
                   {remote(13), imported(QStringLiteral("imports/CCCC.pdf"))},
                   true,
                   std::nullopt}});

    ReaderModel::Environment environment;
    environment.documentsDirectory = documents.path();
    environment.settings =
        std::make_shared<Settings>(settingsDir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    environment.clock = std::make_shared<ManualClock>();
    environment.libraryWriter = std::make_shared<SerialWorker>();
    ReaderModel model(environment);
    model.setAccount(QStringLiteral("user/7"));
    ASSERT_EQ(model.projects().size(), 2);

    const QString snapshot = QStringLiteral("tavrin-ws-user_7-%1.json").arg(upper(first));
    const QStringList gone = {
        *model.libraryFilePath(),
        folder.filePath(QStringLiteral("tavrin-library-user_7.json.unreadable-20261213T070000")),
        folder.filePath(snapshot),
        folder.filePath(snapshot + QStringLiteral(".journal-1")),
        folder.filePath(snapshot + QStringLiteral(".unreadable-20261213T070000")),
        folder.filePath(snapshot + QStringLiteral(".Ab12Cd")),
        folder.filePath(QStringLiteral("tavrin-ws-user_7-%1.json").arg(upper(QUuid::createUuid()))),
        folder.filePath(QStringLiteral("tavrin-chat-user_7-%1.json").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-chat-user_7-%1.json.Ab12Cd").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-chat-user_7-%1.json").arg(upper(second).toLower())),
        folder.filePath(QStringLiteral("tavrin-chat-user_7-%1.json").arg(upper(QUuid::createUuid()))),
        folder.filePath(QStringLiteral("imports/AAAA.pdf")),
        folder.filePath(QStringLiteral("imports/BBBB.pdf")),
        folder.filePath(QStringLiteral("offline/case-file-12.pdf")),
        folder.filePath(QStringLiteral("offline/case-file-12.pdf.Xy34Zw")),
    };
    const QStringList kept = {
        folder.filePath(QStringLiteral("tavrin-library-user_8.json")),
        folder.filePath(QStringLiteral("tavrin-library-other.json")),
        folder.filePath(QStringLiteral("tavrin-ws-user_70-%1.json").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-ws-user_7-x-%1.json").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-ws-user_8-%1.json").arg(upper(othersProject))),
        folder.filePath(QStringLiteral("tavrin-chat-user_8-%1.json").arg(upper(othersProject))),
        folder.filePath(QStringLiteral("tavrin-chat-user_8-%1.json").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-chat-user_70-%1.json").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-chat-user_7-x-%1.json").arg(upper(first))),
        folder.filePath(QStringLiteral("tavrin-chat-%1.json").arg(upper(othersProject))),
        folder.filePath(QStringLiteral("imports/CCCC.pdf")),
        folder.filePath(QStringLiteral("imports/DDDD.pdf")),
        folder.filePath(QStringLiteral("offline/case-file-13.pdf")),
        folder.filePath(QStringLiteral("offline/case-file-14.pdf")),
        folder.filePath(QStringLiteral("elsewhere/kept.pdf")),
    };
    for (const QString& path : gone + kept)
        if (!QFile::exists(path))
            touch(path);

    LocalAccountData::erase(model);
    // The library is written off the GUI thread: its saves of the removals may still be on the way.
    environment.libraryWriter->wait();

    EXPECT_TRUE(model.projects().isEmpty());
    for (const QString& path : gone)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

} // namespace
