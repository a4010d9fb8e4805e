#include "StandinFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <httplib.h>

namespace {

class StandinServerTest : public StandinFixture {
protected:
    httplib::Result get(const std::string& path, const QString& bearer = {}) {
        httplib::Client client("127.0.0.1", server().port());
        httplib::Headers headers;
        if (!bearer.isEmpty())
            headers.emplace("Authorization", "Bearer " + bearer.toStdString());
        return client.Get(path.c_str(), headers);
    }
};

QJsonObject bodyOf(const httplib::Result& result) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
}

TEST_F(StandinServerTest, HealthNeedsNoToken) {
    const auto result = get("/health");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

TEST_F(StandinServerTest, BackendRoutesRefuseMissingOrForgedTokens) {
    const QString good = token(QStringLiteral("user-a"));
    const struct {
        const char* name;
        QString bearer;
    } cases[] = {
        {"no token", {}},
        {"garbage", QStringLiteral("not-a-token")},
        {"tampered signature", good.left(good.size() - 2) + QStringLiteral("xx")},
        {"tampered claims", QStringLiteral("eyJzdWIiOiJ1c2VyLWIifQ") + good.mid(good.indexOf(u'.'))},
    };
    for (const auto& c : cases) {
        const auto result = get("/api/whoami", c.bearer);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 401) << c.name;
        EXPECT_FALSE(bodyOf(result).value(QStringLiteral("error")).toString().isEmpty()) << c.name;
    }
}

TEST_F(StandinServerTest, ExpiredTokenIsRefused) {
    const QString issued = token(QStringLiteral("user-a"));
    server().context().advanceClock(2 * 3600);
    const auto result = get("/api/whoami", issued);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401);
}

TEST_F(StandinServerTest, ValidTokenNamesItsOwnerAndRequestsAreRecorded) {
    const auto result = get("/api/whoami?x=1", token(QStringLiteral("user-a")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(bodyOf(result).value(QStringLiteral("userId")).toString(), QStringLiteral("user-a"));
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, QStringLiteral("GET"));
    EXPECT_EQ(log[0].path, QStringLiteral("/api/whoami"));
    EXPECT_EQ(log[0].query, QStringLiteral("x=1"));
    EXPECT_TRUE(log[0].header(QStringLiteral("authorization")).startsWith(QStringLiteral("Bearer ")));
}

TEST_F(StandinServerTest, SecretPersistsAcrossRestartsOfTheSameDataFolder) {
    const QString issued = token(QStringLiteral("user-a"));
    standin::StandinOptions options = server().context().options();
    server().stop();
    standin::StandinServer again(options);
    ASSERT_TRUE(again.start());
    httplib::Client client("127.0.0.1", again.port());
    const auto result = client.Get("/api/whoami", {{"Authorization", "Bearer " + issued.toStdString()}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

// With SO_REUSEPORT a second server bound the same port and the kernel split connections
// between the two, so requests met the wrong accounts.
TEST_F(StandinServerTest, ASecondServerRefusesAPortInUse) {
    QTemporaryDir otherData;
    ASSERT_TRUE(otherData.isValid());
    standin::StandinOptions options;
    options.dataDir = otherData.path();
    options.port = server().port();
    standin::StandinServer second(options);
    EXPECT_FALSE(second.start());
    EXPECT_TRUE(second.failure().contains(QStringLiteral("already in use")))
        << second.failure().toStdString();
    EXPECT_TRUE(second.failure().contains(QString::number(server().port())));
    EXPECT_TRUE(get("/health")) << "the first server still serves";
}

} // namespace
