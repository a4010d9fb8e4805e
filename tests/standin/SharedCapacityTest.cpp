#include "ConcurrencyLimit.h"
#include "RawConnection.h"
#include "StandinRouteTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// What one client can take from everyone else: connections that send or read nothing, ranges that
// multiply a reply, downloads nobody reads, and slow uploads. The server's bounds are scaled down
// (four workers, a few places) so that a handful of connections shows each fault.
namespace {

using namespace standin;

const httplib::Headers kReader{{"x-tv-client", "reader"}};

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Waits (briefly yielding) until `done` holds or a generous bound passes; a server-side state the
// test cannot be told of otherwise. Returns whether it held.
template <typename Done> bool eventually(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class SharedCapacityTest : public StandinRouteTest {
protected:
    void configure(StandinOptions& options) override {
        // Two more than the downloads or uploads that may be in progress at once.
        options.workerThreads = 4;
        // Long enough that a connection holding a worker would hold it for the whole test.
        options.headerTimeoutMs = 60'000;
        options.keepAliveIdleMs = 60'000;
        options.writeTimeoutMs = 60'000;
        options.bodyTimeoutMs = 60'000;
        options.bodyMinBytesPerSecond = 1;
        options.bodyRateGraceMs = 100;
        options.maxDownloads = 2;
        options.maxUploads = 3;
        options.maxUploadsPerUser = 2;
        options.maxLargeSyncBodies = 2;
        options.maxLargeSyncBodiesPerUser = 1;
        options.maxAnswerStreams = 8;
        options.maxAnswerStreamsPerUser = 8;
        options.maxWaitingConnections = 64;
        options.maxWaitingBytes = 1024 * 1024;
    }

    // A client that gives up after a few seconds: a request stuck behind held workers fails
    // rather than waiting for the 60 s bounds.
    httplib::Client impatient() {
        httplib::Client c("127.0.0.1", server().port());
        c.set_connection_timeout(std::chrono::seconds(5));
        c.set_read_timeout(std::chrono::seconds(5));
        c.set_write_timeout(std::chrono::seconds(5));
        return c;
    }

    std::string host() { return hostLine(server().port()); }

    std::string seedFile(const QByteArray& bytes) {
        const qint64 caseId = server().library().createCase(userA, CaseSeed{});
        CaseFileSeed seed;
        seed.bytes = bytes;
        return pathOf(
            *server().library().caseFileUrl(userA, server().library().addCaseFile(userA, caseId, seed)));
    }

    std::string presign(const QString& user, const QString& space, qint64 size) {
        const auto presigned = post("/api/reader/uploads/presign",
                                    QJsonObject{{QStringLiteral("spaceId"), space},
                                                {QStringLiteral("docId"), newId()},
                                                {QStringLiteral("size"), size}},
                                    user, kReader);
        EXPECT_TRUE(presigned && presigned->status == 200);
        return pathOf(json(presigned).value(QStringLiteral("uploadUrl")).toString());
    }

    std::string uploadHead(const std::string& path, qint64 size) {
        return "PUT " + path + " HTTP/1.1\r\n" + host() +
               "Connection: close\r\nContent-Type: application/pdf\r\nContent-Length: " +
               std::to_string(size) + "\r\n\r\n";
    }

    // A file of `owner`'s behind a link of its own; its path.
    std::string seedFileOf(const QString& owner, const QByteArray& bytes) {
        const qint64 caseId = server().library().createCase(owner, CaseSeed{});
        CaseFileSeed seed;
        seed.bytes = bytes;
        return pathOf(
            *server().library().caseFileUrl(owner, server().library().addCaseFile(owner, caseId, seed)));
    }

    // A reader of path whose download has its place (the reply's status line is in) and that reads
    // no more; null when the download is refused.
    std::unique_ptr<RawConnection> tryReading(const std::string& path) {
        auto reader = std::make_unique<RawConnection>(server().port());
        reader->send("GET " + path + " HTTP/1.1\r\n" + host() + "\r\n");
        std::string line(12, '\0');
        if (::recv(reader->socket(), line.data(), line.size(), MSG_WAITALL) != ssize_t(line.size()))
            return nullptr;
        return statusOf(line + ' ') == 200 ? std::move(reader) : nullptr;
    }

    // The same once a place is free (one that a finished request gives back).
    std::unique_ptr<RawConnection> startReading(const std::string& path) {
        std::unique_ptr<RawConnection> reader;
        EXPECT_TRUE(eventually([&] { return (reader = tryReading(path)) != nullptr; })) << path;
        return reader;
    }

    // A sync request of `bytes` (whitespace after its object) that pulls and pushes nothing.
    static std::string syncBody(qint64 bytes) {
        std::string body = "{\"spaceId\":\"" + newId().toStdString() + "\",\"cursor\":0,\"changes\":[]}";
        body.resize(size_t(bytes), ' ');
        return body;
    }

    std::string syncHead(const QString& user, qint64 size) {
        return "POST /api/reader/sync HTTP/1.1\r\n" + host() + "Authorization: Bearer " +
               token(user).toStdString() +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    }

    // Bytes of uploads written so far to the files folder.
    std::vector<qint64> filesOnDisk() {
        std::vector<qint64> sizes;
        for (const QFileInfo& info : QDir(server().context().filesDir()).entryInfoList(QDir::Files))
            sizes.push_back(info.size());
        return sizes;
    }
};

// Idle or half-sent connections held a worker each until their time-out, and requests queued
// behind them without limit: a thousand idle connections kept others waiting over a minute, 256
// that sent half of a next request after a whole one kept them 17 s, and 1,000 small bodies sent a
// byte at a time 73 s. They now wait without a worker; here four workers and 60 s bounds, against
// twenty such connections.
TEST_F(SharedCapacityTest, ConnectionsThatSendOrReadNothingHoldNoWorker) {
    const std::string ask = R"({"spaceId":")" +
                            server().library().createSpace(userA, SpaceSeed{}).toStdString() +
                            R"(","question":"What was ordered?"})";
    const std::string signIn =
        "POST /identity/sign-in HTTP/1.1\r\n" + host() + "Content-Type: application/json\r\n";
    const struct {
        const char* name;
        std::string sent;
    } cases[] = {
        {"nothing at all", ""},
        {"half a request line", "GET /hea"},
        {"a head without its end", "GET /health HTTP/1.1\r\n" + host() + "X-More: "},
        // An answer stream that is never read, and the connection kept open after it.
        {"an unread answer stream", "POST /api/reader/ask HTTP/1.1\r\n" + host() + "Authorization: Bearer " +
                                        token(userA).toStdString() +
                                        "\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(ask.size()) + "\r\n\r\n" + ask},
        // A request served, then nothing more on a kept-alive connection.
        {"an idle kept-alive connection", "GET /health HTTP/1.1\r\n" + host() + "\r\n"},
        {"a request and half of the next one's head",
         "GET /health HTTP/1.1\r\n" + host() + "\r\nGET /api/reader/spa"},
        {"a small body not all sent", signIn + "Content-Length: 60000\r\n\r\n{\"email\":"},
        {"small chunks not all sent", signIn + "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"email\":"},
        {"a request and half of the next one's small body",
         "GET /health HTTP/1.1\r\n" + host() + "\r\n" + signIn + "Content-Length: 60000\r\n\r\n{"},
        // Bodies a worker admits first: one whose client asks for "100 Continue", and one larger
        // than the room takes unasked (no account needed: the default limit is 1 MB). Their first
        // thousand bytes would keep a worker for as many seconds at this floor rate.
        {"a body after 100 Continue not all sent",
         signIn + "Expect: 100-continue\r\nContent-Length: 60000\r\n\r\n" + std::string(1000, ' ')},
        {"a large body not all sent", "POST /api/acts/search HTTP/1.1\r\n" + host() +
                                          "Content-Length: 1000000\r\n\r\n" + std::string(1000, ' ')},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 20; ++i) {
            held.push_back(std::make_unique<RawConnection>(server().port()));
            ASSERT_TRUE(held.back()->connected());
            if (!c.sent.empty())
                held.back()->send(c.sent);
        }
        for (int round = 0; round < 3; ++round) {
            const auto result = impatient().Get("/health");
            ASSERT_TRUE(result) << c.name << ": " << httplib::to_string(result.error());
            EXPECT_EQ(result->status, 200) << c.name;
        }
    }
}

// The waiting room is bounded: beyond it the connection that has waited longest is closed, so
// that the newest client (the program itself, perhaps) is always served.
TEST_F(SharedCapacityTest, AFullWaitingRoomClosesItsLongestWaiters) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    // The first sixteen made room for the last sixteen (the room holds 64).
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(idle[size_t(i)]->closedWithin(10'000)) << i;
    EXPECT_FALSE(idle.back()->closedWithin(0));
    const auto result = impatient().Get("/health");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
}

// A request that waited in the room for the rest of its head or body reaches its worker whole,
// however its bytes were split: part of it after a reply on the same connection, the rest later;
// one admitted and put back to wait for its body (beyond 64 KB, or after "100 Continue") is
// recorded and answered once.
TEST_F(SharedCapacityTest, RequestsCompletedInTheWaitingRoomAreServedWhole) {
    auto body = [&](const QString& id, int nameLength) {
        return QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("name"), QString(nameLength, u'n')}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    };
    const std::string head = "POST /api/reader/spaces HTTP/1.1\r\n" + host() + "Authorization: Bearer " +
                             token(userA).toStdString() + "\r\nContent-Type: application/json\r\n";
    const std::string expect = "Expect: 100-continue\r\n";
    auto withLength = [&](const std::string& json, const std::string& lines) {
        return head + lines + "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
    };
    auto chunked = [&](const std::string& json, const std::string& lines) {
        return head + lines + "Transfer-Encoding: chunked\r\n\r\n" + chunkOf(json) + "0\r\n\r\n";
    };
    const struct {
        const char* name;
        std::function<std::string(const std::string& json, const std::string& lines)> request;
        int nameLength;
        bool expectsContinue;
        size_t sentFirst; // bytes of the request sent with the first one (npos: its head)
    } cases[] = {
        {"within the request line", withLength, 30'000, false, 20},
        {"within the headers", withLength, 30'000, false, head.size() - 10},
        {"between the head and the body", withLength, 30'000, false, head.size() + 24},
        {"within the body", withLength, 30'000, false, head.size() + 10'000},
        {"within a chunk", chunked, 30'000, false, head.size() + 10'000},
        {"within a body beyond 64 KB", withLength, 100'000, false, head.size() + 50'000},
        {"within chunks beyond 64 KB", chunked, 100'000, false, head.size() + 70'000},
        {"after 100 Continue", withLength, 30'000, true, std::string::npos},
        {"after 100 Continue, beyond 64 KB", withLength, 100'000, true, std::string::npos},
    };
    for (const auto& c : cases) {
        const QString id = newId();
        const std::string request = c.request(body(id, c.nameLength), c.expectsContinue ? expect : "");
        const size_t sentFirst =
            c.sentFirst == std::string::npos ? request.find("\r\n\r\n") + 4 : c.sentFirst;
        const auto recorded = [&] {
            const auto requests = server().requests();
            return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
                return r.path == QStringLiteral("/api/reader/spaces");
            });
        };
        const auto recordedBefore = recorded();
        RawConnection connection(server().port());
        ASSERT_TRUE(
            connection.send("GET /health HTTP/1.1\r\n" + host() + "\r\n" + request.substr(0, sentFirst)));
        EXPECT_EQ(statusOf(connection.readReply()), 200) << c.name;
        if (c.expectsContinue)
            EXPECT_EQ(connection.readReply(), "HTTP/1.1 100 Continue\r\n\r\n") << c.name;
        // Meanwhile others are served, however many workers such connections would take.
        const auto health = impatient().Get("/health");
        ASSERT_TRUE(health) << c.name;
        EXPECT_EQ(health->status, 200) << c.name;
        ASSERT_TRUE(connection.send(request.substr(sentFirst) + "GET /health HTTP/1.1\r\n" + host() +
                                    "Connection: close\r\n\r\n"));
        const std::string created = connection.readReply();
        EXPECT_EQ(statusOf(created), 200) << c.name << "\n" << created;
        EXPECT_EQ(statusOf(connection.readReply()), 200) << c.name;
        EXPECT_EQ(connection.readToClose(), "") << c.name;
        EXPECT_EQ(recorded(), recordedBefore + 1) << c.name;
        const auto spaces = server().library().spaces(userA);
        const auto space =
            std::find_if(spaces.begin(), spaces.end(), [&](const SpaceRecord& s) { return s.id == id; });
        ASSERT_NE(space, spaces.end()) << c.name;
        EXPECT_EQ(space->name, QString(c.nameLength, u'n')) << c.name;
    }
}

// The room is bounded in bytes as well: connections that each send most of a small body, more
// than it holds in all, have the longest waiters closed, and the newest are kept.
TEST_F(SharedCapacityTest, AWaitingRoomFullOfBytesClosesItsLongestWaiters) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 24; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server().port()));
        // 60,000 of 64,000 bytes: the room (1 MB here) holds sixteen or seventeen of them.
        ASSERT_TRUE(slow.back()->send("POST /identity/sign-in HTTP/1.1\r\n" + host() +
                                      "Content-Length: 64000\r\n\r\n" + std::string(60'000, ' ')));
    }
    EXPECT_TRUE(eventually([&] {
        return std::count_if(slow.begin(), slow.end(), [](const auto& c) { return c->closedWithin(0); }) >= 7;
    }));
    EXPECT_TRUE(slow.front()->closedWithin(0));
    EXPECT_FALSE(slow.back()->closedWithin(0));
    const auto result = impatient().Get("/health");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
}

// "Range: bytes=0-,0-,…" made httplib build every range's part of the reply in memory: 2,500 ranges
// of a 20 MB file took 20 GB. Several ranges now get the whole file once; one range is served as
// asked, from disk.
TEST_F(SharedCapacityTest, RangesAreServedOnceAndWithinTheFile) {
    QByteArray bytes(50'000, 'x');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    const std::string path = seedFile(bytes);
    std::string many = "bytes=0-";
    for (int i = 0; i < 500; ++i)
        many += ",0-";
    // The header that took the server to 20 GB: 2,500 ranges in 7.5 KB.
    std::string longest = "bytes=1-1";
    for (int i = 1; i < 2500; ++i)
        longest += ",1-";
    const struct {
        const char* name;
        std::string range;
        int status;
        QByteArray body;
        std::string contentRange;
    } cases[] = {
        {"five hundred overlapping ranges", many, 200, bytes, ""},
        {"two ranges", "bytes=0-9,100-109", 200, bytes, ""},
        {"thousands of one-byte ranges", longest, 200, bytes, ""},
        // httplib parsed such a header (megabytes of memory for each) and refused the request for
        // the backwards last range; it is no longer parsed at all.
        {"thousands of ranges, the last one backwards", longest + ",9-1", 200, bytes, ""},
        {"one range", "bytes=10-19", 206, bytes.mid(10, 10), "bytes 10-19/50000"},
        {"a range to the end", "bytes=49990-", 206, bytes.mid(49990), "bytes 49990-49999/50000"},
        {"a range past the end is cut to it", "bytes=49995-60000", 206, bytes.mid(49995),
         "bytes 49995-49999/50000"},
        {"the last bytes", "bytes=-5", 206, bytes.right(5), "bytes 49995-49999/50000"},
        {"more last bytes than the file", "bytes=-90000", 206, bytes, "bytes 0-49999/50000"},
        {"a range beyond the file", "bytes=50000-", 416, {}, "bytes */50000"},
    };
    for (const auto& c : cases) {
        const auto result = impatient().Get(path, {{"Range", c.range}});
        ASSERT_TRUE(result) << c.name << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status) << c.name;
        if (c.status != 416)
            EXPECT_EQ(QByteArray::fromStdString(result->body), c.body) << c.name;
        EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange) << c.name;
    }
    // Other replies too: a JSON reply with several ranges comes whole.
    const auto health = impatient().Get("/health", {{"Range", many}});
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(health->body)).isObject());
}

// Readers of a file link that read nothing each held the whole file in memory and a worker: 64 of
// them took 2 GB and kept others waiting 10 s. Downloads now stream from disk, and beyond a few at
// once a download is refused at once while other requests go on.
TEST_F(SharedCapacityTest, DownloadsNobodyReadsHoldAFewPlacesAndNoOtherRequest) {
    // Larger than the loopback buffers can take, so the server is still writing to each reader.
    const QByteArray bytes(24 * 1024 * 1024, 'd');
    const std::string path = seedFile(bytes);
    std::vector<std::unique_ptr<RawConnection>> readers;
    for (int i = 0; i < 2; ++i) {
        readers.push_back(std::make_unique<RawConnection>(server().port()));
        readers.back()->send("GET " + path + " HTTP/1.1\r\n" + host() + "\r\n");
        // The reply has begun: the download has its place.
        char first = 0;
        ASSERT_EQ(::recv(readers.back()->socket(), &first, 1, 0), 1);
    }
    const auto refused = impatient().Get(path);
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    const auto health = impatient().Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);

    // Downloads read to their end give their places back.
    readers.clear();
    const QByteArray small(100'000, 's');
    const std::string smallPath = seedFile(small);
    ASSERT_TRUE(eventually([&] {
        const auto result = impatient().Get(smallPath);
        return result && result->status == 200;
    }));
    for (int i = 0; i < 4; ++i) {
        const auto result = impatient().Get(smallPath);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << i;
        EXPECT_EQ(QByteArray::fromStdString(result->body), small) << i;
    }
}

// One client with one link took every download place with readers that read slowly, and every
// other user's download was refused for as long as they read. Places are shared by owner and link:
// when all are held, a newcomer takes one back from a group two or more ahead of its own.
TEST_F(SharedCapacityTest, ADownloadLinkTakesNoMoreThanItsShare) {
    const QByteArray large(24 * 1024 * 1024, 'd');
    const std::string hogged = seedFileOf(userA, large);
    const QByteArray small(100'000, 's');
    const std::string ofB = seedFileOf(userB, small);
    const std::string otherOfA = seedFileOf(userA, small);

    std::vector<std::unique_ptr<RawConnection>> readers;
    readers.push_back(startReading(hogged));
    readers.push_back(startReading(hogged));
    // The link's own readers share its places: a third is refused, and takes none from the others.
    const auto third = impatient().Get(hogged);
    ASSERT_TRUE(third) << httplib::to_string(third.error());
    EXPECT_EQ(third->status, 503);
    EXPECT_EQ(third->get_header_value("Retry-After"), "1");

    // Another owner's download takes one of the link's two places back; so does, later, the same
    // owner's download of another link.
    const struct {
        const char* name;
        std::string path;
    } newcomers[] = {{"another owner's link", ofB}, {"the owner's other link", otherOfA}};
    for (const auto& newcomer : newcomers) {
        const auto result = impatient().Get(newcomer.path);
        ASSERT_TRUE(result) << newcomer.name << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200) << newcomer.name;
        EXPECT_EQ(QByteArray::fromStdString(result->body), small) << newcomer.name;
        // The newest reader lost its place, and its connection; the first reads on.
        EXPECT_TRUE(readers.back()->closedWithin(10'000)) << newcomer.name;
        EXPECT_FALSE(readers.front()->closedWithin(0)) << newcomer.name;
        readers.pop_back();
        readers.push_back(startReading(hogged)); // back to both places
    }
}

// A reader that took a byte every few seconds kept its download's place for as long as the file
// lasted. Over every window of the stand-in's clock after the first it must take the floor rate,
// or the download ends.
TEST_F(SharedCapacityTest, AReaderBelowTheFloorRateLosesItsDownload) {
    const QByteArray bytes(24 * 1024 * 1024, 'p');
    const std::string path = seedFile(bytes);
    const struct {
        const char* name;
        qint64 bytesPerSecond;
        bool whole;
    } cases[] = {
        {"4 KB a second", 4 * 1024, false},
        {"8 KB a second", 8 * 1024, false},
        {"1 MB a second", 1024 * 1024, true},
    };
    for (const auto& c : cases) {
        RawConnection reader(server().port());
        reader.send("GET " + path + " HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
        // Each second of the stand-in's clock, the reader takes that second's bytes.
        qint64 received = 0;
        std::vector<char> buffer(size_t(c.bytesPerSecond));
        for (bool open = true; open && received < bytes.size();) {
            for (qint64 got = 0; got < c.bytesPerSecond;) {
                const ssize_t n = ::recv(reader.socket(), buffer.data(), size_t(c.bytesPerSecond - got), 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                got += n;
                received += n;
            }
            server().context().advanceClockMs(1000);
        }
        EXPECT_EQ(received >= bytes.size(), c.whole) << c.name << ": " << received << " bytes";
    }
}

// 64 presigned uploads sent slowly held every worker for minutes and 5 GB of memory. An account
// now has a few uploads in progress at once (more are refused before their bodies are read), and
// the bytes go to disk as they arrive.
TEST_F(SharedCapacityTest, SlowUploadsAreFewPerAccountAndWrittenAsTheyArrive) {
    const qint64 size = 300'000;
    QByteArray pdf = "%PDF-1.4\n" + QByteArray(size - 9, 'u');
    const QString spaceA = server().library().createSpace(userA, SpaceSeed{});
    const QString spaceB = server().library().createSpace(userB, SpaceSeed{});
    const std::string first = presign(userA, spaceA, size);
    const std::string second = presign(userA, spaceA, size);
    const std::string third = presign(userA, spaceA, size);
    const std::string others = presign(userB, spaceB, size);

    // Two of A's uploads half sent: their first halves are already on disk.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (const std::string& path : {first, second}) {
        slow.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(slow.back()->send(uploadHead(path, size) + pdf.left(size / 2).toStdString()));
    }
    ASSERT_TRUE(eventually([&] {
        const auto sizes = filesOnDisk();
        return std::count(sizes.begin(), sizes.end(), size / 2) == 2;
    }));

    // A's third waits for one of them; B's goes ahead; neither holds up anything else.
    RawConnection refused(server().port());
    refused.send(uploadHead(third, size));
    const std::string refusal = refused.readToClose();
    EXPECT_EQ(statusOf(refusal), 503) << refusal;
    const auto health = impatient().Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const auto ofB = impatient().Put(others, pdf.toStdString(), "application/pdf");
    ASSERT_TRUE(ofB);
    EXPECT_EQ(ofB->status, 200);
    EXPECT_EQ(ofB->get_header_value("ETag"),
              '"' + QCryptographicHash::hash(pdf, QCryptographicHash::Md5).toHex().toStdString() + '"');

    // Once one of A's is done, A's third goes in.
    slow.front()->send(pdf.mid(size / 2).toStdString());
    const std::string done = slow.front()->readToClose();
    EXPECT_EQ(statusOf(done), 200) << done;
    slow.front().reset();
    ASSERT_TRUE(eventually([&] {
        const auto result = impatient().Put(third, pdf.toStdString(), "application/pdf");
        return result && result->status == 200;
    }));
}

// Four accounts with four slow uploads each held every upload place, and every other user's upload
// was refused for as long as they lasted. A newcomer takes a place back from an account two ahead.
TEST_F(SharedCapacityTest, SlowUploadsOfOtherAccountsLeaveANewcomerItsShare) {
    const qint64 size = 300'000;
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(size - 9, 'u');
    const QString userC = QStringLiteral("user-c");
    std::vector<std::unique_ptr<RawConnection>> slow;
    // All three places, one after another: two of A's, one of B's, each half sent.
    for (const QString& user : {userA, userA, userB}) {
        const std::string path = presign(user, server().library().createSpace(user, SpaceSeed{}), size);
        slow.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(slow.back()->send(uploadHead(path, size) + pdf.left(size / 2).toStdString()));
        ASSERT_TRUE(eventually([&] {
            const auto sizes = filesOnDisk();
            return std::count(sizes.begin(), sizes.end(), size / 2) == qsizetype(slow.size());
        }));
    }

    const std::string ofC = presign(userC, server().library().createSpace(userC, SpaceSeed{}), size);
    const auto result = impatient().Put(ofC, pdf.toStdString(), "application/pdf");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    // A's newer upload gave its place; A's older one and B's go on.
    EXPECT_TRUE(slow[1]->closedWithin(10'000));
    EXPECT_FALSE(slow[0]->closedWithin(0));
    EXPECT_FALSE(slow[2]->closedWithin(0));
}

// Three accounts with one slow large sync each held every place for large syncs, and every other
// user's push over 64 KB was refused for as long as they lasted. Between accounts of one place
// each, a newcomer takes the place held longest once it has been held for a turn.
TEST_F(SharedCapacityTest, SlowLargeSyncsTakeTurnsWithOthers) {
    const qint64 size = 200'000;
    const auto places = server().context().gate("POST", "/api/reader/sync").places;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (const QString& user : {userA, userB}) {
        slow.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(slow.back()->send(syncHead(user, size) + syncBody(size).substr(0, size_t(size / 2))));
    }
    ASSERT_TRUE(eventually([&] { return places->held() == 2; }));
    const QString userC = QStringLiteral("user-c");
    auto push = [&] {
        const auto result =
            impatient().Post("/api/reader/sync", auth(userC), syncBody(size), "application/json");
        return result ? result->status : 0;
    };
    // Within their turn, C waits.
    EXPECT_EQ(push(), 503);

    server().context().advanceClockMs(server().context().options().placeTurnMs);
    EXPECT_EQ(push(), 200);
    // One of them gave its place and its connection; the other goes on.
    bool closed[2] = {false, false};
    ASSERT_TRUE(eventually([&] {
        for (int i = 0; i < 2; ++i)
            closed[i] = closed[i] || slow[size_t(i)]->closedWithin(0);
        return closed[0] || closed[1];
    }));
    EXPECT_NE(closed[0], closed[1]);
}

// The same for sync bodies, which are read whole into memory (one large one per account and a few
// in all), and for conversions, which share the uploads' places. The places are taken as a request
// is admitted, before its body is read (shown above with the uploads).
TEST_F(SharedCapacityTest, LargeBodiesOfSyncAndConversionAreFewPerAccountAndInAll) {
    const struct {
        const char* path;
        int perUser;
        int total;
    } cases[] = {
        {"/api/reader/sync", 1, 2},
        {"/api/reader/convert", 2, 3},
    };
    for (const auto& c : cases) {
        const RouteGate gate = server().context().gate("POST", c.path);
        ASSERT_TRUE(gate.places && gate.placeKeys) << c.path;
        auto placeOf = [&](const QString& user) -> std::shared_ptr<void> {
            httplib::Request req;
            req.method = "POST";
            req.path = c.path;
            req.set_header("Authorization", "Bearer " + token(user).toStdString());
            auto place = gate.places->take(gate.placeKeys(req));
            if (std::holds_alternative<Busy>(place))
                return nullptr;
            return std::get<ConcurrencyLimit::Place>(place);
        };
        std::vector<std::shared_ptr<void>> ofA;
        for (int i = 0; i < c.perUser; ++i) {
            ofA.push_back(placeOf(userA));
            ASSERT_TRUE(ofA.back()) << c.path << " " << i;
        }
        EXPECT_FALSE(placeOf(userA)) << c.path;
        std::vector<std::shared_ptr<void>> others;
        for (int i = c.perUser; i < c.total; ++i) {
            others.push_back(placeOf(QStringLiteral("user-%1").arg(i)));
            ASSERT_TRUE(others.back()) << c.path << " " << i;
        }
        // All are taken: a newcomer takes a place back at once only from an account two ahead of its
        // own (A's two conversions); between accounts of one place each it waits for a free one.
        const auto newcomer = placeOf(userB);
        EXPECT_EQ(newcomer != nullptr, c.perUser >= 2) << c.path << ": all taken";
        if (!newcomer) {
            ofA.pop_back();
            EXPECT_TRUE(placeOf(userB)) << c.path;
        }
    }
}

} // namespace
