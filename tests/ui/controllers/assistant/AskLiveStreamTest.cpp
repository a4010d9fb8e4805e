#include "AskTestSupport.h"
#include "assistant/ChatFile.h"
#include "markdown/InlineMarkdown.h"
#include "sync/api/EventStreamLines.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A loopback server that answers the question with an event stream the test writes piece by piece,
// so that what the controller shows between the pieces can be checked.
class PacedStreamServer {
public:
    PacedStreamServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] {
                m_request += m_socket->readAll();
                if (!m_headersSent && m_request.contains("\"stream\":true")) {
                    m_headersSent = true;
                    m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                    "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
                }
            });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    bool ready() const { return m_headersSent; }
    void send(const QByteArray& bytes) {
        m_socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        m_socket->flush();
    }
    void end() {
        m_socket->write("0\r\n\r\n");
        m_socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    bool m_headersSent = false;
};

TEST(AskLiveStream, TheAnswerGrowsAsItsPiecesArriveAndIsSavedOnceAtTheEnd) {
    QTemporaryDir documents;
    PacedStreamServer server;
    const QUuid space = QUuid::createUuid();
    auto controller =
        AskController::create(BackendContext(server.url(), askToken(std::nullopt)), space, std::nullopt,
                              ChatFile::path(documents.path(), QStringLiteral("local"), space));
    auto running = controller->ask(QStringLiteral("parity"));
    ASSERT_TRUE(waitUntil([&] { return server.ready(); }));
    const QString file = *controller->chatFilePath();

    const auto answerText = [&] {
        return controller->messages().last().text;
    };
    // A CR ends this piece and its LF starts the next: one line end, not two.
    server.send("data: {\"type\":\"sources\",\"sources\":[{\"source\":\"FIR\",\"pages\":[4]}]}\r");
    server.send("\n\r\ndata: {\"type\":\"delta\",\"text\":\"Pari\"}\n");
    ASSERT_TRUE(waitUntil([&] { return answerText() == QStringLiteral("Pari"); }));
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(controller->messages().last().sources.size(), 1);
    EXPECT_FALSE(QFile::exists(file)); // nothing is written while the answer streams

    // "ty" split inside a two-byte character: "é" is 0xC3 0xA9.
    server.send("data: {\"type\":\"delta\",\"text\":\"t\xc3");
    server.send("\xa9\"}\n");
    ASSERT_TRUE(waitUntil([&] { return answerText() == QStringLiteral("Parit\u00e9"); }));
    server.end();
    await(std::move(running));
    EXPECT_FALSE(controller->busy());
    controller->waitForChatWrites();
    EXPECT_EQ(ChatFile::read(file), controller->messages());
}

// An answer may not grow past what its Markdown is rendered for, nor a line past the splitter's
// bound: the controller stops reading there (the server here never ends the stream), keeps the
// answer as it stood and says why beside the chat.
TEST(AskLiveStream, AnAnswerOrALinePastItsBoundEndsTheStreamKeepingWhatCame) {
    const auto delta = [](const QByteArray& text) {
        return "data: {\"type\":\"delta\",\"text\":\"" + text + "\"}\n";
    };
    const QByteArray half(InlineMarkdown::kMaxLength / 2 + 1, 'a');
    const struct {
        const char* name;
        QList<QByteArray> pieces;
        QString kept;
    } cases[] = {
        {"deltas past the bound", {delta(half), delta("b"), delta(half)}, QString::fromLatin1(half + "b")},
        {"deltas past the bound in one piece", {delta("Par") + delta(half + half)}, QStringLiteral("Par")},
        {"a final answer past the bound",
         {delta("Par"), "data: {\"type\":\"done\",\"answer\":\"" + half + half + "\"}\n"},
         QStringLiteral("Par")},
        {"an error past the bound",
         {delta("Par"), "data: {\"type\":\"error\",\"error\":\"" + half + half + "\"}\n"},
         QStringLiteral("Par")},
        {"a line that never ends",
         {delta("Par"), "data: " + QByteArray(EventStreamLines::kMaxLineBytes, 'a')},
         QStringLiteral("Par")},
    };
    for (const auto& c : cases) {
        PacedStreamServer server;
        auto controller = AskController::create(BackendContext(server.url(), askToken(std::nullopt)),
                                                QUuid::createUuid(), std::nullopt, std::nullopt);
        auto running = controller->ask(QStringLiteral("long"));
        ASSERT_TRUE(waitUntil([&] { return server.ready(); })) << c.name;
        for (const QByteArray& piece : c.pieces)
            server.send(piece);
        const bool stopped = waitUntil([&] { return !controller->busy(); });
        server.end(); // so that a reader without bounds finishes too
        await(std::move(running));
        EXPECT_TRUE(stopped) << c.name;
        ASSERT_EQ(controller->messages().size(), 2) << c.name;
        EXPECT_EQ(controller->messages().last().text, c.kept) << c.name;
        EXPECT_EQ(controller->failure(),
                  QStringLiteral("The AI service's answer was too long to show \u2014 try again."))
            << c.name;
    }
}

} // namespace
