#include "AskTestSupport.h"
#include "assistant/ChatFile.h"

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
    auto controller = AskController::create(BackendContext(server.url(), askToken(std::nullopt)), space,
                                            std::nullopt, documents.path());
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
    EXPECT_EQ(ChatFile::read(file), controller->messages());
}

} // namespace
