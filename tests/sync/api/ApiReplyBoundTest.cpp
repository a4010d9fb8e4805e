// Replies without a length (chunked, or ended by closing the connection) stop being read at their
// bound, whatever the method: the network thread must not read ahead into memory meanwhile.
#include "ApiTestSupport.h"
#include "FaultRule.h"
#include "core/ApiRequestFrame.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

using standin::FaultRule;

constexpr qint64 kBodyBytes = 64 * 1024 * 1024;

// Hands over each reply it makes before its request starts.
class WatchedManager : public QNetworkAccessManager {
public:
    std::function<void(QNetworkReply*)> made;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        if (made)
            made(reply);
        return reply;
    }
};

class ApiReplyBound : public ApiTest {
protected:
    // A reply the client has stopped reading ends after this: what a test waits for.
    void configure(standin::StandinOptions& options) override { options.writeTimeoutMs = 250; }

    // The next request to "api/big" gets kBodyBytes; the program, too busy to read from the reply's
    // first headers on, reads again only once the server has given up sending (or sent it all).
    // Returns the rule that counts the bytes sent.
    int answerTooBusyToRead(const char* method, FaultRule::Framing framing) {
        const int rule = faults().add(
            FaultRule::largeBody(QLatin1String(method), QStringLiteral("/api/big"), kBodyBytes, framing)
                .untilReleased());
        m_manager.made = [this, rule](QNetworkReply* reply) {
            // The reply goes out once the request is out and the frame has had its say on it.
            QObject::connect(
                reply, &QNetworkReply::requestSent, reply, [this, rule] { faults().release(rule); },
                Qt::QueuedConnection);
            QObject::connect(
                reply, &QNetworkReply::metaDataChanged, reply,
                [this, rule] { faults().waitForBodyEnd(rule); }, Qt::SingleShotConnection);
        };
        return rule;
    }

    ApiSession session() {
        ApiSession session;
        session.baseURL = baseUrl();
        session.manager = &m_manager;
        return session;
    }

private:
    WatchedManager m_manager;
};

QString caseName(const char* method, FaultRule::Framing framing) {
    return QStringLiteral("%1, %2").arg(QLatin1String(method), framing == FaultRule::Framing::Chunked
                                                                   ? QStringLiteral("chunked")
                                                                   : QStringLiteral("until close"));
}

TEST_F(ApiReplyBound, AReplyWithoutALengthIsReadNoFurtherThanItsBoundWhateverTheMethodAndFraming) {
    constexpr qint64 limit = 512 * 1024;
    const struct {
        const char* method;
        FaultRule::Framing framing;
    } cases[] = {
        {"GET", FaultRule::Framing::Chunked},  {"GET", FaultRule::Framing::UntilClose},
        {"POST", FaultRule::Framing::Chunked}, {"POST", FaultRule::Framing::UntilClose},
        {"PUT", FaultRule::Framing::Chunked},  {"DELETE", FaultRule::Framing::Chunked},
    };
    for (const auto& c : cases) {
        const std::string name = caseName(c.method, c.framing).toStdString();
        const int rule = answerTooBusyToRead(c.method, c.framing);
        ApiRequest request = ApiRequestFrame::backendRequest(session(), c.method, QStringLiteral("api/big"));
        if (qstrcmp(c.method, "GET") != 0)
            ApiRequestFrame::setJsonBody(request, "{}");
        request.maxReplyBytes = limit;

        auto reply = await(ApiRequestFrame::send(session(), request));
        EXPECT_FALSE(reply.hasValue()) << name;
        if (!reply)
            EXPECT_EQ(reply.error(), ApiRequestFrame::replyTooLarge(limit)) << name;
        EXPECT_TRUE(faults().bodyEnded(rule)) << name;
        EXPECT_LT(faults().bodyBytesSent(rule), kBodyBytes / 4) << name;
        faults().remove(rule);
    }
}

// A question's event stream: its reader stops at a line's bound and drops the stream.
TEST_F(ApiReplyBound, AStreamIsReadNoFurtherThanItsReaderAsks) {
    for (const auto framing : {FaultRule::Framing::Chunked, FaultRule::Framing::UntilClose}) {
        const std::string name = caseName("POST", framing).toStdString();
        const int rule = answerTooBusyToRead("POST", framing);
        ApiRequest request = ApiRequestFrame::backendRequest(session(), "POST", QStringLiteral("api/big"));
        ApiRequestFrame::setJsonBody(request, "{}");
        auto opened = await(ApiRequestFrame::openStream(session(), request));
        ASSERT_TRUE(opened.hasValue()) << name;
        qint64 read = 0;
        while (read < 1024 * 1024) {
            auto bytes = await(opened.value()->next());
            ASSERT_TRUE(bytes.hasValue() && !bytes->isEmpty()) << name;
            read += bytes->size();
        }
        opened.value().reset();
        EXPECT_TRUE(faults().bodyEnded(rule)) << name;
        EXPECT_LT(faults().bodyBytesSent(rule), kBodyBytes / 4) << name;
        faults().remove(rule);
    }
}

} // namespace
