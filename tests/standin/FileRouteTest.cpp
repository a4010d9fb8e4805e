#include "StandinRouteTest.h"

namespace {

using namespace standin;

class FileRouteTest : public StandinRouteTest {
protected:
    std::string seedFile(DownloadMode mode, const QByteArray& bytes) {
        const qint64 caseId = server().library().createCase(userA, CaseSeed{});
        CaseFileSeed seed;
        seed.bytes = bytes;
        seed.downloadMode = mode;
        return pathOf(
            *server().library().caseFileUrl(userA, server().library().addCaseFile(userA, caseId, seed)));
    }

    const QByteArray bytes = QByteArray("%PDF-1.7\n") + QByteArray(40'000, 'b');
};

TEST_F(FileRouteTest, ServesTheStoredBytesWithoutAToken) {
    const auto result = client().Get(seedFile(DownloadMode::Normal, bytes));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(QByteArray::fromStdString(result->body), bytes);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/pdf");
}

TEST_F(FileRouteTest, RefusesATokenAndUnknownKeys) {
    const std::string path = seedFile(DownloadMode::Normal, bytes);
    const auto withToken = client().Get(path, auth(userA));
    ASSERT_TRUE(withToken);
    EXPECT_EQ(withToken->status, 400);
    std::string wrong = path;
    wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
    EXPECT_EQ(client().Get(wrong)->status, 404);
    EXPECT_EQ(client().Get("/files/")->status, 404);
}

TEST_F(FileRouteTest, SlowDownloadsArriveWholeInManyPieces) {
    server().library().setSlowDownload(4096, 5);
    int pieces = 0;
    std::string body;
    const auto result =
        client().Get(seedFile(DownloadMode::Slow, bytes), [&](const char* data, size_t length) {
            ++pieces;
            body.append(data, length);
            return true;
        });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(QByteArray::fromStdString(body), bytes);
    EXPECT_GE(pieces, int(bytes.size() / 4096));
}

TEST_F(FileRouteTest, AFailingDownloadBreaksOffHalfway) {
    std::string body;
    const auto result =
        client().Get(seedFile(DownloadMode::FailMidway, bytes), [&](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
    EXPECT_FALSE(result);
    EXPECT_EQ(body.size(), size_t(bytes.size() / 2));
}

} // namespace
