#include "StandinRouteTest.h"

#include <QDir>
#include <QFileInfo>

namespace {

using StandinExposureTest = StandinRouteTest;

// The development routes need no sign-in: served only when the stand-in is started with them.
TEST_F(StandinExposureTest, DevelopmentRoutesAreOffUnlessAskedFor) {
    const auto outbox = client().Get("/identity/dev/outbox");
    ASSERT_TRUE(outbox);
    EXPECT_EQ(outbox->status, 404);
    const auto keys = client().Post("/identity/dev/firm-keys",
                                    R"({"phone":"+919822233344","key":"k-0123456"})", "application/json");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->status, 404);
}

// A token outlived its account by up to an hour; now every request checks that the account is not
// deleted, and other users are untouched.
TEST_F(StandinExposureTest, TokensOfADeletedAccountAreRefused) {
    const httplib::Headers bearer = auth(userA);
    ASSERT_EQ(client().Get("/api/whoami", bearer)->status, 200);
    const auto deleted =
        client().Delete("/api/reader/account", bearer, R"({"confirm":"DELETE"})", "application/json");
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 200);

    for (const char* path : {"/api/whoami", "/api/reader/spaces"}) {
        const auto refused = client().Get(path, bearer);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 401) << path;
    }
    EXPECT_EQ(client().Get("/api/whoami", auth(userB))->status, 200);
}

// The database and stored files hold every user's data: readable by the owner only.
TEST_F(StandinExposureTest, StorageIsReadableByItsOwnerOnly) {
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto group = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;
    const auto others = QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QString data = server().context().options().dataDir;
    EXPECT_EQ(QFileInfo(QDir(data).filePath(QStringLiteral("standin.sqlite"))).permissions() &
                  (group | others),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(server().context().filesDir()).permissions() & (group | others),
              QFile::Permissions());

    const qint64 caseId =
        server().library().createCase(userA, {QStringLiteral("Case"), std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt});
    server().library().addCaseFile(userA, caseId, standin::CaseFileSeed{});
    const QFileInfoList stored = QDir(server().context().filesDir()).entryInfoList(QDir::Files);
    ASSERT_FALSE(stored.isEmpty());
    for (const QFileInfo& file : stored) {
        EXPECT_EQ(file.permissions() & (group | others), QFile::Permissions()) << qPrintable(file.fileName());
        EXPECT_EQ(file.permissions() & ownerOnly, ownerOnly);
    }
}

// A data folder the stand-in creates is the owner's alone.
TEST(StandinStorage, CreatesItsDataFolderForItsOwnerOnly) {
    QTemporaryDir parent;
    const QString data = parent.filePath(QStringLiteral("fresh/standin"));
    standin::StandinOptions options;
    options.dataDir = data;
    standin::StandinContext context(options);
    const auto groupOrOthers = QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(data).permissions() & groupOrOthers, QFile::Permissions());
}

} // namespace
