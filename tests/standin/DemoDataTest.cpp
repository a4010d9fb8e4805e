#include "StandinRouteTest.h"
#include "StandinRoutes.h"

#include <QRegularExpression>

namespace {

using namespace standin;

class DemoDataTest : public StandinRouteTest {
protected:
    void configure(StandinOptions& options) override { options.demo = true; }
    QString demoUser() { return seedDemoAccount(server().context()); }
};

int pageCount(const std::string& pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    int count = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(QByteArray::fromStdString(pdf))); it.hasNext();
         it.next())
        ++count;
    return count;
}

TEST_F(DemoDataTest, TheDemoAccountHasALinkedSpaceWithRealMultiPagePdfs) {
    const QJsonArray spaces =
        json(get("/api/reader/spaces", demoUser())).value(QStringLiteral("spaces")).toArray();
    ASSERT_EQ(spaces.size(), 1);
    const QString space = spaces[0].toObject().value(QStringLiteral("id")).toString();
    const QJsonObject contents =
        json(get("/api/reader/spaces/" + space.toStdString() + "/documents", demoUser()));
    const QJsonArray documents = contents.value(QStringLiteral("documents")).toArray();
    ASSERT_EQ(documents.size(), 3);
    int pages = 0;
    for (const auto& document : documents) {
        const QJsonObject d = document.toObject();
        const auto file = client().Get(pathOf(d.value(QStringLiteral("s3_url")).toString()));
        ASSERT_TRUE(file);
        ASSERT_EQ(file->body.rfind("%PDF", 0), 0u);
        EXPECT_EQ(pageCount(file->body), d.value(QStringLiteral("page_count")).toInt())
            << d.value(QStringLiteral("display_name")).toString().toStdString();
        pages += pageCount(file->body);
    }
    EXPECT_GT(pages, 3);
    EXPECT_EQ(contents.value(QStringLiteral("orders")).toArray().size(), 1);
    EXPECT_EQ(json(get("/api/reader/cases", demoUser())).value(QStringLiteral("cases")).toArray().size(), 2);
}

TEST_F(DemoDataTest, SeedingAgainAddsNothing) {
    const auto before = server().library().summary(demoUser());
    seedDemoData(server().context());
    const auto after = server().library().summary(demoUser());
    EXPECT_EQ(after.spaces, before.spaces);
    EXPECT_EQ(after.cases, before.cases);
    EXPECT_EQ(after.caseFiles, before.caseFiles);
    EXPECT_EQ(after.orders, before.orders);
    EXPECT_EQ(before.cases, 2);
}

} // namespace
